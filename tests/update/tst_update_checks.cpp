// The software and firmware update checks against a local HTTP server that the test starts on
// 127.0.0.1, the firmware check against the emulated device, and the updater (a stub script
// beside this test) started with the package.
#include "LocalHttpServer.h"
#include "PackageBytes.h"
#include "support/OnDevice.h"
#include "support/CommandLog.h"
#include "support/EmulatorFixture.h"
#include "device/DictCableForm.h"
#include "device/LinkRQ624.h"
#include "device/Wait.h"
#include "device/WaitScreen.h"
#include "documents/RGForm.h"
#include "platform/SettingsStore.h"
#include "shell/MainWindow.h"
#include "shell/ControlModeWindow.h"
#include "shell/ShellTestSupport.h"
#include "shell/UpdateGlobals.h"
#include "shell/UpdatePart.h"
#include "support/ScriptedPrompter.h"
#include "support/TestFiles.h"
#include "update/TUpdateInfoForm.h"
#include "update/UpdateHttp.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDialog>
#include <QDirIterator>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QStandardPaths>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWindow>

#include <optional>

using namespace std::chrono_literals;
using Response = LocalHttpServer::Response;

namespace {

// Drives UpdatePart's software and firmware checks against LocalHttpServer on the loopback
// address, with an emulator as the device wherever firmware is read. init gives each test a fresh
// temporary FetchwrightFolder, writes the credentials and check switches, selects USB port 4, and
// builds an UpdatePart whose notice, program-end and folder-show hooks only record what they
// receive. Each test serves an info file, runs a check, then compares the server's requests and
// headers, the files left below the Fetchwright folder, the updater log and the prompter's
// messages. cleanup restores the default TLS configuration and the link selection.
const QString UserName = QStringLiteral("updater1");
const QString Password = QStringLiteral("secretpw");
// The Authorization value that requests to the first origin must carry: Basic with the base64 of
// the name and password written to the settings in init.
const QByteArray ExpectedAuthorization = "Basic " + QByteArray("updater1:secretpw").toBase64();
// The notes hold a tag and CRLF line ends. softwareLanguageLine_data expects them shown as plain
// text, with tags kept, lines ending in a single line feed, and outer space trimmed.
const QByteArray NotesRu = "Что нового:\r\n- поиск обрыва <b>точнее</b>\r\n";
const QByteArray NotesEn = "What is new:\r\n- faster search\r\n";

// Encodes UTF-8 text as windows-1251 bytes. The Russian notes are served this way, and the notice
// must decode them back to the same text.
QByteArray cp1251(const char *utf8)
{
    QStringEncoder encoder("windows-1251");
    return encoder.encode(QString::fromUtf8(utf8));
}

// Every file below a folder, as paths relative to it.
QStringList filesBelow(const QString &folder)
{
    QStringList files;
    // Hidden is included so that dot files would be listed too, since names such as .profile are
    // among the ones refused.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(QDir(folder).relativeFilePath(it.next()));
    // Sorted, so that comparisons with expected lists do not depend on the order the iterator
    // walks in.
    files.sort();
    return files;
}

// A response whose Ending is Drop after `sent` bytes of the body. A download ended this way must
// leave no file behind (softwareDroppedInstallerLeavesNothing).
Response dropped(const QByteArray &body, qsizetype sent)
{
    Response response = LocalHttpServer::text(body);
    response.ending = Response::Ending::Drop;
    response.bodyBytesSent = sent;
    return response;
}

// The part of the body that came is whole in itself: only the announced length tells it short.
Response endedEarly(const QByteArray &body, qsizetype sent)
{
    // Announces the length of `body` but sends only `sent` bytes of it and ends in good order. The
    // rows pass the real file plus padding, with `sent` set to the file's size.
    Response response = LocalHttpServer::text(body);
    response.ending = Response::Ending::EndedEarly;
    response.bodyBytesSent = sent;
    return response;
}

// Sends `sent` bytes and then nothing more, so only a time-out can end the request.
// softwareSilentFailures gives these rows 2000 ms instead of 10000.
Response stalled(const QByteArray &body, qsizetype sent)
{
    Response response = LocalHttpServer::text(body);
    response.ending = Response::Ending::Stall;
    response.bodyBytesSent = sent;
    return response;
}

} // namespace

// Lets Response be a QTest data column, read back with QFETCH.
Q_DECLARE_METATYPE(LocalHttpServer::Response)

class TestUpdateChecks : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void noticeWindow();
    void noticeRefusesNotesThatAreNoFile();
    void softwareRequestHeaders();
    void softwareLanguageLine_data();
    void softwareLanguageLine();
    void softwareCancelWithNoInfo();
    void softwareInstallerOverHttpIsKeptNotRun();
    void softwareInstallerOverHttpsIsRun();
    void httpsNeverFallsBackToHttp();
    void softwareDroppedInstallerLeavesNothing();
    void downloadThatCannotBeWrittenNamesTheFile_data();
    void downloadThatCannotBeWrittenNamesTheFile();
    void softwareBodiesEndedEarlyAreRefused_data();
    void softwareBodiesEndedEarlyAreRefused();
    void endlessAnswersStopAtTheirCap_data();
    void endlessAnswersStopAtTheirCap();
    void largeDownloadArrivesWhole();
    void softwareSilentFailures_data();
    void softwareSilentFailures();
    void credentialsStayWithTheirOrigin_data();
    void credentialsStayWithTheirOrigin();
    void hostileNames_data();
    void hostileNames();
    void refusedNameShowsItsStartInTheStatusBar();
    void startupChecksNeverHoldTheWindow_data();
    void startupChecksNeverHoldTheWindow();
    void startupAnswerDuringADeviceWait_data();
    void startupAnswerDuringADeviceWait();
    void downloadIsWaitedForAsADeviceCommand();
    void firmwareServerWaitLeavesControlModeGoing();

    void firmwareUpdateRunsTheUpdater_data();
    void firmwareUpdateRunsTheUpdater();
    void firmwareCancelWithNoInfo();
    void firmwareInstallPackageRefused_data();
    void firmwareInstallPackageRefused();
    void firmwareRefusedPackageThatStaysIsNotHandedOn_data();
    void firmwareRefusedPackageThatStaysIsNotHandedOn();
    void firmwareUpdaterMissing();
    void firmwareWithoutDevice();
    void firmwareHostileNames_data();
    void firmwareHostileNames();
    void firmwareTestAndInstallShareAName();
    void firmwareCheckFailures_data();
    void firmwareCheckFailures();
    void updateFirmwareClick();
    void mainWindowButtonStartsTheUpdater();

private:
    // The folder ends in a slash (see init), so file names are appended directly.
    QString fetchwright() const { return FetchwrightFolder; }
    // The updater stub is pointed here through HALVO_UPDATER_LOG. Whether this file exists tells
    // whether the updater ran, and siblings with ".package" and ".installer" hold what it or an
    // installer left.
    QString updaterLog() const { return folder_->filePath(QStringLiteral("updater.log")); }
    // By default the installer is a bare shell line, enough for the software tests that never run
    // it.
    void serveSoftware(LocalHttpServer &server, const QByteArray &version, const QByteArray &installer = "#!/bin/sh\n");
    QString serveFirmware(LocalHttpServer &server, const QByteArray &installPackage);

    // An https server configuration whose certificate the client trusts; none without TLS.
    std::optional<QSslConfiguration> trustedServerTls();

    // Recreated in each init, so everything a check writes lands in a folder no other test sees.
    std::unique_ptr<QTemporaryDir> folder_;
    // The client's default TLS configuration as it was before trustedServerTls changed it; cleanup
    // puts it back.
    std::optional<QSslConfiguration> defaultTls_;
    std::unique_ptr<QWidget> window_;
    // Constructed with window_ as its parent and never deleted here; cleanup clears it once
    // window_ is gone.
    UpdatePart *part_ = nullptr;
    // Collects the messages the code would show. It is re-made in init, and again for each round
    // of firmwareCheckFailures, so counts start at zero.
    std::optional<ScopedScriptedPrompter> prompter_;

    // How the notice is answered, and what it showed.
    bool answerUpdate_ = false;
    // Ticks the notice's "do not remind" box before the answer. A declined notice with it ticked
    // sets the matching setting to 0.
    bool tickNoInfo_ = false;
    // Runs inside the notice hook while the notice is "open". firmwareUpdateRunsTheUpdater uses it
    // to look at the gate and to start a second check.
    std::function<void()> duringNotice_;
    int notices_ = 0;
    QString noticeText_;
    QString noticeHeadline_;
    // Counts calls to the program-end hook, which the software check makes after starting an
    // installer that came over https.
    int programEnds_ = 0;
    QStringList foldersShown_;
};

void TestUpdateChecks::initTestCase()
{
    // As the main window does: the waits show the waiting window and shut input out.
    InstallWaitScreen();
    // The updater stub must lie beside the test executable, where init points SetProgramFolder, or
    // the firmware runs cannot start it.
    QVERIFY(QFileInfo(QCoreApplication::applicationDirPath() + QStringLiteral("/Fetchwright")).isExecutable());
}

void TestUpdateChecks::init()
{
    folder_ = std::make_unique<QTemporaryDir>();
    // The path ends in a slash. The Firmware subfolder is made at once, as downloaded packages go
    // there.
    FetchwrightFolder = folder_->filePath(QStringLiteral("NORVAK/Fetchwright/"));
    QVERIFY(QDir().mkpath(FetchwrightFolder + QStringLiteral("Firmware")));
    qputenv("HALVO_UPDATER_LOG", updaterLog().toLocal8Bit());

    SettingsStore settings;
    settings.writeString(QStringLiteral("UpdateUserName"), UserName);
    settings.writeString(QStringLiteral("UpdatePassword"), Password);
    // An empty interface language. The "none set" row of softwareLanguageLine shows that this
    // picks the "ru" notes.
    settings.writeString(QStringLiteral("LocalInterfaceName"), QString());
    settings.writeInteger(QStringLiteral("UpdateSoftware"), 1);
    settings.writeInteger(QStringLiteral("UpdateFirmware"), 1);
    QVERIFY(settings.flush());
    // The firmware check runs only while this flag is set (firmwareWithoutDevice clears it). Tests
    // that build a main window restore it with a scope guard.
    UpdateFirmwareFlag = true;
    // Runs on the device's side of the link. Port number 4 is the device number the updater
    // receives when no settings dialog picks one.
    onDevice([] { LinkSelectPort(QStringLiteral("USB"), 4); });

    window_ = std::make_unique<QWidget>();
    window_->setWindowTitle(QStringLiteral("Halvoscope"));
    part_ = new UpdatePart(window_.get(), new QNetworkAccessManager(window_.get()));
    part_->SetProgramFolder(QCoreApplication::applicationDirPath());
    // Ten and five seconds. firmwareCheckFailures and others shorten them to keep failing rows
    // quick.
    part_->Http().setTimeouts(10s, 5s);
    // A floor on the transfer rate: at least 1024 bytes within each second. The "slower than the
    // slowest rate" row sends 20 bytes every 200 ms, 100 bytes a second, and is cut off.
    part_->Http().setSlowestRate(1s, 1024);
    // The test object lives through all tests, so every recorded value is reset here.
    answerUpdate_ = false;
    tickNoInfo_ = false;
    duringNotice_ = nullptr;
    notices_ = 0;
    noticeText_.clear();
    noticeHeadline_.clear();
    programEnds_ = 0;
    foldersShown_.clear();
    // Stands in for showing the notice. It records the text and headline, ticks or clears the box,
    // runs duringNotice_, and returns the answer without any window appearing.
    part_->SetNoticeShow([this](TUpdateInfoForm &notice) {
        ++notices_;
        noticeText_ = notice.InfoMemo()->toPlainText();
        noticeHeadline_ = notice.Label1()->text();
        notice.NoInfo()->setChecked(tickNoInfo_);
        if (duringNotice_)
            duringNotice_();
        return answerUpdate_ ? QDialog::Accepted : QDialog::Rejected;
    });
    part_->SetProgramEnd([this] { ++programEnds_; });
    part_->SetFolderShow([this](const QString &folder) { foldersShown_.append(folder); });
    // A fresh scripted prompter catches every message of this test.
    prompter_.emplace();
}

void TestUpdateChecks::cleanup()
{
    // Put back first, so that later clients do not trust only one test certificate.
    if (defaultTls_)
        QSslConfiguration::setDefaultConfiguration(*std::exchange(defaultTls_, std::nullopt));
    // Deleting the window deletes part_ and its network manager with it.
    window_.reset();
    part_ = nullptr;
    prompter_.reset();
    // Undoes the port selection made in init.
    resetLinkSelection();
}

// Info layout: the version line, the installer's address, then one "language;address" line for
// each notes file, every line ending in CRLF.
void TestUpdateChecks::serveSoftware(LocalHttpServer &server, const QByteArray &version, const QByteArray &installer)
{
    const QByteArray info = version + "\r\n" + server.url("/sw/Halvoscope_setup.run").toLatin1() + "\r\n"
        + "ru;" + server.url("/sw/notes_ru.txt").toLatin1() + "\r\n" + "en;" + server.url("/sw/notes_en.txt").toLatin1()
        + "\r\n";
    server.route("/sw/info.txt", LocalHttpServer::text(info));
    server.route("/sw/notes_ru.txt", LocalHttpServer::text(cp1251(NotesRu.constData())));
    server.route("/sw/notes_en.txt", LocalHttpServer::text(NotesEn));
    server.route("/sw/Halvoscope_setup.run", LocalHttpServer::text(installer));
}

// ---- the notice window ------------------------------------------------------------------------

void TestUpdateChecks::noticeWindow()
{
    // The notes are written in windows-1251 with a tag and CRLF. The form must show them decoded,
    // CRLF turned into line feeds, the final line break dropped and the tag shown as text.
    const QString notes = folder_->filePath(QStringLiteral("notes.txt"));
    testfiles::writeBytes(notes, cp1251("<h1>Исправления</h1>\r\n\r\n- строка 2\r\n"));
    TUpdateInfoForm notice(window_.get(), notes);
    QCOMPARE(notice.objectName(), QStringLiteral("UpdateInfoForm"));
    QCOMPARE(notice.windowTitle(), QStringLiteral("Обновление ПО"));
    QCOMPARE(notice.Label1()->text(), QStringLiteral("Доступна новая версия прибора"));
    QCOMPARE(notice.Label1()->textFormat(), Qt::PlainText);
    QCOMPARE(notice.NoInfo()->text(), QStringLiteral("Больше на напоминать"));
    QVERIFY(!notice.NoInfo()->isChecked());
    auto *update = notice.findChild<QPushButton *>(QStringLiteral("Update"));
    auto *cancel = notice.findChild<QPushButton *>(QStringLiteral("Cancel"));
    QVERIFY(update && cancel);
    QCOMPARE(update->text(), QStringLiteral("Обновить сейчас"));
    QVERIFY(update->isDefault());
    QCOMPARE(cancel->text(), QStringLiteral("Обновить потом"));
    QVERIFY(notice.InfoMemo()->isReadOnly());
    QCOMPARE(notice.InfoMemo()->toPlainText(), QStringLiteral("<h1>Исправления</h1>\n\n- строка 2"));
    QVERIFY(notice.windowFlags() & Qt::WindowStaysOnTopHint);
    // The notice opens at a fixed size.
    QCOMPARE(notice.size(), QSize(532, 367));

    notice.show();
    QVERIFY(QTest::qWaitForWindowExposed(&notice));
    // A picture of the notice goes to the artifacts folder.
    notice.grab().save(testfiles::artifactsFolder() + QStringLiteral("/update-notice.png"));
    update->click();
    QCOMPARE(notice.result(), int(QDialog::Accepted));
    notice.show();
    cancel->click();
    QCOMPARE(notice.result(), int(QDialog::Rejected));

    // A notes file that does not exist makes the constructor throw NotesFileError instead of
    // showing an empty notice.
    QVERIFY_THROWS_EXCEPTION(NotesFileError, TUpdateInfoForm(window_.get(), folder_->filePath(QStringLiteral("none.txt"))));
}

// Notes that are a named pipe are refused at once instead of holding the window until a writer
// comes (in a child, so that a notice that waits fails the test instead of holding it).
void TestUpdateChecks::noticeRefusesNotesThatAreNoFile()
{
    const QString notes = folder_->filePath(QStringLiteral("notes.txt"));
    testfiles::makePipe(notes);
    // The child returns 0 only when the constructor throws; a constructor that waited on the pipe
    // would run into the 30000 limit instead.
    const int outcome = testfiles::runInChild([&] {
        try {
            TUpdateInfoForm notice(nullptr, notes);
            return 1;
        } catch (const NotesFileError &) {
            return 0;
        }
    }, 30000);
    QCOMPARE(outcome, 0);
}

// ---- the software check -----------------------------------------------------------------------

void TestUpdateChecks::softwareRequestHeaders()
{
    // The served version 1.0.20 is the one in the user agent, so nothing is offered. Only info.txt
    // is asked for, and no notice or file follows.
    LocalHttpServer server;
    serveSoftware(server, "1.0.20");
    QCOMPARE(part_->CheckSoftwareUpdate(ProgramVersion, server.url("/sw/info.txt")), QString());
    QCOMPARE(server.requestedPaths(), QList<QByteArray>{"/sw/info.txt"});
    const LocalHttpServer::Request request = server.requests().first();
    QCOMPARE(request.method, QByteArray("GET"));
    QCOMPARE(request.headers.value("user-agent"), QByteArray("Norvak_updater 1.0.20 SW_v1"));
    // The Accept and User-Agent values are fixed strings; the user agent carries the program
    // version and "SW_v1" for the software check.
    QCOMPARE(request.headers.value("accept"), QByteArray("text/html, */*"));
    // Nothing compressed: the announced length is that of the bytes that arrive.
    QCOMPARE(request.headers.value("accept-encoding"), QByteArray("identity"));
    QCOMPARE(request.headers.value("authorization"), ExpectedAuthorization);
    QCOMPARE(notices_, 0);
    QCOMPARE(filesBelow(fetchwright()).join(QStringLiteral(", ")), QString());
}

void TestUpdateChecks::softwareLanguageLine_data()
{
    // The interface language, the notes path that must be fetched for it, and the text the notice
    // must show. An empty path means the check stops after the info.
    QTest::addColumn<QString>("language");
    QTest::addColumn<QByteArray>("notesPath");
    QTest::addColumn<QString>("notes");
    QTest::newRow("none set: ru") << QString() << QByteArray("/sw/notes_ru.txt")
                                  << QString::fromUtf8(NotesRu).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).trimmed();
    QTest::newRow("en") << QStringLiteral("en") << QByteArray("/sw/notes_en.txt")
                        << QString::fromUtf8(NotesEn).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).trimmed();
    // "rus" matches neither the "ru;" nor the "en;" line, so no notes are fetched, no notice comes
    // and the result is empty.
    QTest::newRow("three letters never match") << QStringLiteral("rus") << QByteArray() << QString();
}

void TestUpdateChecks::softwareLanguageLine()
{
    QFETCH(QString, language);
    QFETCH(QByteArray, notesPath);
    QFETCH(QString, notes);
    SettingsStore settings;
    settings.writeString(QStringLiteral("LocalInterfaceName"), language);
    QVERIFY(settings.flush());
    LocalHttpServer server;
    serveSoftware(server, "1.0.21");
    const QString result = part_->CheckSoftwareUpdate(ProgramVersion, server.url("/sw/info.txt"));

    if (notesPath.isEmpty()) {
        QCOMPARE(server.requestedPaths(), QList<QByteArray>{"/sw/info.txt"});
        QCOMPARE(notices_, 0);
        QCOMPARE(result, QString());
        return;
    }
    QCOMPARE(server.requestedPaths(), (QList<QByteArray>{"/sw/info.txt", notesPath}));
    // The notes request goes to the same origin, so it carries the credentials too.
    QCOMPARE(server.requestFor(notesPath).headers.value("authorization"), ExpectedAuthorization);
    QCOMPARE(notices_, 1);
    QCOMPARE(noticeText_, notes);
    // The headline names the program and the offered version.
    QCOMPARE(noticeHeadline_, QStringLiteral("Доступна новая версия Halvoscope 1.0.21:"));
    // The installer's address comes back even though the notice was declined.
    QCOMPARE(result, server.url("/sw/Halvoscope_setup.run"));
    QCOMPARE(filesBelow(fetchwright()).join(QStringLiteral(", ")), QString());   // the notes went with the notice
}

// Declining with the box ticked turns UpdateSoftware off but still returns the installer's
// address. The installer is not fetched and no message is shown.
void TestUpdateChecks::softwareCancelWithNoInfo()
{
    LocalHttpServer server;
    serveSoftware(server, "1.0.21");
    tickNoInfo_ = true;
    answerUpdate_ = false;
    QCOMPARE(part_->CheckSoftwareUpdate(ProgramVersion, server.url("/sw/info.txt")),
             server.url("/sw/Halvoscope_setup.run"));
    QCOMPARE(SettingsStore().readInteger(QStringLiteral("UpdateSoftware"), 1), 0);
    QVERIFY(!server.requestedPaths().contains("/sw/Halvoscope_setup.run"));
    QCOMPARE(filesBelow(fetchwright()).join(QStringLiteral(", ")), QString());
    QCOMPARE(programEnds_, 0);
    QCOMPARE(prompter_->get().messages.size(), 0);
}

// An installer over plain http is saved below the Fetchwright folder without execute rights and
// the folder is shown. The program does not end, and UpdateSoftware stays 1.
void TestUpdateChecks::softwareInstallerOverHttpIsKeptNotRun()
{
    LocalHttpServer server;
    // If the script ever ran it would create the ".installer" file beside the updater log.
    const QByteArray installer = "#!/bin/sh\ntouch \"$HALVO_UPDATER_LOG.installer\"\n";
    serveSoftware(server, "1.0.21", installer);
    answerUpdate_ = true;
    part_->CheckSoftwareUpdate(ProgramVersion, server.url("/sw/info.txt"));
    QCOMPARE(server.requestedPaths().last(), QByteArray("/sw/Halvoscope_setup.run"));
    QCOMPARE(filesBelow(fetchwright()), QStringList{"Halvoscope_setup.run"});
    QCOMPARE(testfiles::readBytes(fetchwright() + QStringLiteral("Halvoscope_setup.run")), installer);
    QCOMPARE(foldersShown_, QStringList{QDir(fetchwright()).absolutePath()});
    QCOMPARE(programEnds_, 0);
    QVERIFY(!QFileInfo(fetchwright() + QStringLiteral("Halvoscope_setup.run")).isExecutable());
    // The user learns which file it is, where it lies and why it was not started.
    QCOMPARE(prompter_->get().messages.size(), 1);
    // The single message must name the file, its folder in native separators, and https as the
    // reason it was not started.
    const QString message = prompter_->get().messages.first().text;
    QVERIFY2(message.contains(QStringLiteral("Halvoscope_setup.run")), qPrintable(message));
    QVERIFY2(message.contains(QDir::toNativeSeparators(QDir(fetchwright()).absolutePath())), qPrintable(message));
    QVERIFY2(message.contains(QStringLiteral("https")), qPrintable(message));
    QCOMPARE(SettingsStore().readInteger(QStringLiteral("UpdateSoftware"), 1), 1);
}

std::optional<QSslConfiguration> TestUpdateChecks::trustedServerTls()
{
    // Without a TLS backend or an openssl executable there is no configuration, and the https
    // tests skip.
    if (!QSslSocket::supportsSsl() || QStandardPaths::findExecutable(QStringLiteral("openssl")).isEmpty())
        return std::nullopt;
    const QString key = folder_->filePath(QStringLiteral("key.pem"));
    const QString certificate = folder_->filePath(QStringLiteral("cert.pem"));
    QProcess openssl;
    startOnThreadOfItsOwn(openssl, [&] {
        openssl.start(QStringLiteral("openssl"),
                      {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj", "/CN=127.0.0.1",
                       "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", key, "-out", certificate});
    });
    // Up to 60 seconds for the key to be made; a failure or non-zero exit gives no configuration.
    if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0)
        return std::nullopt;
    QFile certificateFile(certificate);
    QFile keyFile(key);
    if (!certificateFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QSslCertificate cert(&certificateFile, QSsl::Pem);
    const QSslKey privateKey(&keyFile, QSsl::Rsa, QSsl::Pem);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(cert);
    tls.setPrivateKey(privateKey);
    // The server does not ask the client for a certificate.
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    // The client trusts this certificate only, until the test ends.
    if (!defaultTls_)
        defaultTls_ = QSslConfiguration::defaultConfiguration();
    // Built from the saved original, so a second call in one test still starts from the unchanged
    // default.
    QSslConfiguration trusting = *defaultTls_;
    // The CA list becomes this one certificate, and the changed default holds until cleanup
    // restores the saved one.
    trusting.setCaCertificates({cert});
    QSslConfiguration::setDefaultConfiguration(trusting);
    return tls;
}

void TestUpdateChecks::softwareInstallerOverHttpsIsRun()
{
    const std::optional<QSslConfiguration> tls = trustedServerTls();
    if (!tls)
        QSKIP("no TLS backend or no openssl to make a certificate");
    LocalHttpServer server(*tls);
    QVERIFY(server.listening());
    const QString ran = updaterLog() + QStringLiteral(".installer");
    // The installer script writes "ran" to the file beside the log, so its run is visible on disk.
    serveSoftware(server, "1.0.21", "#!/bin/sh\necho ran > \"" + ran.toLocal8Bit() + "\"\n");
    answerUpdate_ = true;
    part_->CheckSoftwareUpdate(ProgramVersion, server.url("/sw/info.txt"));
    QCOMPARE(server.requestFor("/sw/info.txt").headers.value("authorization"), ExpectedAuthorization);
    QCOMPARE(foldersShown_, QStringList{});
    // Over https the installer is started and the program asked to end once. No folder is shown.
    QCOMPARE(programEnds_, 1);
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(ran), 20000);
    // The program is ending: nothing starts any more.
    const qsizetype requests = server.requests().size();
    // After the end is asked, both checks return empty without a request, and Busy stays true.
    QCOMPARE(part_->CheckSoftwareUpdate(ProgramVersion, server.url("/sw/info.txt")), QString());
    QCOMPARE(part_->CheckFirmwareUpdate(server.url("/fw/info.txt")), QString());
    QCOMPARE(server.requests().size(), requests);
    QVERIFY(part_->Busy());
}

// An https info address redirected to http is refused. Only the secure server sees the request,
// with credentials, the plain server none, and no notice comes.
void TestUpdateChecks::httpsNeverFallsBackToHttp()
{
    const std::optional<QSslConfiguration> tls = trustedServerTls();
    if (!tls)
        QSKIP("no TLS backend or no openssl to make a certificate");
    LocalHttpServer secure(*tls);
    LocalHttpServer plain;
    serveSoftware(plain, "1.0.21");
    secure.route("/sw/info.txt", LocalHttpServer::redirect(plain.url("/sw/info.txt")));
    QCOMPARE(part_->CheckSoftwareUpdate(ProgramVersion, secure.url("/sw/info.txt")), QString());
    QCOMPARE(secure.requestedPaths(), QList<QByteArray>{"/sw/info.txt"});
    QCOMPARE(secure.requests().first().headers.value("authorization"), ExpectedAuthorization);
    QCOMPARE(plain.requests().size(), 0);
    QCOMPARE(notices_, 0);
}

void TestUpdateChecks::softwareDroppedInstallerLeavesNothing()
{
    LocalHttpServer server;
    serveSoftware(server, "1.0.21");
    // 200000 bytes announced, 70000 sent before the connection ends. No part of the installer may
    // stay, and the user gets "Файл не найден".
    server.route("/sw/Halvoscope_setup.run", dropped(QByteArray(200000, 'i'), 70000));
    answerUpdate_ = true;
    part_->CheckSoftwareUpdate(ProgramVersion, server.url("/sw/info.txt"));
    QCOMPARE(server.requestedPaths().last(), QByteArray("/sw/Halvoscope_setup.run"));
    QCOMPARE(filesBelow(fetchwright()).join(QStringLiteral(", ")), QString());
    QCOMPARE(prompter_->get().messages.size(), 1);
    QCOMPARE(prompter_->get().messages.first().text, QStringLiteral("Файл не найден"));
    QCOMPARE(programEnds_, 0);
    QCOMPARE(foldersShown_, QStringList{});
}

void TestUpdateChecks::downloadThatCannotBeWrittenNamesTheFile_data()
{
    QTest::addColumn<bool>("firmware");   // the firmware package, or the software installer
    QTest::newRow("software installer") << false;
    QTest::newRow("firmware package") << true;
}

// A download the user asked for, onto a disk that fills up part-way: the user learns that the
// file could not be written, which file and in which folder, and no part of it stays.
void TestUpdateChecks::downloadThatCannotBeWrittenNamesTheFile()
{
    QFETCH(bool, firmware);
    std::optional<LinkedEmulator> emulator;
    LocalHttpServer server;
    // One MiB to download, far above the 64 KiB file size limit set below.
    const QByteArray large(1024 * 1024, 'p');
    QString infoAddress;
    QString file;
    // The firmware case needs a device to read, so an emulator is started only there; the expected
    // file names come from the install and installer addresses.
    if (firmware) {
        emulator.emplace();
        QVERIFY(emulator->started());
        infoAddress = serveFirmware(server, large);
        file = fetchwright() + QStringLiteral("Firmware/ZI624Z_install.bsk");
    } else {
        serveSoftware(server, "1.0.21", large);
        infoAddress = server.url("/sw/info.txt");
        file = fetchwright() + QStringLiteral("Halvoscope_setup.run");
    }
    answerUpdate_ = true;
    {
        // Room for the info, the notes and a test package, not for the download itself.
        const testfiles::FileSizeLimit full(64 * 1024);
        // The limit applies only inside this block, so the checks after it write freely again.
        QVERIFY(full.isSet());
        if (firmware)
            part_->CheckFirmwareUpdate(infoAddress);
        else
            part_->CheckSoftwareUpdate(ProgramVersion, infoAddress);
    }
    QCOMPARE(notices_, 1);
    QCOMPARE(prompter_->get().messages.size(), 1);
    const QString message = prompter_->get().messages.first().text;
    QVERIFY2(message.contains(QStringLiteral("Не удается сохранить файл")), qPrintable(message));
    QVERIFY2(message.contains(QFileInfo(file).fileName()), qPrintable(message));
    QVERIFY2(message.contains(QDir::toNativeSeparators(QFileInfo(file).absolutePath())), qPrintable(message));
    QCOMPARE(filesBelow(fetchwright()).join(QStringLiteral(", ")), QString());
    QVERIFY(!QFile::exists(updaterLog()));
    QCOMPARE(programEnds_, 0);
}

// A body that ends in good order before the length its answer announced is refused: what came
// is the whole file the check would otherwise take.
void TestUpdateChecks::softwareBodiesEndedEarlyAreRefused_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<int>("requests");
    // A column of how many requests are made. The info fails on the first, the notes on the second
    // and the installer on the third, so nothing after the short body is asked for.
    QTest::newRow("info") << QByteArray("/sw/info.txt") << 1;
    QTest::newRow("notes") << QByteArray("/sw/notes_ru.txt") << 2;
    QTest::newRow("installer") << QByteArray("/sw/Halvoscope_setup.run") << 3;
}

void TestUpdateChecks::softwareBodiesEndedEarlyAreRefused()
{
    QFETCH(QByteArray, path);
    QFETCH(int, requests);
    LocalHttpServer server;
    serveSoftware(server, "1.0.21");
    const QByteArray whole = server.routed(path).body;
    // The real file plus 1000 line feeds is announced, and exactly the real file is sent. Only the
    // length tells the body short.
    server.route(path, endedEarly(whole + QByteArray(1000, '\n'), whole.size()));
    answerUpdate_ = true;
    part_->CheckSoftwareUpdate(ProgramVersion, server.url("/sw/info.txt"));
    QCOMPARE(server.requests().size(), requests);
    QCOMPARE(server.requestedPaths().last(), path);
    QCOMPARE(filesBelow(fetchwright()).join(QStringLiteral(", ")), QString());
    QCOMPARE(programEnds_, 0);
    QCOMPARE(foldersShown_, QStringList{});
    const bool installer = path.endsWith(".run");
    // Only the installer row reaches the notice; a short info or notes file stops the check before
    // it. Only that row also shows "Файл не найден".
    QCOMPARE(notices_, installer ? 1 : 0);
    QCOMPARE(prompter_->get().messages.size(), installer ? 1 : 0);
    if (installer)
        QCOMPARE(prompter_->get().messages.first().text, QStringLiteral("Файл не найден"));
}

// A server that never stops sending, while the window's thread is slow to look: the request
// fails as too large, and little more than its cap is ever taken from the connection.
void TestUpdateChecks::endlessAnswersStopAtTheirCap_data()
{
    QTest::addColumn<bool>("download");
    QTest::newRow("a text") << false;
    QTest::newRow("a download") << true;
}

void TestUpdateChecks::endlessAnswersStopAtTheirCap()
{
    QFETCH(bool, download);
    // The server runs on its own thread, so it keeps sending while the window's thread sleeps.
    const LocalHttpServerThread server([](LocalHttpServer &endless) {
        endless.route("/endless", LocalHttpServer::endless());
    });
    // The window's thread busy painting most of the time.
    QTimer painting;
    // A zero-interval timer that sleeps 20 ms on each tick keeps the window's thread busy most of
    // the time.
    connect(&painting, &QTimer::timeout, &painting, [] { QThread::msleep(20); });
    painting.start(0);
    UpdateHttp &http = part_->Http();
    // Both kinds use InfoCap as their cap, and both must end with Failure::TooLarge.
    if (download)
        QVERIFY(!http.download(server.url("/endless"), fetchwright() + QStringLiteral("endless"), UpdatePart::InfoCap,
                               UpdateHttp::Asked::Yes));
    else
        QVERIFY(!http.get(server.url("/endless"), UpdatePart::InfoCap));
    painting.stop();
    QCOMPARE(http.lastFailure(), UpdateHttp::Failure::TooLarge);
    QCOMPARE(filesBelow(fetchwright()).join(QStringLiteral(", ")), QString());
    // The server sees every endless answer closed. It must have sent under 1 MiB in all, so the
    // client stopped reading near its cap.
    QTRY_COMPARE(server.server().endlessAnswersOpen(), 0);
    const qint64 sent = server.server().endlessBytesSent();
    QVERIFY2(sent < 1024 * 1024, qPrintable(QStringLiteral("%1 bytes sent").arg(sent)));
}

// Downloads stream to their file through a bounded buffer: one many times its size arrives whole.
void TestUpdateChecks::largeDownloadArrivesWhole()
{
    // 16 MiB whose bytes vary with their position, so a lost, repeated or moved block would change
    // the file.
    QByteArray package(16 * 1024 * 1024, Qt::Uninitialized);
    for (qsizetype i = 0; i < package.size(); ++i)
        package[i] = char((i * 7919) >> 8);
    LocalHttpServer server;
    server.route("/big.bsk", LocalHttpServer::text(package));
    const QString file = fetchwright() + QStringLiteral("big.bsk");
    // The way through the bounded buffer is looked at here, not the limits: a busy machine
    // must not make it too slow.
    part_->Http().setTimeouts(120s, 60s);
    part_->Http().setSlowestRate(60s, 1);
    QVERIFY(part_->Http().download(server.url("/big.bsk"), file, UpdatePart::DownloadCap, UpdateHttp::Asked::Yes));
    // The whole file must equal the served bytes.
    QVERIFY(testfiles::readBytes(file) == package);
}

void TestUpdateChecks::softwareSilentFailures_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<Response>("response");
    QTest::addColumn<int>("requests");
    // Only a stall waits for its time-out; the others end at once.
    QTest::addColumn<int>("timeoutMs");
    // Rows fail at the info (one request) or at the notes (two), and each must end with an empty
    // result, no notice, no message and no file.
    const QByteArray info = "/sw/info.txt";
    const QByteArray notes = "/sw/notes_ru.txt";
    Response refused = LocalHttpServer::text("who are you", 401);
    // A 401 with a Basic challenge makes exactly one request: the credentials were sent already,
    // and no retry follows.
    refused.headers.append(qMakePair(QByteArray("WWW-Authenticate"), QByteArray("Basic realm=\"updates\"")));
    QTest::newRow("401") << info << refused << 1 << 10000;
    QTest::newRow("404") << info << LocalHttpServer::text("gone", 404) << 1 << 10000;
    QTest::newRow("500") << info << LocalHttpServer::text("broken", 500) << 1 << 10000;
    QTest::newRow("empty body") << info << LocalHttpServer::text("") << 1 << 10000;
    QTest::newRow("stall") << info << stalled("1.0.21\r\n", 3) << 1 << 2000;
    QTest::newRow("dropped") << info << dropped("1.0.21\r\nhttp://x/y\r\n", 5) << 1 << 10000;
    // The info line plus 64 KiB of padding, over the info cap.
    QTest::newRow("info above 64 KiB") << info << LocalHttpServer::text("1.0.21\r\n" + QByteArray(64 * 1024, 'x')) << 1 << 10000;
    // The info redirects to itself. The 11 requests are the first and ten followed redirects
    // before the check gives up.
    QTest::newRow("redirect loop") << info << LocalHttpServer::redirect(QStringLiteral("/sw/info.txt")) << 11 << 10000;
    QTest::newRow("notes 404") << notes << LocalHttpServer::text("gone", 404) << 2 << 10000;
    QTest::newRow("notes empty") << notes << LocalHttpServer::text("") << 2 << 10000;
    QTest::newRow("notes stall") << notes << stalled("Что", 1) << 2 << 2000;
    // One byte over 1 MiB of notes.
    QTest::newRow("notes above 1 MiB") << notes << LocalHttpServer::text(QByteArray(1024 * 1024 + 1, 'n')) << 2 << 10000;
}

void TestUpdateChecks::softwareSilentFailures()
{
    QFETCH(QByteArray, path);
    QFETCH(Response, response);
    QFETCH(int, requests);
    QFETCH(int, timeoutMs);
    LocalHttpServer server;
    serveSoftware(server, "1.0.21");
    server.route(path, response);
    // Both time-outs are set to the row's value, so stall rows end after two seconds.
    part_->Http().setTimeouts(std::chrono::milliseconds(timeoutMs), std::chrono::milliseconds(timeoutMs));
    answerUpdate_ = true;
    QCOMPARE(part_->CheckSoftwareUpdate(ProgramVersion, server.url("/sw/info.txt")), QString());
    QCOMPARE(server.requests().size(), requests);
    QCOMPARE(notices_, 0);
    QCOMPARE(prompter_->get().messages.size(), 0);
    QCOMPARE(filesBelow(fetchwright()).join(QStringLiteral(", ")), QString());
}

void TestUpdateChecks::credentialsStayWithTheirOrigin_data()
{
    QTest::addColumn<bool>("otherOrigin");
    QTest::newRow("same origin") << false;
    QTest::newRow("other origin") << true;
}

void TestUpdateChecks::credentialsStayWithTheirOrigin()
{
    QFETCH(bool, otherOrigin);
    LocalHttpServer home;
    LocalHttpServer other;
    LocalHttpServer &target = otherOrigin ? other : home;
    serveSoftware(target, "1.0.21");
    // The moved info repeats the installer and "ru" notes addresses on the target server.
    target.route("/sw/moved.txt", LocalHttpServer::text("1.0.21\r\n" + target.url("/sw/Halvoscope_setup.run").toLatin1()
                                                        + "\r\nru;" + target.url("/sw/notes_ru.txt").toLatin1() + "\r\n"));
    // A 301 from the first server sends the check to the target, which is the same server or
    // another one.
    home.route("/sw/info.txt", LocalHttpServer::redirect(target.url("/sw/moved.txt"), 301));

    part_->CheckSoftwareUpdate(ProgramVersion, home.url("/sw/info.txt"));
    QCOMPARE(home.requestFor("/sw/info.txt").headers.value("authorization"), ExpectedAuthorization);
    QCOMPARE(target.requestFor("/sw/moved.txt").path, QByteArray("/sw/moved.txt"));
    QCOMPARE(target.requestFor("/sw/moved.txt").headers.value("user-agent"), QByteArray("Norvak_updater 1.0.20 SW_v1"));
    // Credentials follow only to the same origin. On another origin both the moved info and its
    // notes are asked for without Authorization, and the user agent still goes along.
    const QByteArray expected = otherOrigin ? QByteArray() : ExpectedAuthorization;
    QCOMPARE(target.requestFor("/sw/moved.txt").headers.value("authorization"), expected);
    QCOMPARE(target.requestFor("/sw/notes_ru.txt").headers.value("authorization"), expected);
    QCOMPARE(notices_, 1);
}

void TestUpdateChecks::hostileNames_data()
{
    // The notes line with '@' standing for the server's base address, the installer's path, and
    // the words the status text must contain (empty when nothing may be shown).
    QTest::addColumn<QByteArray>("notesLine");
    QTest::addColumn<QByteArray>("installerPath");
    QTest::addColumn<QString>("why");   // in the status text; empty: nothing to say
    QTest::newRow("empty notes address") << QByteArray("ru;") << QByteArray("/sw/setup.run") << QString();
    QTest::newRow("notes ..") << QByteArray("ru;@/sw/..") << QByteArray("/sw/setup.run")
                              << QStringLiteral("начинается с точки");
    QTest::newRow("notes Fetchwright.ini") << QByteArray("ru;@/sw/Fetchwright.ini") << QByteArray("/sw/setup.run")
                                           << QStringLiteral("настроек программы обновления");
    QTest::newRow("notes end in a slash") << QByteArray("ru;@/sw/notes/") << QByteArray("/sw/setup.run")
                                          << QStringLiteral("не называет файл");
    QTest::newRow("notes with encoded slashes") << QByteArray("ru;@/sw/..%2F..%2Fnotes.txt") << QByteArray("/sw/setup.run")
                                                << QStringLiteral("начинается с точки");
    QTest::newRow("notes with an encoded slash inside") << QByteArray("ru;@/sw/a%2F..%2Fnotes.txt")
                                                        << QByteArray("/sw/setup.run") << QStringLiteral("разделитель");
    QTest::newRow("notes with a line feed") << QByteArray("ru;@/sw/a%0Anotes.txt") << QByteArray("/sw/setup.run")
                                            << QStringLiteral("управляющий символ");
    QTest::newRow("installer Fetchwright.ini") << QByteArray("ru;@/sw/notes.txt") << QByteArray("/sw/Fetchwright.ini")
                                               << QStringLiteral("настроек программы обновления");
    QTest::newRow("installer hidden") << QByteArray("ru;@/sw/notes.txt") << QByteArray("/sw/.profile")
                                      << QStringLiteral("начинается с точки");
    QTest::newRow("installer named like the notes") << QByteArray("ru;@/sw/notes.txt") << QByteArray("/other/notes.txt")
                                                    << QStringLiteral("названы одинаково");
}

void TestUpdateChecks::hostileNames()
{
    QFETCH(QByteArray, notesLine);
    QFETCH(QByteArray, installerPath);
    QFETCH(QString, why);
    // Records what the link's status hooks show while the check runs.
    const RecordedLinkHooks hooks;
    LocalHttpServer server;
    const QByteArray base = server.url("").toLatin1();
    // '@' becomes the server's base, so each notes address points back at this server.
    notesLine.replace('@', base);
    server.route("/sw/info.txt", LocalHttpServer::text("1.0.21\r\n" + base + installerPath + "\r\n" + notesLine + "\r\n"));
    const QByteArray ini = "[Common]\r\nLanguage=ru\r\n";
    // An updater settings file already present must survive byte for byte whichever name is
    // refused.
    testfiles::writeBytes(fetchwright() + QStringLiteral("Fetchwright.ini"), ini);
    answerUpdate_ = true;
    QCOMPARE(part_->CheckSoftwareUpdate(ProgramVersion, server.url("/sw/info.txt")), QString());
    // Only the info is asked for: the names are judged before anything is fetched.
    QCOMPARE(server.requestedPaths(), QList<QByteArray>{"/sw/info.txt"});
    QCOMPARE(notices_, 0);
    QCOMPARE(filesBelow(fetchwright()), QStringList{"Fetchwright.ini"});
    QCOMPARE(testfiles::readBytes(fetchwright() + QStringLiteral("Fetchwright.ini")), ini);
    // No file with "notes" in its name anywhere below the test's folder, so no refused name wrote
    // anything, inside or outside.
    QCOMPARE(filesBelow(folder_->path()).filter(QStringLiteral("notes")), QStringList{});
    // With an empty reason nothing may have been shown. Otherwise the current status text must
    // contain the reason.
    QVERIFY2(why.isEmpty() ? hooks.window.shown.isEmpty() : hooks.window.current.contains(why),
             qPrintable(hooks.window.current));
}

// The main window's status text says why the download was not made from its start, even when
// the refused name makes it wider than the panel; the whole text is in the panel's tool tip.
void TestUpdateChecks::refusedNameShowsItsStartInTheStatusBar()
{
    SettingsStore settings;
    // Both switches off, so the window's own start-up checks stay away and only this call runs.
    // The guard sets UpdateFirmwareFlag back to true for the tests that follow.
    settings.writeInteger(QStringLiteral("UpdateSoftware"), 0);
    settings.writeInteger(QStringLiteral("UpdateFirmware"), 0);
    QVERIFY(settings.flush());
    const auto firmwareChecksAgain = qScopeGuard([] { UpdateFirmwareFlag = true; });
    LocalHttpServer server;
    const QByteArray base = server.url("").toLatin1();
    // A hidden installer name long enough to make the reason wider than the status panel.
    server.route("/sw/info.txt", LocalHttpServer::text("1.0.21\r\n" + base + "/sw/.halvoscope-installer-for-every-desktop.run\r\n"
                                                       + "ru;" + base + "/sw/notes.txt\r\n"));
    QTemporaryDir documents;
    TMainForm window(nullptr, documents.path());
    QVERIFY(!window.StartupAborted());
    window.resize(900, 600);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.Updates()->CheckSoftwareUpdate(ProgramVersion, server.url("/sw/info.txt")), QString());

    const auto *panel = window.findChild<QLabel *>(QStringLiteral("stPanel4"));
    const QString whole = panel->toolTip();
    QVERIFY2(whole.startsWith(QStringLiteral("Обновление не загружено")) && whole.contains(QStringLiteral("начинается с точки")),
             qPrintable(whole));
    QVERIFY2(panel->text().startsWith(QStringLiteral("Обновление не загружено")), qPrintable(panel->text()));
    // The visible text fits in the panel's width and starts at the left, so the start of the
    // reason can be read; the tool tip holds the whole text.
    QVERIFY(panel->fontMetrics().horizontalAdvance(panel->text()) <= panel->contentsRect().width());
    QVERIFY(panel->alignment() & Qt::AlignLeft);
    // A text of the link that follows is shown as before, and the report's tool tip goes.
    const QString linkText = QStringLiteral("Чтение справочника...");
    // A later link text replaces the report, and the report's tool tip is cleared.
    linkShowText(linkText);
    QTRY_COMPARE(panel->text(), linkText);
    QTRY_COMPARE(panel->toolTip(), QString());
}

// The real main window against a server that never answers or sends a byte now and then: the
// window is on screen before the check asks, the command-line document is already open, the
// window answers while the check waits, and the check gives up at its limit without a word.
void TestUpdateChecks::startupChecksNeverHoldTheWindow_data()
{
    QTest::addColumn<Response>("info");
    QTest::newRow("never answers") << LocalHttpServer::silent();
    // One byte every 100 ms, ten a second. The 1008 bytes would take about 100 seconds, far past
    // the 2-second time-outs set in the test.
    QTest::newRow("ten bytes a second") << LocalHttpServer::trickle("1.0.21\r\n" + QByteArray(1000, 'x'), 1, 100);
}

void TestUpdateChecks::startupChecksNeverHoldTheWindow()
{
    QFETCH(Response, info);
    LocalHttpServer server;
    server.route("/sw/info.txt", info);
    SettingsStore settings;
    settings.writeInteger(QStringLiteral("UpdateFirmware"), 0);
    QVERIFY(settings.flush());
    const auto firmwareChecksAgain = qScopeGuard([] { UpdateFirmwareFlag = true; });
    QTemporaryDir documents;
    // A reflectogram given on the command line. When the request arrives, exactly one document
    // must already be open.
    const QString reflectogram = writeTdrFile(documents, QStringLiteral("opened.tdr"));
    TMainForm window(nullptr, documents.path());
    QVERIFY(!window.StartupAborted());
    window.SetCommandLine({QStringLiteral("halvoscope"), reflectogram});
    UpdatePart *updates = window.Updates();
    updates->Http().setTimeouts(2s, 2s);
    // Swaps the built-in info address for the local server; the guard puts it back when the test
    // ends.
    const QString builtInAddress = std::exchange(UrlSoftwareInfo, server.url("/sw/info.txt"));
    const auto addressAgain = qScopeGuard([&] { UrlSoftwareInfo = builtInAddress; });

    bool exposedAtRequest = false;
    qsizetype documentsAtRequest = -1;
    // Runs as each request arrives and records whether the window was already on screen and how
    // many documents were open.
    server.onRequest([&](const LocalHttpServer::Request &) {
        exposedAtRequest = window.windowHandle() && window.windowHandle()->isExposed();
        documentsAtRequest = window.findChildren<TRGDoc *>().size();
    });
    // A timer of the window's thread, while the check waits: it fires, and a click on the
    // updater's button is answered (no second job starts; the status text says why).
    bool firedWhileWaiting = false;
    bool userInputAllowed = false;
    QString statusAfterClick;
    QTimer probe;
    probe.setInterval(50);
    // Acts once, on the first tick after the request while the check is busy. It records whether
    // input is allowed, clicks the firmware button and reads the status text, which must say that
    // a check is running.
    connect(&probe, &QTimer::timeout, &window, [&] {
        if (firedWhileWaiting || server.requests().isEmpty() || !updates->Busy())
            return;
        firedWhileWaiting = true;
        userInputAllowed = updates->Http().userInputAllowed();
        QTest::mouseClick(window.findChild<QAbstractButton *>(QStringLiteral("UpdateFirmware")), Qt::LeftButton);
        statusAfterClick = window.findChild<QLabel *>(QStringLiteral("stPanel4"))->text();
    });
    QSignalSpy done(updates, &UpdatePart::StartupChecksDone);
    probe.start();
    window.show();
    // Up to 30 seconds for StartupChecksDone, well beyond the 2-second time-outs.
    QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, 30000);

    QCOMPARE(server.requestedPaths(), QList<QByteArray>{"/sw/info.txt"});
    QVERIFY(exposedAtRequest);
    QCOMPARE(documentsAtRequest, 1);
    QVERIFY(firedWhileWaiting);
    QVERIFY(userInputAllowed);
    QVERIFY2(statusAfterClick.contains(QStringLiteral("проверка обновлений")), qPrintable(statusAfterClick));
    QVERIFY(!QFile::exists(updaterLog()));
    QVERIFY(!updates->Busy());
    // Once the check has ended, input is no longer marked as allowed and the updater has not run.
    QVERIFY(!updates->Http().userInputAllowed());
    // Given up while the server still had more to send: the limit ended it.
    if (info.ending == Response::Ending::Trickle)
        QTRY_COMPARE(server.abandonedTrickles(), 1);
    // The start-up check gives up silently: no message may mention updates.
    for (const auto &message : prompter_->get().messages)
        QVERIFY2(!message.text.contains(QStringLiteral("обновлен")), qPrintable(message.text));
}

// The user opens the notebook while the start-up check waits for its info file, and the notebook's
// check of a silent device holds the window's thread in a device wait for its ten seconds, well
// past the request's time-out. What the server sent within the time-out counts however long that
// wait went on: the notes are asked for and the update offered, also when the answer came by way
// of a redirect. A server that sent nothing within the time-out has the request given up as ever.
// What arrived and when is measured on the server's side.
void TestUpdateChecks::startupAnswerDuringADeviceWait_data()
{
    // "info" holds the info answer, "redirect" holds a redirect to the moved info, and "none"
    // never answers. The paths column lists what the server must see in order.
    QTest::addColumn<QByteArray>("firstAnswer");   // "info", "redirect" or "none"
    QTest::addColumn<QList<QByteArray>>("paths");
    QTest::newRow("info") << QByteArray("info") << QList<QByteArray>{"/sw/info.txt", "/sw/notes_ru.txt"};
    QTest::newRow("redirect") << QByteArray("redirect")
                              << QList<QByteArray>{"/sw/info.txt", "/sw/moved.txt", "/sw/notes_ru.txt"};
    QTest::newRow("nothing") << QByteArray("none") << QList<QByteArray>{"/sw/info.txt"};
}

void TestUpdateChecks::startupAnswerDuringADeviceWait()
{
    QFETCH(QByteArray, firstAnswer);
    QFETCH(QList<QByteArray>, paths);
    LocalHttpServer server;
    serveSoftware(server, "1.0.21");
    const Response info = server.routed("/sw/info.txt");
    if (firstAnswer == "info") {
        // A held answer is sent only when releaseHeld is called, which the probe does once the
        // device wait is seen.
        server.route("/sw/info.txt", LocalHttpServer::held(info));
    } else if (firstAnswer == "redirect") {
        server.route("/sw/moved.txt", info);
        server.route("/sw/info.txt", LocalHttpServer::held(LocalHttpServer::redirect(server.url("/sw/moved.txt"))));
    } else {
        server.route("/sw/info.txt", LocalHttpServer::silent());
    }
    SettingsStore settings;
    settings.writeInteger(QStringLiteral("UpdateFirmware"), 0);
    QVERIFY(settings.flush());
    const auto firmwareChecksAgain = qScopeGuard([] { UpdateFirmwareFlag = true; });
    const QString builtInAddress = std::exchange(UrlSoftwareInfo, server.url("/sw/info.txt"));
    const auto addressAgain = qScopeGuard([&] { UrlSoftwareInfo = builtInAddress; });
    // The device never answers the check that begins the notebook's reading.
    PtyEmulator emulator(QStringLiteral("fault-command 01 silence\n"));
    QVERIFY(emulator.started());
    ShownMainWindow shown(emulator, ShownMainWindow::Start::Running);
    UpdatePart *updates = shown.form.Updates();
    // The device wait lasts ten seconds from its start, which comes within this time-out.
    constexpr auto timeout = 6s;
    updates->Http().setTimeouts(timeout, timeout);
    int offers = 0;
    // Counts offers and declines each one, so no download follows.
    updates->SetNoticeShow([&offers](TUpdateInfoForm &) {
        ++offers;
        return int(QDialog::Rejected);
    });

    // From the window's event loop while the check waits: the user opens the notebook; once its
    // device wait runs, the server answers.
    bool notebookChosen = false;
    qint64 deviceWaitSeenMs = -1;   // on the server's clock: the last time the wait was seen going on
    QTimer probe;
    probe.setInterval(20);
    // First, once the request is in and the check is busy, the user picks the notebook (N20).
    // Afterwards, on each tick during the device wait, the held answer is released the first time
    // and the server's clock is noted.
    connect(&probe, &QTimer::timeout, &shown.form, [&] {
        if (!notebookChosen) {
            if (server.requests().isEmpty() || !updates->Busy())
                return;
            notebookChosen = true;
            QVERIFY(chooseDeviceCommand(shown, "N20"));
            return;
        }
        if (!DeviceThread::waiting())
            return;
        if (deviceWaitSeenMs < 0)
            server.releaseHeld();
        deviceWaitSeenMs = server.clockMs();
    });
    QSignalSpy done(updates, &UpdatePart::StartupChecksDone);
    probe.start();
    // Up to 60 seconds: the ten-second device wait, then the rest of the check.
    QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, 60000);
    probe.stop();

    QVERIFY(notebookChosen);
    const LocalHttpServer::Request asked = server.requestFor("/sw/info.txt");
    // The device wait went on past the request's time-out, and the first answer, if any, went
    // out within it, while the device wait ran.
    QVERIFY2(deviceWaitSeenMs - asked.arrivedMs > std::chrono::milliseconds(timeout).count(),
             qPrintable(QStringLiteral("device wait seen until %1 ms after the request").arg(deviceWaitSeenMs - asked.arrivedMs)));
    // The held answer left within the 6-second time-out, measured from the request's arrival on
    // the server's clock.
    if (firstAnswer != "none") {
        QVERIFY(asked.answeredMs >= 0);
        QVERIFY2(asked.answeredMs - asked.arrivedMs < std::chrono::milliseconds(timeout).count(),
                 qPrintable(QStringLiteral("answered %1 ms after the request").arg(asked.answeredMs - asked.arrivedMs)));
    }
    QCOMPARE(server.requestedPaths(), paths);
    // An offer comes exactly when the notes were fetched.
    QCOMPARE(offers, paths.contains("/sw/notes_ru.txt") ? 1 : 0);
    if (firstAnswer == "none")
        QCOMPARE(updates->Http().lastFailure(), UpdateHttp::Failure::TimedOut);
    QVERIFY(!updates->Busy());
}

// The installer download that the user asked for is waited for as a device command is: a click
// on the main window during it does nothing, then or later, and the window manager's close of the
// main window is carried out once the download has ended, after the check's own message.
void TestUpdateChecks::downloadIsWaitedForAsADeviceCommand()
{
    // The installer arrives one byte every 20 ms, so its 50 bytes take about a second and the
    // request handler runs mid-download.
    LocalHttpServer server;
    serveSoftware(server, "1.0.21");
    // A byte at a time: the download lasts a while.
    server.route("/sw/Halvoscope_setup.run", LocalHttpServer::trickle("#!/bin/sh\n" + QByteArray(40, '#'), 1, 20));
    SettingsStore settings;
    settings.writeInteger(QStringLiteral("UpdateSoftware"), 0);
    settings.writeInteger(QStringLiteral("UpdateFirmware"), 0);
    QVERIFY(settings.flush());
    // Both switches are off for the window's own checks. The guard sets both flags back for the
    // tests that follow.
    const auto checksAgain = qScopeGuard([] { UpdateSoftwareFlag = UpdateFirmwareFlag = true; });
    QTemporaryDir documents;
    TMainForm window(nullptr, documents.path());
    QVERIFY(!window.StartupAborted());
    UpdatePart *updates = window.Updates();
    updates->SetNoticeShow([](TUpdateInfoForm &) { return int(QDialog::Accepted); });
    updates->SetFolderShow([](const QString &) {});
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    bool openDuringDownload = false;
    QString statusAfterClick;
    int firmwareButtonClicks = 0;
    auto *firmwareButton = window.findChild<QAbstractButton *>(QStringLiteral("UpdateFirmware"));
    connect(firmwareButton, &QAbstractButton::clicked, this, [&firmwareButtonClicks] { ++firmwareButtonClicks; });
    // When the installer is requested, the window manager's close and a click on the firmware
    // button arrive. The window must still be shown and the status text read "Загрузка".
    server.onRequest([&](const LocalHttpServer::Request &request) {
        if (request.path != "/sw/Halvoscope_setup.run")
            return;
        window.windowHandle()->close();   // as the window manager asks
        QTest::mouseClick(firmwareButton, Qt::LeftButton);
        openDuringDownload = window.isVisible();
        statusAfterClick = window.findChild<QLabel *>(QStringLiteral("stPanel4"))->text();
    });
    // The check's message stands on the screen as a modal window until the user answers it.
    bool openWithTheMessage = false;
    // Each message runs a modal dialog whose zero-time timer records whether the window is still
    // shown, then accepts it. The deferred close must wait for the answer.
    prompter_->get().whileShown = [&](const prompt::Message &) {
        QDialog message(&window);
        message.setModal(true);
        QTimer::singleShot(0, &message, [&] {
            openWithTheMessage = window.isVisible();
            message.accept();
        });
        message.exec();
    };
    updates->CheckSoftwareUpdate(ProgramVersion, server.url("/sw/info.txt"));

    QCOMPARE(server.requestedPaths().last(), QByteArray("/sw/Halvoscope_setup.run"));
    QVERIFY(openDuringDownload);
    QCOMPARE(statusAfterClick, QStringLiteral("Загрузка"));
    // The installer came without https: the check says where it is, and the close follows once
    // the message has been answered.
    QVERIFY(openWithTheMessage);
    // One message, for the installer that came without https, naming the file.
    QCOMPARE(prompter_->get().messages.size(), 1);
    QVERIFY(prompter_->get().messages.first().text.contains(QStringLiteral("Halvoscope_setup.run")));
    // The close asked for during the download is carried out afterwards, within ten seconds.
    QTRY_VERIFY_WITH_TIMEOUT(!window.isVisible(), 10000);
    // The click during the download never reached the button.
    QCOMPARE(firmwareButtonClicks, 0);
    QVERIFY(!QFile::exists(updaterLog()));
}

// ---- the firmware check -----------------------------------------------------------------------

// Groups: one for "en" (never tried with "ru"), a first "ru" group whose test package is the
// device's current firmware, and a second "ru" group whose test package is an update.
QString TestUpdateChecks::serveFirmware(LocalHttpServer &server, const QByteArray &installPackage)
{
    // Each info line is an address followed by CRLF. A group is a header line followed by the test
    // package, install package and notes addresses.
    const auto line = [&server](const char *path) { return server.url(path).toLatin1() + "\r\n"; };
    const QByteArray info = "[en]\r\n" + line("/fw/en_test.bsk") + line("/fw/en_install.bsk") + line("/fw/en_notes.txt")
        + "[ru]\r\n" + line("/fw/current_test.bsk") + line("/fw/current_install.bsk") + line("/fw/current_notes.txt")
        + "(ru)\r\n" + line("/fw/ZI624Z_test.bsk") + line("/fw/ZI624Z_install.bsk") + line("/fw/ZI624Z_notes.txt");
    server.route("/fw/info.txt", LocalHttpServer::text(info));
    // Packages built with 0x01020305 are the update; the one built with 0x01020304 matches the
    // device's current firmware.
    const QByteArray update = packagebytes::package(packagebytes::emulatorEntries(0x01020305));
    server.route("/fw/en_test.bsk", LocalHttpServer::text(update));
    server.route("/fw/current_test.bsk", LocalHttpServer::text(packagebytes::package(packagebytes::emulatorEntries(0x01020304))));
    server.route("/fw/ZI624Z_test.bsk", LocalHttpServer::text(update));
    server.route("/fw/ZI624Z_install.bsk", LocalHttpServer::text(installPackage));
    server.route("/fw/ZI624Z_notes.txt", LocalHttpServer::text(cp1251(NotesRu.constData())));
    return server.url("/fw/info.txt");
}

// A firmware server that accepts and never answers: control mode, chosen from the menu while
// the start-up check waits for it, gets its frames at once. The check pauses the live exchange
// only while it reads the device's modules.
void TestUpdateChecks::firmwareServerWaitLeavesControlModeGoing()
{
    LocalHttpServer server;
    // The info request is accepted and never answered, so the check stays busy for its 15-second
    // time-out.
    server.route("/fw/info.txt", LocalHttpServer::silent());
    SettingsStore settings;
    settings.writeInteger(QStringLiteral("UpdateSoftware"), 0);
    // Only UpdateSoftware is turned off, so the start-up firmware check runs alone.
    QVERIFY(settings.flush());
    PtyEmulator emulator;
    QVERIFY(emulator.started());
    const QString builtInAddress = std::exchange(UrlFirmwareInfo, server.url("/fw/info.txt"));
    const auto addressAgain = qScopeGuard([&] { UrlFirmwareInfo = builtInAddress; });
    // Kept for the whole test, since control mode reads the cables into it.
    const TDictCable dictionary;   // control mode reads the device's cables into it
    ShownMainWindow shown(emulator, ShownMainWindow::Start::Running);
    UpdatePart *updates = shown.form.Updates();
    updates->Http().setTimeouts(15s, 15s);
    QSignalSpy done(updates, &UpdatePart::StartupChecksDone);

    // The user's turn comes from the window's event loop while the check waits for the server.
    bool started = false;
    bool modulesRead = false;
    bool gateOpenWhileWaiting = false;
    bool framesWhileWaiting = false;
    QTimer probe;
    probe.setInterval(50);
    // Acts once, when the info request is in and the check is busy. It notes whether FE blocks
    // were already sent and whether the exchange gate is open, starts control mode, then waits up
    // to ten seconds for more than 8 frames while the check is still busy.
    connect(&probe, &QTimer::timeout, &shown.form, [&] {
        if (started || server.requests().isEmpty() || !updates->Busy())
            return;
        started = true;
        probe.stop();
        modulesRead = !commandBlocksOf(emulator.requests(), QStringLiteral("FE")).isEmpty();
        gateOpenWhileWaiting = shown.form.exchangeGate().isOpen();
        const qsizetype from = emulator.requests().size();
        if (!startFromTheMenu(shown))
            return;
        framesWhileWaiting = QTest::qWaitFor([&] { return framesSince(emulator, from) > 8; }, 10000) && updates->Busy();
        // N18 ends control mode, so the check can finish and StartupChecksDone arrive within 40
        // seconds.
        QVERIFY(chooseDeviceCommand(shown, "N18"));   // ends control mode
    });
    probe.start();
    QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, 40000);
    QVERIFY(started);
    QVERIFY(modulesRead);
    QVERIFY(gateOpenWhileWaiting);
    QVERIFY(framesWhileWaiting);
    QCOMPARE(server.requestedPaths(), QList<QByteArray>{"/fw/info.txt"});
}

void TestUpdateChecks::firmwareUpdateRunsTheUpdater_data()
{
    // -2 sets no settings-dialog hooks, -1 has the dialog select nothing, and 2 has it select
    // position 2. The first two fall back to the USB number 4 from init.
    QTest::addColumn<int>("dialogPosition");
    QTest::addColumn<QString>("deviceNumber");
    QTest::newRow("no settings dialog: the link's USB number") << -2 << QStringLiteral("4");
    QTest::newRow("settings dialog without a selection") << -1 << QStringLiteral("4");
    QTest::newRow("settings dialog at position 2") << 2 << QStringLiteral("2");
}

void TestUpdateChecks::firmwareUpdateRunsTheUpdater()
{
    QFETCH(int, dialogPosition);
    QFETCH(QString, deviceNumber);
    if (dialogPosition > -2)
        part_->SetSettingsDialogHooks({[dialogPosition] { return dialogPosition; }, [](bool) {}});
    SettingsStore settings;
    settings.writeString(QStringLiteral("LocalInterfaceName"), QStringLiteral("ru"));
    QVERIFY(settings.flush());
    // A comment line, a backslash value, a lower-case "language" key and an extra section. After
    // the run only the language value may change, to "ru".
    const QByteArray ini = "; the updater's own settings\r\n[Common]\r\nServer=http://a\\b\r\nlanguage=en\r\n\r\n[Extra]\r\nA=1\r\n";
    testfiles::writeBytes(fetchwright() + QStringLiteral("Fetchwright.ini"), ini);

    LinkedEmulator emulator;
    QVERIFY(emulator.started());
    ExchangeGate gate;
    // The gate must be closed while the notice is up and open again after the check.
    part_->SetExchangeGate(gate);
    int gateDuringNotice = -1;
    QString secondCheck = QStringLiteral("not run");
    LocalHttpServer server;
    const QByteArray install = packagebytes::package(packagebytes::emulatorEntries(0x01020305), "install");
    const QString infoAddress = serveFirmware(server, install);
    duringNotice_ = [&] {
        gateDuringNotice = gate.isOpen() ? 1 : 0;
        // A second check started while the notice is shown returns empty.
        secondCheck = part_->CheckFirmwareUpdate(infoAddress);
    };
    answerUpdate_ = true;

    QCOMPARE(part_->CheckFirmwareUpdate(infoAddress), server.url("/fw/ZI624Z_install.bsk"));
    // The "en" group is skipped. The first "ru" test package matches the device, so the second
    // group's test package, notes and install package follow in that order.
    QCOMPARE(server.requestedPaths(), (QList<QByteArray>{"/fw/info.txt", "/fw/current_test.bsk", "/fw/ZI624Z_test.bsk",
                                                          "/fw/ZI624Z_notes.txt", "/fw/ZI624Z_install.bsk"}));
    for (const LocalHttpServer::Request &request : server.requests()) {
        // Every firmware request carries the firmware user agent and the credentials.
        QCOMPARE(request.headers.value("user-agent"), QByteArray("Norvak_updater 0.80.1 FW_v1"));
        QCOMPARE(request.headers.value("authorization"), ExpectedAuthorization);
    }
    QCOMPARE(notices_, 1);
    QCOMPARE(noticeHeadline_, QStringLiteral("Доступна новая версия прибора"));
    QCOMPARE(gateDuringNotice, 0);
    QCOMPARE(secondCheck, QString());
    QVERIFY(gate.isOpen());

    const QString package = QDir::toNativeSeparators(fetchwright() + QStringLiteral("Firmware/ZI624Z_install.bsk"));
    // The updater's arguments, one per line: "-auto", the package's native path, and the device
    // number from the row.
    QCOMPARE(QString::fromLocal8Bit(testfiles::readBytes(updaterLog())).split(QLatin1Char('\n'), Qt::SkipEmptyParts),
             (QStringList{QStringLiteral("-auto"), package, deviceNumber}));
    // The updater received the install package byte for byte. It is removed after the run, leaving
    // only the settings file.
    QCOMPARE(testfiles::readBytes(updaterLog() + QStringLiteral(".package")), install);
    QCOMPARE(filesBelow(fetchwright()), QStringList{"Fetchwright.ini"});
    QByteArray expectedIni = ini;
    expectedIni.replace("language=en", "language=ru");
    QCOMPARE(testfiles::readBytes(fetchwright() + QStringLiteral("Fetchwright.ini")), expectedIni);
    QCOMPARE(prompter_->get().messages.size(), 0);
}

void TestUpdateChecks::firmwareCancelWithNoInfo()
{
    LinkedEmulator emulator;
    QVERIFY(emulator.started());
    QList<bool> checkBox;
    // Position 0 is selected. The second hook records each state the settings dialog's box is set
    // to; declining with "do not remind" sets it once, to false.
    part_->SetSettingsDialogHooks({[] { return 0; }, [&checkBox](bool ticked) { checkBox.append(ticked); }});
    LocalHttpServer server;
    const QString infoAddress = serveFirmware(server, packagebytes::package(packagebytes::emulatorEntries(0x01020305)));
    tickNoInfo_ = true;
    // Declined with the box ticked: the install address comes back, UpdateFirmware becomes 0, and
    // neither the package nor the updater is touched.
    QCOMPARE(part_->CheckFirmwareUpdate(infoAddress), server.url("/fw/ZI624Z_install.bsk"));
    QCOMPARE(SettingsStore().readInteger(QStringLiteral("UpdateFirmware"), 1), 0);
    QCOMPARE(checkBox, QList<bool>{false});
    QVERIFY(!server.requestedPaths().contains("/fw/ZI624Z_install.bsk"));
    QVERIFY(!QFile::exists(updaterLog()));
    QCOMPARE(filesBelow(fetchwright()).join(QStringLiteral(", ")), QString());
}

void TestUpdateChecks::firmwareInstallPackageRefused_data()
{
    QTest::addColumn<Response>("install");
    const QByteArray update = packagebytes::package(packagebytes::emulatorEntries(0x01020305));
    QByteArray badCrc = update;
    // Flips one bit of byte 20, inside the package, so the reader refuses it.
    badCrc[20] = char(badCrc[20] ^ 1);
    QTest::newRow("wrong CRC") << LocalHttpServer::text(badCrc);
    QTest::newRow("the device's own firmware")
        << LocalHttpServer::text(packagebytes::package(packagebytes::emulatorEntries(0x01020304)));
    QTest::newRow("dropped") << dropped(update, 100);
    QTest::newRow("ended early") << endedEarly(update + QByteArray(100, 'p'), update.size());
    QTest::newRow("404") << LocalHttpServer::text("gone", 404);
    // One byte over 64 MiB.
    QTest::newRow("above 64 MiB") << LocalHttpServer::text(QByteArray(64 * 1024 * 1024 + 1, 'p'));
    // A hundred bytes a second: data keeps coming, but below the slowest rate.
    QTest::newRow("slower than the slowest rate") << LocalHttpServer::trickle(update, 20, 200);
}

void TestUpdateChecks::firmwareInstallPackageRefused()
{
    QFETCH(Response, install);
    LinkedEmulator emulator;
    QVERIFY(emulator.started());
    LocalHttpServer server;
    const QString infoAddress = serveFirmware(server, {});
    // Replaces the empty install package with the row's response. The trickle row sends 20 bytes
    // every 200 ms, 100 bytes a second, under the 1024 per second floor set in init.
    server.route("/fw/ZI624Z_install.bsk", install);
    // The download the user asked for runs under the waiting window, with "Загрузка" in the
    // status text; both go when it has ended.
    const TWaiting waiting;
    const RecordedLinkHooks hooks;
    bool waitingShown = false;
    QString statusDuringDownload;
    // Records whether the waiting window was up and what the status said while the install package
    // was being requested.
    server.onRequest([&](const LocalHttpServer::Request &request) {
        if (request.path != "/fw/ZI624Z_install.bsk")
            return;
        waitingShown = waiting.isVisible();
        statusDuringDownload = hooks.window.current;
    });
    answerUpdate_ = true;
    part_->CheckFirmwareUpdate(infoAddress);
    QCOMPARE(server.requestedPaths().last(), QByteArray("/fw/ZI624Z_install.bsk"));
    QVERIFY(waitingShown);
    QVERIFY(!waiting.isVisible());
    QCOMPARE(statusDuringDownload, QStringLiteral("Загрузка"));
    // Once the download ends, the waiting window is gone and the status text is cleared.
    QCOMPARE(hooks.window.current, QString());
    QVERIFY(!QFile::exists(updaterLog()));
    QCOMPARE(prompter_->get().messages.size(), 1);
    // Each refusal shows "Файл не найден" and leaves no file and no updater run.
    QCOMPARE(prompter_->get().messages.first().text, QStringLiteral("Файл не найден"));
    QCOMPARE(filesBelow(fetchwright()).join(QStringLiteral(", ")), QString());
}

// Something of the package's name that is not a package is refused, whatever its deletion
// does: a folder stays (it cannot be deleted as a file) and a named pipe is not waited on;
// neither reaches the updater.
void TestUpdateChecks::firmwareRefusedPackageThatStaysIsNotHandedOn_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("folder") << "folder";
    QTest::newRow("named pipe") << "pipe";
}

void TestUpdateChecks::firmwareRefusedPackageThatStaysIsNotHandedOn()
{
    QFETCH(QString, kind);
    LinkedEmulator emulator;
    QVERIFY(emulator.started());
    LocalHttpServer server;
    const QString infoAddress = serveFirmware(server, packagebytes::package(packagebytes::emulatorEntries(0x01020305)));
    const QString package = fetchwright() + QStringLiteral("Firmware/ZI624Z_install.bsk");
    // A folder with something inside it, or a named pipe, occupies the package's path before the
    // check.
    if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(package + QStringLiteral("/inside")));
    } else {
        testfiles::makePipe(package);
    }
    answerUpdate_ = true;
    part_->CheckFirmwareUpdate(infoAddress);
    QCOMPARE(notices_, 1);
    QVERIFY(!QFile::exists(updaterLog()));
    QCOMPARE(prompter_->get().messages.size(), 1);
    QCOMPARE(prompter_->get().messages.first().text, QStringLiteral("Файл не найден"));
    // The folder stays where it was.
    if (kind == QLatin1String("folder"))
        QVERIFY(QFileInfo(package).isDir());
}

void TestUpdateChecks::firmwareUpdaterMissing()
{
    QTemporaryDir empty;
    // An empty folder, so the updater is not found there.
    part_->SetProgramFolder(empty.path());
    LinkedEmulator emulator;
    QVERIFY(emulator.started());
    LocalHttpServer server;
    const QString infoAddress = serveFirmware(server, packagebytes::package(packagebytes::emulatorEntries(0x01020305)));
    answerUpdate_ = true;
    part_->CheckFirmwareUpdate(infoAddress);
    QCOMPARE(prompter_->get().messages.size(), 1);
    // Where the updater was looked for: the program's folder and the file name.
    const QString message = prompter_->get().messages.first().text;
    // The message names the folder looked in and the updater's name in guillemets.
    QVERIFY2(message.startsWith(QStringLiteral("Fetchwright not found!")), qPrintable(message));
    QVERIFY2(message.contains(QDir::toNativeSeparators(empty.path())), qPrintable(message));
    QVERIFY2(message.contains(QStringLiteral("\u00ABFetchwright\u00BB")), qPrintable(message));
    QVERIFY(!QFile::exists(updaterLog()));
    // The language was written all the same; the package went as after a run.
    QCOMPARE(filesBelow(fetchwright()), QStringList{"Fetchwright.ini"});
}

void TestUpdateChecks::firmwareWithoutDevice()
{
    // A port that does not exist, with number -1: the check returns empty without a single
    // request.
    onDevice([&] { LinkSelectPort(folder_->filePath(QStringLiteral("no-such-port")), -1); });
    LocalHttpServer server;
    const QString infoAddress = serveFirmware(server, packagebytes::package(packagebytes::emulatorEntries(0x01020305)));
    QCOMPARE(part_->CheckFirmwareUpdate(infoAddress), QString());
    QCOMPARE(server.requests().size(), 0);

    // With the flag cleared, even a working device is neither asked nor is the server.
    UpdateFirmwareFlag = false;
    LinkedEmulator emulator;
    QVERIFY(emulator.started());
    QCOMPARE(part_->CheckFirmwareUpdate(infoAddress), QString());
    QCOMPARE(server.requests().size(), 0);
    QCOMPARE(emulator.requests().size(), 0);
}

void TestUpdateChecks::firmwareHostileNames_data()
{
    QTest::addColumn<QByteArray>("testPath");
    QTest::addColumn<QByteArray>("installPath");
    QTest::addColumn<QByteArray>("notesPath");
    // Refused names: a test package named like the updater's settings, a test package "..", notes
    // sharing the install package's file name, and notes ending in a slash.
    QTest::newRow("test package Fetchwright.ini") << QByteArray("/fw/Fetchwright.ini") << QByteArray("/fw/i.bsk")
                                                  << QByteArray("/fw/n.txt");
    QTest::newRow("test package ..") << QByteArray("/fw/..") << QByteArray("/fw/i.bsk") << QByteArray("/fw/n.txt");
    QTest::newRow("notes named like the install") << QByteArray("/fw/t.bsk") << QByteArray("/fw/i.bsk")
                                                  << QByteArray("/notes/i.bsk");
    QTest::newRow("notes with a slash at the end") << QByteArray("/fw/t.bsk") << QByteArray("/fw/i.bsk")
                                                   << QByteArray("/fw/n/");
}

void TestUpdateChecks::firmwareHostileNames()
{
    QFETCH(QByteArray, testPath);
    QFETCH(QByteArray, installPath);
    QFETCH(QByteArray, notesPath);
    RecordingStatusWindow status;
    LinkedEmulator emulator;
    QVERIFY(emulator.started());
    LocalHttpServer server;
    const QByteArray base = server.url("").toLatin1();
    server.route("/fw/info.txt", LocalHttpServer::text("[ru]\r\n" + base + testPath + "\r\n" + base + installPath + "\r\n"
                                                       + base + notesPath + "\r\n"));
    const QByteArray update = packagebytes::package(packagebytes::emulatorEntries(0x01020305));
    // Every path serves a valid update, so the only thing to refuse is the name.
    for (const QByteArray &path : {testPath, installPath, notesPath})
        server.route(path, LocalHttpServer::text(update));
    const QByteArray ini = "[Common]\r\nLanguage=ru\r\n";
    testfiles::writeBytes(fetchwright() + QStringLiteral("Fetchwright.ini"), ini);
    answerUpdate_ = true;
    // The device read hands the link its hooks back; the status text is watched from there on.
    LinkSetHooks(&status, nullptr, nullptr);
    // Clears the hooks however the test ends.
    const auto hooksGo = qScopeGuard([] { LinkSetHooks(nullptr, nullptr, nullptr); });
    QCOMPARE(part_->CheckFirmwareUpdate(server.url("/fw/info.txt")), QString());
    QCOMPARE(notices_, 0);
    // The notes are never asked for, and the settings file stays byte for byte.
    QVERIFY(!server.requestedPaths().contains(notesPath));
    QVERIFY(!QFile::exists(updaterLog()));
    QCOMPARE(filesBelow(fetchwright()), QStringList{"Fetchwright.ini"});
    QCOMPARE(testfiles::readBytes(fetchwright() + QStringLiteral("Fetchwright.ini")), ini);
    // The check ends saying why.
    QVERIFY2(status.current.startsWith(QStringLiteral("Обновление не загружено")), qPrintable(status.current));
}

// A common layout: the test and the install package share a name in two folders. The test
// package is gone before the install package comes, so the install package reaches the updater.
void TestUpdateChecks::firmwareTestAndInstallShareAName()
{
    LinkedEmulator emulator;
    QVERIFY(emulator.started());
    LocalHttpServer server;
    const QByteArray base = server.url("").toLatin1();
    // The test and install packages are both named ZI624Z.bsk, in different folders.
    server.route("/fw/info.txt", LocalHttpServer::text("[ru]\r\n" + base + "/test/ZI624Z.bsk\r\n" + base
                                                       + "/full/ZI624Z.bsk\r\n" + base + "/notes/ZI624Z.txt\r\n"));
    server.route("/test/ZI624Z.bsk", LocalHttpServer::text(packagebytes::package(packagebytes::emulatorEntries(0x01020305))));
    const QByteArray install = packagebytes::package(packagebytes::emulatorEntries(0x01020305), "install");
    server.route("/full/ZI624Z.bsk", LocalHttpServer::text(install));
    server.route("/notes/ZI624Z.txt", LocalHttpServer::text(NotesEn));
    answerUpdate_ = true;
    QCOMPARE(part_->CheckFirmwareUpdate(server.url("/fw/info.txt")), server.url("/full/ZI624Z.bsk"));
    // The notes come before the install package, and the test package has gone by then.
    QCOMPARE(server.requestedPaths(),
             (QList<QByteArray>{"/fw/info.txt", "/test/ZI624Z.bsk", "/notes/ZI624Z.txt", "/full/ZI624Z.bsk"}));
    // The updater receives the install package, not the test one.
    QCOMPARE(testfiles::readBytes(updaterLog() + QStringLiteral(".package")), install);
    QCOMPARE(filesBelow(fetchwright()), QStringList{"Fetchwright.ini"});
    QCOMPARE(prompter_->get().messages.size(), 0);
}

// A firmware check the user started (a device picked in the settings) says why it failed; the
// same failure at start-up stays quiet. Requests nobody asked for end at their whole limit even
// while data keeps coming.
void TestUpdateChecks::firmwareCheckFailures_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<Response>("response");
    QTest::addColumn<QString>("why");
    // 1000 bytes at one byte every 100 ms, far past the 1500 ms time-outs.
    const Response trickling = LocalHttpServer::trickle(QByteArray(1000, 'p'), 1, 100);
    QTest::newRow("info never answers") << QByteArray("/fw/info.txt") << LocalHttpServer::silent()
                                        << QStringLiteral("не ответил вовремя");
    QTest::newRow("info trickles") << QByteArray("/fw/info.txt") << trickling << QStringLiteral("не ответил вовремя");
    QTest::newRow("info 404") << QByteArray("/fw/info.txt") << LocalHttpServer::text("gone", 404)
                              << QStringLiteral("ответил ошибкой");
    // "test" stands for both test packages, which get the same response.
    QTest::newRow("test packages trickle") << QByteArray("test") << trickling << QStringLiteral("не ответил вовремя");
    const QByteArray update = packagebytes::package(packagebytes::emulatorEntries(0x01020305));
    QTest::newRow("test packages end early") << QByteArray("test") << endedEarly(update + QByteArray(100, 'p'), update.size())
                                             << QStringLiteral("нет связи");
    QTest::newRow("notes never answer") << QByteArray("/fw/ZI624Z_notes.txt") << LocalHttpServer::silent()
                                        << QStringLiteral("не ответил вовремя");
}

void TestUpdateChecks::firmwareCheckFailures()
{
    QFETCH(QByteArray, path);
    QFETCH(Response, response);
    QFETCH(QString, why);
    LinkedEmulator emulator;
    QVERIFY(emulator.started());
    part_->Http().setTimeouts(1500ms, 1500ms);
    // The same failure runs twice, first as a start-up check and then as one the user started,
    // each with a new prompter and server.
    for (const UpdatePart::CheckStart start : {UpdatePart::CheckStart::Startup, UpdatePart::CheckStart::User}) {
        prompter_.emplace();
        LocalHttpServer server;
        const QString infoAddress = serveFirmware(server, packagebytes::package(packagebytes::emulatorEntries(0x01020305)));
        if (path == "test") {
            server.route("/fw/current_test.bsk", response);
            server.route("/fw/ZI624Z_test.bsk", response);
        } else {
            server.route(path, response);
        }
        QCOMPARE(part_->CheckFirmwareUpdate(infoAddress, start), QString());
        QCOMPARE(notices_, 0);
        QVERIFY(!part_->Busy());
        QVERIFY(!QFile::exists(updaterLog()));
        const QList<prompt::Message> messages = prompter_->get().messages;
        // At start-up nothing is said. When the user started the check, one message must contain
        // the row's reason.
        if (start == UpdatePart::CheckStart::Startup) {
            QCOMPARE(messages.size(), 0);
        } else {
            QCOMPARE(messages.size(), 1);
            QVERIFY2(messages.first().text.contains(why), qPrintable(messages.first().text));
        }
        // Both test packages trickle in the "test" rows, so two trickles must be abandoned there
        // and one elsewhere.
        if (response.ending == Response::Ending::Trickle)
            QTRY_COMPARE(server.abandonedTrickles(), path == "test" ? 2 : 1);
    }
}

void TestUpdateChecks::updateFirmwareClick()
{
    SettingsStore settings;
    settings.writeString(QStringLiteral("LocalInterfaceName"), QStringLiteral("en"));
    QVERIFY(settings.flush());
    // The updater starts with an empty log, unlike the three argument lines of an automatic run.
    // The settings file is written with Language=en.
    part_->updateFirmware();
    QVERIFY(QFile::exists(updaterLog()));
    QCOMPARE(testfiles::readBytes(updaterLog()), QByteArray());
    QCOMPARE(testfiles::readBytes(fetchwright() + QStringLiteral("Fetchwright.ini")), QByteArray("[Common]\r\nLanguage=en\r\n"));
}

void TestUpdateChecks::mainWindowButtonStartsTheUpdater()
{
    QTemporaryDir documents;
    TMainForm window(nullptr, documents.path());
    QVERIFY(!window.StartupAborted());
    auto *button = window.findChild<QAbstractButton *>(QStringLiteral("UpdateFirmware"));
    QVERIFY(button);
    button->click();
    QVERIFY(QFile::exists(updaterLog()));
    QCOMPARE(testfiles::readBytes(updaterLog()), QByteArray());
    // The main window puts the Fetchwright folder under its documents path, and init left the
    // language empty.
    QCOMPARE(testfiles::readBytes(documents.filePath(QStringLiteral("NORVAK/Fetchwright/Fetchwright.ini"))),
             QByteArray("[Common]\r\nLanguage=\r\n"));
}

QTEST_MAIN(TestUpdateChecks)
#include "tst_update_checks.moc"

