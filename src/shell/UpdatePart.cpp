#include "shell/UpdatePart.h"

#include "device/LinkRQ624.h"
#include "device/LinkRQ624Commands.h"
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

#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QTimer>
#include <QUrl>

#include <vector>

namespace {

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

// Names that differ, so that no download of a check takes the place of another.
bool distinctNames(const QStringList &names)
{
    for (qsizetype i = 0; i < names.size(); ++i)
        for (qsizetype j = i + 1; j < names.size(); ++j)
            if (names[i].compare(names[j], Qt::CaseInsensitive) == 0)
                return false;
    return true;
}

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
#ifdef Q_OS_WIN
    return QDir(programFolder_).filePath(QStringLiteral("Fetchwright.exe"));
#else
    return QDir(programFolder_).filePath(QStringLiteral("Fetchwright"));
#endif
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

void UpdatePart::showDownloadStart()
{
    linkShowText(GetMsg(QStringLiteral("Загрузка"), 87));
    if (LinkProgressBar *bar = linkProgressBar())
        bar->setPosition(0);
}

int UpdatePart::updaterDeviceNumber() const
{
    if (settingsDialog_.selectedDevice) {
        const int position = settingsDialog_.selectedDevice();
        if (position >= 0)
            return position;
    }
    return LinkUsbDeviceNumber;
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
    const QString notesName = SafeLocalName(info.notesAddress);
    const QString installerName = SafeLocalName(info.installerAddress);
    if (notesName.isEmpty() || installerName.isEmpty() || !distinctNames({notesName, installerName}))
        return {};
    const QString notesFile = FetchwrightFolder + notesName;
    const RemovedAtEnd notesGo(notesFile);
    if (!fetchNotes(info.notesAddress, notesFile))
        return {};

    TUpdateInfoForm notice(mainWindow_, notesFile);
    notice.Label1()->setText(GetMsg(QStringLiteral("Доступна новая версия "), 89) + mainWindow_->windowTitle()
                             + QLatin1Char(' ') + info.version + QLatin1Char(':'));
    if (showNotice(notice) == QDialog::Accepted) {
        QFile::remove(notesFile);
        showDownloadStart();
        const QString installerFile = FetchwrightFolder + installerName;
        const bool fetched = http_->download(info.installerAddress, installerFile, DownloadCap);
        if (fetched && http_->lastOverHttps()) {
            QFile::setPermissions(installerFile, QFile::permissions(installerFile) | QFileDevice::ExeOwner);
            RunInstaller(installerFile, {});
            endProgram();
        } else if (QFile::exists(installerFile)) {
            // Fetched without https, or an older copy: the user decides what to run.
            if (folderShow_)
                folderShow_(FetchwrightFolder);
            else
                QDesktopServices::openUrl(QUrl::fromLocalFile(FetchwrightFolder));
        } else {
            showMessage(mainWindow_, GetMsg(QStringLiteral("Файл не найден"), 88), QString());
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

QString UpdatePart::CheckFirmwareUpdate(const QString &infoAddress)
{
    if (!UpdateFirmwareFlag || busy_ || ending_)
        return {};
    const BusyMark busy(busy_);
    const std::optional<ExchangePause> pause = pauseOf(gate_);
    try {
        return checkFirmware(infoAddress);
    } catch (...) {
        return {};
    }
}

QString UpdatePart::checkFirmware(const QString &infoAddress)
{
    const QString language = checkLanguage();
    if (!LinkReadDeviceInfo())
        return {};
    std::vector<TProg> modules(3);
    for (int i = 0; i < 3; ++i)
        LinkGetModule(modules[std::size_t(i)], i);
    const TDeviceInfo device = FirmwareDeviceInfo(modules);
    if (const std::optional<QString> agent = FirmwareUserAgent(device))
        http_->setUserAgent(*agent);

    prepareHttp(infoAddress);
    const std::optional<QByteArray> body = http_->get(infoAddress, InfoCap);
    if (!body || body->isEmpty())
        return {};
    const QStringList lines = SplitInfoLines(fromCp1251(*body));
    const QString folder = firmwareFolder();
    QDir().mkpath(folder);

    std::optional<FirmwareGroup> hit;
    QString testName;
    for (const FirmwareGroup &group : FirmwareGroupsFor(lines, language)) {
        testName = SafeLocalName(group.testAddress);
        if (testName.isEmpty())
            continue;
        const QString testFile = folder + testName;
        const RemovedAtEnd testGoes(testFile);
        if (http_->download(group.testAddress, testFile, DownloadCap) && CheckBSK2ForUpdate(testFile, &device)) {
            hit = group;
            break;
        }
    }
    if (!hit || !hit->installAddress || !hit->notesAddress)
        return {};
    const QString installName = SafeLocalName(*hit->installAddress);
    const QString notesName = SafeLocalName(*hit->notesAddress);
    if (installName.isEmpty() || notesName.isEmpty() || !distinctNames({testName, installName, notesName}))
        return {};

    const QString notesFile = folder + notesName;
    const RemovedAtEnd notesGo(notesFile);
    if (!fetchNotes(*hit->notesAddress, notesFile))
        return {};
    TUpdateInfoForm notice(mainWindow_, notesFile);
    if (showNotice(notice) == QDialog::Accepted) {
        showDownloadStart();
        const QString packageFile = folder + installName;
        if (!QFile::exists(packageFile))
            http_->download(*hit->installAddress, packageFile, DownloadCap);
        // The updater gets only a package that passes the same test as the test package.
        if (QFile::exists(packageFile) && !CheckBSK2ForUpdate(packageFile, &device))
            QFile::remove(packageFile);
        if (QFile::exists(packageFile)) {
            const RemovedAtEnd packageGoes(packageFile);
            runUpdater({QStringLiteral("-auto"), QDir::toNativeSeparators(packageFile),
                        QString::number(updaterDeviceNumber())});
        } else {
            showMessage(mainWindow_, GetMsg(QStringLiteral("Файл не найден"), 88), QString());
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

void UpdatePart::UpdateFirmwareClick()
{
    RunFetchwright({});
}

void UpdatePart::RunFetchwright(const QStringList &arguments)
{
    if (busy_ || ending_)
        return;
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
        showMessage(mainWindow_, GetMsg(QStringLiteral("Fetchwright not found!"), 90), QString());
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
