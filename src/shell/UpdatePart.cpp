#include "shell/UpdatePart.h"

#include "device/DeviceThread.h"
#include "device/LinkRQ624.h"
#include "device/LinkRQ624Commands.h"
#include "device/ModalWait.h"
#include "localisation/Localize.h"
#include "platform/CodePage.h"
#include "platform/MemIniFile.h"
#include "platform/Prompter.h"
#include "platform/SafeSave.h"
#include "platform/SettingsStore.h"
#include "shell/UpdateGlobals.h"
#include "update/TUpdateInfoForm.h"
#include "update/UpdateHttp.h"
#include "update/UpdateInfo.h"
#include "update/VersionCheck.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QTimer>
#include <QUrl>
#include <QWindow>

#include <vector>

namespace {

// How soon the start-up checks look again while another command waits for the device.
constexpr int WaitingRetryMs = 100;

const QString Language = QStringLiteral("LocalInterfaceName");

// The interface language the checks look for in the info texts: "ru" when none is set.
QString checkLanguage()
{
    const QString name = SettingsStore().readString(Language);
    return name.isEmpty() ? QStringLiteral("ru") : name;
}

QString firmwareFolder()
{
    return FetchwrightFolder + QStringLiteral("Firmware/");
}

const QString UpdaterFileName =
#ifdef Q_OS_WIN
    QStringLiteral("Fetchwright.exe");
#else
    QStringLiteral("Fetchwright");
#endif

using Asked = UpdateHttp::Asked;

QString failureReason(UpdateHttp::Failure failure)
{
    switch (failure) {
    case UpdateHttp::Failure::None:
        break;
    case UpdateHttp::Failure::Address:
        return QStringLiteral("адрес сервера обновлений не задан или недопустим");
    case UpdateHttp::Failure::Network:
        return QStringLiteral("нет связи с сервером обновлений");
    case UpdateHttp::Failure::Status:
        return QStringLiteral("сервер обновлений ответил ошибкой");
    case UpdateHttp::Failure::TooLarge:
        return QStringLiteral("ответ сервера обновлений слишком велик");
    case UpdateHttp::Failure::TimedOut:
        return QStringLiteral("сервер обновлений не ответил вовремя");
    case UpdateHttp::Failure::TooSlow:
        return QStringLiteral("сервер обновлений передаёт данные слишком медленно");
    case UpdateHttp::Failure::Storage:
        return QStringLiteral("загруженный файл не удалось сохранить");
    }
    return {};
}

// While a download that the user asked for runs, the user waits for it as for a device command:
// the waiting window, painted before the download starts, and "Загрузка" in the status text
// with the bar at 0. The window and the text go when the download has ended; then a close or a
// quit asked meanwhile is carried out.
class DownloadUnderWay
{
public:
    DownloadUnderWay()
    {
        linkShowText(GetMsg(QStringLiteral("Загрузка"), 87));
        if (LinkProgressBar *bar = linkProgressBar())
            bar->setPosition(0);
        ModalWait::showNotice(true);
        QCoreApplication::processEvents();
    }
    ~DownloadUnderWay()
    {
        ModalWait::showNotice(false);
        linkShowText(QString());
    }
    DownloadUnderWay(const DownloadUnderWay &) = delete;
    DownloadUnderWay &operator=(const DownloadUnderWay &) = delete;

private:
    const ModalWait wait_;   // from before the notice shows to after it has gone
};

// Marks a check as running for its lifetime.
class BusyMark
{
public:
    explicit BusyMark(bool &busy) : busy_(busy) { busy_ = true; }
    ~BusyMark() { busy_ = false; }
    BusyMark(const BusyMark &) = delete;
    BusyMark &operator=(const BusyMark &) = delete;

private:
    bool &busy_;
};

// The wait cursor for the lifetime of the object.
class WaitCursor
{
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
};

// A downloaded file that goes when the check is done with it.
class RemovedAtEnd
{
public:
    explicit RemovedAtEnd(QString fileName) : fileName_(std::move(fileName)) {}
    ~RemovedAtEnd() { QFile::remove(fileName_); }
    RemovedAtEnd(const RemovedAtEnd &) = delete;
    RemovedAtEnd &operator=(const RemovedAtEnd &) = delete;

private:
    QString fileName_;
};

void writeSetting(const QString &name, int value)
{
    SettingsStore settings;
    settings.writeInteger(name, value);
    settings.flush();
}

} // namespace

UpdatePart::UpdatePart(QWidget *mainWindow, QNetworkAccessManager *network)
    : QObject(mainWindow)
    , mainWindow_(mainWindow)
    , http_(std::make_unique<UpdateHttp>(network))
{
}

UpdatePart::~UpdatePart() = default;

QString UpdatePart::UpdaterPath() const
{
    return QDir(programFolder_).filePath(UpdaterFileName);
}

void UpdatePart::prepareHttp(const QString &infoAddress)
{
    LoadUpdateCredentials(SettingsStore());
    http_->setCredentials(UpdateUserName, UpdatePassword, infoAddress);
}

bool UpdatePart::fetchNotes(const QString &address, const QString &fileName)
{
    const std::optional<QByteArray> notes = http_->get(address, NotesCap);
    return notes && !notes->isEmpty() && saveFileSafely(fileName, *notes) == SaveFileStatus::Ok;
}

int UpdatePart::showNotice(TUpdateInfoForm &notice)
{
    return noticeShow_ ? noticeShow_(notice) : notice.exec();
}

bool UpdatePart::namesAccepted(std::initializer_list<const LocalName *> names) const
{
    for (const LocalName *local : names) {
        if (local->refusal != NameRefusal::None) {
            reportInStatus(RefusedNameText(*local));
            return false;
        }
    }
    return true;
}

bool UpdatePart::notesNameFree(const LocalName &notes, const LocalName &described) const
{
    if (notes.name.compare(described.name, Qt::CaseInsensitive) != 0)
        return true;
    reportInStatus(QStringLiteral("Обновление не загружено: примечания и файл обновления названы одинаково (\u00AB%1\u00BB).")
                       .arg(notes.name));
    return false;
}

void UpdatePart::reportCheckFailure(UpdateHttp::Failure failure) const
{
    if (start_ != CheckStart::User || failure == UpdateHttp::Failure::None)
        return;
    showMessage(mainWindow_, QStringLiteral("Не удалось проверить обновления: %1.").arg(failureReason(failure)), QString());
}

void UpdatePart::reportMissingDownload(const QString &fileName, UpdateHttp::Failure failure) const
{
    if (failure != UpdateHttp::Failure::Storage) {
        showMessage(mainWindow_, GetMsg(QStringLiteral("Файл не найден"), 88), QString());
        return;
    }
    // A full disk or a folder that cannot be written: said as every other save says it.
    showMessage(mainWindow_,
                QStringLiteral("%1\n%2").arg(QDir::toNativeSeparators(QFileInfo(fileName).absoluteFilePath()),
                                             GetMsg(QStringLiteral("Не удается сохранить файл по неизвестной причине!"), 34)),
                GetMsg(QStringLiteral("Ошибка"), 28), prompt::Buttons::Ok, prompt::Icon::Error);
}

void UpdatePart::reportInstallerKept(const QString &installerFile, bool downloaded)
{
    const QFileInfo file(installerFile);
    const QString reason = downloaded
        ? QStringLiteral("Она получена не по защищённому соединению (https), поэтому не запущена.")
        : QStringLiteral("Новую копию загрузить не удалось, поэтому прежняя не запущена.");
    showMessage(mainWindow_,
                QStringLiteral("Программа установки \u00AB%1\u00BB находится в папке:\n%2\n\n%3\nЗапустите её сами, если доверяете её "
                               "источнику.")
                    .arg(file.fileName(), QDir::toNativeSeparators(file.absolutePath()), reason),
                QString());
    // Without a file manager the desktop opens nothing; the message has named the folder.
    if (folderShow_)
        folderShow_(file.absolutePath());
    else
        QDesktopServices::openUrl(QUrl::fromLocalFile(file.absolutePath()));
}

void UpdatePart::tellBusy() const
{
    if (!ending_)
        linkShowText(QStringLiteral("Идёт проверка обновлений; повторите, когда она закончится."));
}

void UpdatePart::reportInStatus(const QString &text) const
{
    if (statusReport_)
        statusReport_(text);
    else
        linkShowText(text);
}

int UpdatePart::updaterDeviceNumber() const
{
    if (settingsDialog_.selectedDevice) {
        const int position = settingsDialog_.selectedDevice();
        if (position >= 0)
            return position;
    }
    return LinkPublished().usbDeviceNumber;
}

// ---- the start-up checks ---------------------------------------------------------------------

void UpdatePart::ScheduleStartupChecks()
{
    QWindow *window = mainWindow_->windowHandle();
    if (window && !window->isExposed()) {
        awaitingExposure_ = true;
        window->installEventFilter(this);
        return;
    }
    QTimer::singleShot(0, this, &UpdatePart::RunStartupChecks);
}

bool UpdatePart::eventFilter(QObject *watched, QEvent *event)
{
    if (awaitingExposure_ && event->type() == QEvent::Expose) {
        auto *window = qobject_cast<QWindow *>(watched);
        if (window && window->isExposed()) {
            awaitingExposure_ = false;
            window->removeEventFilter(this);
            // Queued: the window paints what this exposure shows before the checks start.
            QTimer::singleShot(0, this, &UpdatePart::RunStartupChecks);
        }
    }
    return QObject::eventFilter(watched, event);
}

void UpdatePart::RunStartupChecks()
{
    // Not inside another command's wait for the device: the checks start once it is over.
    if (DeviceThread::waiting()) {
        QTimer::singleShot(WaitingRetryMs, this, &UpdatePart::RunStartupChecks);
        return;
    }
    {
        // Nobody waits for these checks: the user works on while the server is waited for.
        http_->setUserInputAllowed(true);
        const auto inputAgain = qScopeGuard([this] { http_->setUserInputAllowed(false); });
        if (UpdateSoftwareFlag)
            CheckSoftwareUpdate(ProgramVersion, UrlSoftwareInfo);
        // A main window closed meanwhile is a program that ends.
        if (UpdateFirmwareFlag && mainWindow_->isVisible())
            CheckFirmwareUpdate(UrlFirmwareInfo, CheckStart::Startup);
    }
    Q_EMIT StartupChecksDone();
}

// ---- the software check ---------------------------------------------------------------------

void UpdatePart::endProgram()
{
    ending_ = true;
    if (programEnd_) {
        programEnd_();
        return;
    }
    mainWindow_->close();
    // The check may run while the main window first shows, before the main loop runs, and a
    // request to end is taken only by a running main loop: it is repeated until one takes it.
    auto *ender = new QTimer(QCoreApplication::instance());
    connect(ender, &QTimer::timeout, QCoreApplication::instance(), &QCoreApplication::quit);
    ender->start(50);
}

QString UpdatePart::CheckSoftwareUpdate(const QString &ownVersion, const QString &infoAddress)
{
    if (busy_ || ending_)
        return {};
    const BusyMark busy(busy_);
    try {
        return checkSoftware(ownVersion, infoAddress);
    } catch (...) {
        // Whatever goes wrong with the server or its files ends the check without a word.
        return {};
    }
}

QString UpdatePart::checkSoftware(const QString &ownVersion, const QString &infoAddress)
{
    const QString language = checkLanguage();
    prepareHttp(infoAddress);
    http_->setUserAgent(SoftwareUserAgent(ownVersion));
    const std::optional<QByteArray> body = http_->get(infoAddress, InfoCap);
    if (!body || body->isEmpty())
        return {};
    const QStringList lines = SplitInfoLines(fromCp1251(*body));
    if (lines.isEmpty() || !IsNewerVersion(ownVersion, lines.first()))
        return {};

    const SoftwareInfo info = ParseSoftwareInfo(lines, language);
    // No notes for the language, or no installer: nothing to offer.
    if (info.notesAddress.isEmpty() || info.installerAddress.isEmpty())
        return {};
    const LocalName notes = SafeLocalName(info.notesAddress);
    const LocalName installer = SafeLocalName(info.installerAddress);
    if (!namesAccepted({&notes, &installer}) || !notesNameFree(notes, installer))
        return {};
    const QString notesFile = FetchwrightFolder + notes.name;
    const RemovedAtEnd notesGo(notesFile);
    if (!fetchNotes(info.notesAddress, notesFile))
        return {};

    TUpdateInfoForm notice(mainWindow_, notesFile);
    notice.Label1()->setText(GetMsg(QStringLiteral("Доступна новая версия "), 89) + mainWindow_->windowTitle()
                             + QLatin1Char(' ') + info.version + QLatin1Char(':'));
    if (showNotice(notice) == QDialog::Accepted) {
        QFile::remove(notesFile);
        const QString installerFile = FetchwrightFolder + installer.name;
        bool fetched = false;
        {
            const DownloadUnderWay downloading;
            fetched = http_->download(info.installerAddress, installerFile, DownloadCap, Asked::Yes);
        }
        if (fetched && http_->lastOverHttps()) {
            QFile::setPermissions(installerFile, QFile::permissions(installerFile) | QFileDevice::ExeOwner);
            RunInstaller(installerFile, {});
            endProgram();
        } else if (QFile::exists(installerFile)) {
            // Fetched without https, or an older copy: the user decides what to run.
            reportInstallerKept(installerFile, fetched);
        } else {
            reportMissingDownload(installerFile, http_->lastFailure());
        }
    }
    if (notice.NoInfo()->isChecked())
        writeSetting(QStringLiteral("UpdateSoftware"), 0);
    return info.installerAddress;
}

void UpdatePart::RunInstaller(const QString &path, const QStringList &arguments)
{
    QProcess::startDetached(path, arguments);
}

// ---- the firmware check ---------------------------------------------------------------------

QString UpdatePart::CheckFirmwareUpdate(const QString &infoAddress, CheckStart start, std::optional<int> usbDeviceNumber)
{
    if (!UpdateFirmwareFlag)
        return {};
    if (busy_ || ending_) {
        if (start == CheckStart::User)
            tellBusy();
        return {};
    }
    const BusyMark busy(busy_);
    const QScopedValueRollback<CheckStart> startedBy(start_, start);
    try {
        return checkFirmware(infoAddress, usbDeviceNumber);
    } catch (...) {
        return {};
    }
}

QString UpdatePart::checkFirmware(const QString &infoAddress, std::optional<int> usbDeviceNumber)
{
    const QString language = checkLanguage();
    std::vector<TProg> modules(3);
    bool read = false;
    {
        // The live exchange pauses only while the modules are read: the server's answers are
        // waited for with the live loop going on.
        const std::optional<ExchangePause> pause = pauseOf(gate_);
        // A device picked in the settings is another device for the time of the reading: that
        // never happens inside a live tick.
        DeviceThread::instance().await([&modules, &read, usbDeviceNumber] {
            const LinkDeviceForCommand device(usbDeviceNumber);
            read = LinkReadDeviceInfo();
            for (int i = 0; read && i < 3; ++i)
                LinkGetModule(modules[std::size_t(i)], i);
        }, usbDeviceNumber ? DeviceThread::Place::BetweenJobs : DeviceThread::Place::Anywhere);
    }
    if (!read)
        return {};
    const TDeviceInfo device = FirmwareDeviceInfo(modules);
    if (const std::optional<QString> agent = FirmwareUserAgent(device))
        http_->setUserAgent(*agent);

    prepareHttp(infoAddress);
    const std::optional<QByteArray> body = http_->get(infoAddress, InfoCap);
    if (!body) {
        reportCheckFailure(http_->lastFailure());
        return {};
    }
    if (body->isEmpty())
        return {};
    const QStringList lines = SplitInfoLines(fromCp1251(*body));
    const QString folder = firmwareFolder();
    QDir().mkpath(folder);

    // A test package that cannot be fetched is no update; the next group is tried.
    std::optional<FirmwareGroup> hit;
    UpdateHttp::Failure testFailure = UpdateHttp::Failure::None;
    for (const FirmwareGroup &group : FirmwareGroupsFor(lines, language)) {
        const LocalName test = SafeLocalName(group.testAddress);
        if (!namesAccepted({&test}))
            return {};
        const QString testFile = folder + test.name;
        const RemovedAtEnd testGoes(testFile);
        if (!http_->download(group.testAddress, testFile, DownloadCap, Asked::No)) {
            testFailure = http_->lastFailure();
            continue;
        }
        if (CheckBSK2ForUpdate(testFile, &device)) {
            hit = group;
            break;
        }
    }
    if (!hit) {
        // Whether there is an update was not found out.
        reportCheckFailure(testFailure);
        return {};
    }
    if (!hit->installAddress || !hit->notesAddress)
        return {};
    // The test package is gone by now: the package to install may share its name.
    const LocalName install = SafeLocalName(*hit->installAddress);
    const LocalName notes = SafeLocalName(*hit->notesAddress);
    if (!namesAccepted({&install, &notes}) || !notesNameFree(notes, install))
        return {};

    const QString notesFile = folder + notes.name;
    const RemovedAtEnd notesGo(notesFile);
    if (!fetchNotes(*hit->notesAddress, notesFile)) {
        reportCheckFailure(http_->lastFailure());
        return {};
    }
    // From the notice on the user deals with the update (and the updater with the device): the
    // live exchange pauses as for any dialog.
    const std::optional<ExchangePause> pause = pauseOf(gate_);
    TUpdateInfoForm notice(mainWindow_, notesFile);
    if (showNotice(notice) == QDialog::Accepted) {
        const QString packageFile = folder + install.name;
        UpdateHttp::Failure downloadFailure = UpdateHttp::Failure::None;
        {
            const DownloadUnderWay downloading;
            if (!QFile::exists(packageFile) && !http_->download(*hit->installAddress, packageFile, DownloadCap, Asked::Yes))
                downloadFailure = http_->lastFailure();
        }
        // The updater gets only a package that passes the same test as the test package. A
        // refused one is removed where it can be; whatever stays of that name (a folder, a file
        // that cannot be deleted) is never handed on.
        const bool accepted = QFile::exists(packageFile) && CheckBSK2ForUpdate(packageFile, &device);
        if (!accepted && QFile::exists(packageFile))
            QFile::remove(packageFile);
        if (accepted) {
            const RemovedAtEnd packageGoes(packageFile);
            runUpdater({QStringLiteral("-auto"), QDir::toNativeSeparators(packageFile),
                        QString::number(updaterDeviceNumber())});
        } else {
            reportMissingDownload(packageFile, downloadFailure);
        }
    }
    if (notice.NoInfo()->isChecked()) {
        writeSetting(QStringLiteral("UpdateFirmware"), 0);
        if (settingsDialog_.setFirmwareCheckBox)
            settingsDialog_.setFirmwareCheckBox(false);
    }
    return *hit->installAddress;
}

// ---- the updater ----------------------------------------------------------------------------

void UpdatePart::updateFirmware()
{
    RunFetchwright({});
}

void UpdatePart::answerFirmwareButton(QAbstractButton *button)
{
    connect(button, &QAbstractButton::clicked, this, &UpdatePart::updateFirmware);
}

void UpdatePart::RunFetchwright(const QStringList &arguments)
{
    if (busy_ || ending_) {
        tellBusy();
        return;
    }
    const BusyMark busy(busy_);
    const std::optional<ExchangePause> pause = pauseOf(gate_);
    runUpdater(arguments);
}

void UpdatePart::runUpdater(const QStringList &arguments)
{
    struct ShowMainWindowAtEnd {
        QWidget *window;
        ~ShowMainWindowAtEnd()
        {
            window->show();
            window->repaint();
        }
    } showAtEnd{mainWindow_};
    const WaitCursor wait;

    TMemIniFile settings(FetchwrightFolder + QStringLiteral("Fetchwright.ini"));
    settings.WriteString(QStringLiteral("Common"), QStringLiteral("Language"), SettingsStore().readString(Language));
    settings.UpdateFile();

    const QString updater = UpdaterPath();
    if (!QFileInfo(updater).isFile()) {
        showMessage(mainWindow_,
                    GetMsg(QStringLiteral("Fetchwright not found!"), 90)
                        + QStringLiteral("\nПрограмма обновления прошивки \u00AB%1\u00BB ожидается в папке программы:\n%2")
                              .arg(UpdaterFileName, QDir::toNativeSeparators(QDir(programFolder_).absolutePath())),
                    QString());
        return;
    }
    QProcess process;
    process.setProgram(updater);
    process.setArguments(arguments);
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start();
    if (!process.waitForStarted())
        return;   // a failed start is not reported
    // The windows keep working while the updater runs; the check goes on after its end.
    while (process.state() != QProcess::NotRunning && !process.waitForFinished(100))
        QCoreApplication::processEvents();
}
