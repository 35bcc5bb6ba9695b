// The real program, several times at once: the instance lock, the hand-over of "-a" file names
// to the running instance, and the starts that become instances themselves. Each process logs
// what the shell does (QT_LOGGING_RULES), which is all a test can see of another process.
#include "documents/TdrBytes.h"
#include "shell/HandOverChannel.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <QHash>
#include <QLocalSocket>
#include <QSet>

#include <memory>
#include <vector>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr int StartMilliseconds = 30000;   // a sanitizer build starts slowly
// A hand-over's whole run, and the instance's answer to it, on a loaded machine: a bound
// against a hang, not a measure of speed.
constexpr int HandOverMilliseconds = 30000;

// One run of the program, its log collected as it comes.
class Run
{
public:
    explicit Run(const QStringList &arguments, const QString &folder = QDir::currentPath(),
                 const QHash<QString, QString> &variables = {})
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("halvo.shell.info=true"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        for (auto variable = variables.constBegin(); variable != variables.constEnd(); ++variable)
            environment.insert(variable.key(), variable.value());
        process_.setProcessEnvironment(environment);
        process_.setWorkingDirectory(folder);
        process_.start(qEnvironmentVariable("HALVO_BIN") + QStringLiteral("/halvoscope"), arguments);
    }
    ~Run()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }

    // Waits until the log holds the line; false when it does not come in time.
    bool waitFor(const QString &line, int milliseconds = StartMilliseconds)
    {
        QElapsedTimer clock;
        clock.start();
        while (!lines().contains(line)) {
            if (clock.elapsed() > milliseconds || process_.state() == QProcess::NotRunning)
                return lines().contains(line);
            process_.waitForReadyRead(100);
        }
        return true;
    }

    // All the process wrote on stderr so far.
    QString errors()
    {
        log_ += QString::fromLocal8Bit(process_.readAllStandardError());
        return log_;
    }

    QStringList lines()
    {
        errors();
        QStringList shell;
        const QString prefix = QStringLiteral("halvo.shell: ");
        for (const QString &line : log_.split(QLatin1Char('\n')))
            if (line.startsWith(prefix))
                shell << line.mid(prefix.size());
        return shell;
    }
    QStringList openedFiles()
    {
        QStringList files;
        for (const QString &line : lines())
            if (line.startsWith(QLatin1String("open: ")))
                files << line.mid(6);
        return files;
    }

    QProcess &process() { return process_; }
    void kill()
    {
        process_.kill();
        process_.waitForFinished(5000);
    }

private:
    QProcess process_;
    QString log_;
};

const QString Started = QStringLiteral("first showing done");

QString runtimeFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
}

QString lockPath() { return runtimeFolder() + QStringLiteral("/Halvoscope.lock"); }
QString channelPath() { return runtimeFolder() + u'/' + QLatin1String(HandOverChannelName); }

// A stand-in for the running instance, of the test's own making: it holds the instance lock and
// takes the message a hand-over start serves, and it ends, answers or goes when the test says.
class StandInInstance
{
public:
    StandInInstance()
    {
        const QByteArray path = QFile::encodeName(lockPath());
        lock_ = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (lock_ >= 0 && ::flock(lock_, LOCK_EX | LOCK_NB) != 0)
            end();
    }
    ~StandInInstance() { end(); }
    StandInInstance(const StandInInstance &) = delete;
    StandInInstance &operator=(const StandInInstance &) = delete;

    bool holdsTheLock() const { return lock_ >= 0; }
    // Connects once the start serves and reads its message up to the NUL; empty when none came.
    QByteArray takeMessage()
    {
        const QString channel = channelPath();
        QElapsedTimer clock;
        clock.start();
        while (!QFileInfo::exists(channel) && clock.elapsed() < StartMilliseconds)
            QThread::msleep(20);
        reader_.connectToServer(channel);
        if (!reader_.waitForConnected(HandOverMilliseconds))
            return {};
        QByteArray message;
        while (!message.contains('\0') && reader_.waitForReadyRead(HandOverMilliseconds))
            message += reader_.readAll();
        return message.contains('\0') ? message : QByteArray();
    }
    // The instance ends: its lock goes.
    void end()
    {
        if (lock_ >= 0)
            ::close(lock_);
        lock_ = -1;
    }
    // The answer that the names are taken.
    bool answer()
    {
        reader_.write(&HandOverAcknowledgement, 1);
        return reader_.waitForBytesWritten(HandOverMilliseconds);
    }
    void leaveUnanswered() { reader_.abort(); }

private:
    int lock_ = -1;
    QLocalSocket reader_;
};
} // namespace

class SingleInstanceTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void handsTwoFilesToTheRunningInstance();
    void handOverAloneRepaintsAndOpensNothing();
    void nameWithBlanksArrivesWhole();
    void handOverWithoutInstanceStartsAsTheInstance();
    void plainSecondStartRunsAsSecondInstance();
    void staleSocketIsTolerated();
    void instanceEndingDuringTheWaitLetsTheStartTakeOver();
    void lockFileIsPrivateKeptAndNotInherited();
    void twentyStartsAtOnceOpenTwentyFiles();
    void senderNotAnsweredNamesItsFiles();
    void unusableRuntimeFolderFallsBackToAPrivateOne();
    void pipesAsSettingsFilesHoldNoStart();

private:
    QTemporaryDir files_;
    QString file(const QString &name) const { return files_.filePath(name); }
};

void SingleInstanceTest::initTestCase()
{
    QVERIFY(QFileInfo(qEnvironmentVariable("HALVO_BIN") + QStringLiteral("/halvoscope")).isExecutable());
    for (const QString name : {"one.tdr", "two.tdr", "my  file.tdr", "alone.tdr"})
        testfiles::writeBytes(file(name), tdrbytes::file(tdrbytes::header(), 1001, tdrbytes::trace(1001)));
}

void SingleInstanceTest::handsTwoFilesToTheRunningInstance()
{
    Run instance({});
    QVERIFY(instance.waitFor(Started));

    Run handOver({QStringLiteral("-a"), QStringLiteral("one.tdr"), file("two.tdr")}, files_.path());
    QVERIFY(handOver.process().waitForFinished(HandOverMilliseconds));
    QCOMPARE(handOver.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(handOver.process().exitCode(), 1);
    QVERIFY(!handOver.lines().contains(Started));

    QVERIFY(instance.waitFor(QStringLiteral("repainted"), HandOverMilliseconds));
    QCOMPARE(instance.openedFiles(), (QStringList{file("one.tdr"), file("two.tdr")}));
    QVERIFY(instance.lines().contains(QStringLiteral("hand-over: 2 names")));
}

void SingleInstanceTest::handOverAloneRepaintsAndOpensNothing()
{
    Run instance({});
    QVERIFY(instance.waitFor(Started));
    Run handOver({QStringLiteral("-a")});
    QVERIFY(handOver.process().waitForFinished(HandOverMilliseconds));
    QCOMPARE(handOver.process().exitCode(), 1);
    QVERIFY(instance.waitFor(QStringLiteral("repainted"), HandOverMilliseconds));
    QVERIFY(instance.lines().contains(QStringLiteral("hand-over: 0 names")));
    QVERIFY(instance.openedFiles().isEmpty());
}

void SingleInstanceTest::nameWithBlanksArrivesWhole()
{
    Run instance({});
    QVERIFY(instance.waitFor(Started));
    Run handOver({QStringLiteral("-a"), file("my  file.tdr"), file("missing.tdr"), file("one.tdr")});
    QVERIFY(handOver.process().waitForFinished(HandOverMilliseconds));
    QVERIFY(instance.waitFor(QStringLiteral("repainted"), HandOverMilliseconds));
    QCOMPARE(instance.openedFiles(), (QStringList{file("my  file.tdr"), file("one.tdr")}));
}

void SingleInstanceTest::handOverWithoutInstanceStartsAsTheInstance()
{
    Run start({QStringLiteral("-a"), QStringLiteral("alone.tdr")}, files_.path());
    QVERIFY(start.waitFor(Started));
    QCOMPARE(start.openedFiles(), QStringList{file("alone.tdr")});   // "-a" itself is no file
    QCOMPARE(start.process().state(), QProcess::Running);
}

void SingleInstanceTest::plainSecondStartRunsAsSecondInstance()
{
    Run first({});
    QVERIFY(first.waitFor(Started));
    Run second({file("one.tdr")});
    QVERIFY(second.waitFor(Started));
    QCOMPARE(second.openedFiles(), QStringList{file("one.tdr")});
    QCOMPARE(first.process().state(), QProcess::Running);
    QCOMPARE(second.process().state(), QProcess::Running);
}

void SingleInstanceTest::staleSocketIsTolerated()
{
    // A socket file whose server has gone, as a killed hand-over start leaves it.
    testfiles::makeSocket(channelPath());
    QVERIFY(QFileInfo::exists(channelPath()));

    Run instance({});
    QVERIFY(instance.waitFor(Started));
    QTest::qWait(1500);   // the instance meets the stale socket on its ticks
    QCOMPARE(instance.process().state(), QProcess::Running);
    Run handOver({QStringLiteral("-a"), file("one.tdr")});
    QVERIFY(handOver.process().waitForFinished(HandOverMilliseconds));
    QCOMPARE(handOver.process().exitCode(), 1);
    QVERIFY(instance.waitFor(QStringLiteral("repainted"), HandOverMilliseconds));
    QCOMPARE(instance.openedFiles(), QStringList{file("one.tdr")});
}

void SingleInstanceTest::instanceEndingDuringTheWaitLetsTheStartTakeOver()
{
    // The instance takes the message and ends. Its lock goes before its answer, so the start's
    // wait for the lock finds the place free however late a busy machine lets that wait begin
    // (it lasts two seconds from the answer).
    StandInInstance instance;
    QVERIFY(instance.holdsTheLock());
    Run handOver({QStringLiteral("-a"), file("two.tdr")});
    const QByteArray message = instance.takeMessage();
    QVERIFY(message.contains(QFile::encodeName(file("two.tdr"))));
    instance.end();
    QVERIFY(instance.answer());
    QVERIFY(handOver.waitFor(Started));
    QCOMPARE(handOver.openedFiles(), QStringList{file("two.tdr")});
    QCOMPARE(handOver.process().state(), QProcess::Running);
}

void SingleInstanceTest::lockFileIsPrivateKeptAndNotInherited()
{
    Run instance({});
    QVERIFY(instance.waitFor(Started));
    QCOMPARE(QFileInfo(lockPath()).permissions() & 0x0077, QFileDevice::Permissions());

    // The descriptor that holds the lock is closed on exec, so programs started from here
    // (the updater, the installer) never inherit the lock.
    const QString process = QStringLiteral("/proc/%1/").arg(instance.process().processId());
    bool found = false;
    for (const QFileInfo &descriptor : QDir(process + QStringLiteral("fd")).entryInfoList(QDir::System | QDir::Files)) {
        if (descriptor.symLinkTarget() != QFileInfo(lockPath()).canonicalFilePath())
            continue;
        found = true;
        QFile info(process + QStringLiteral("fdinfo/") + descriptor.fileName());
        QVERIFY(info.open(QIODevice::ReadOnly));
        QByteArray flags;   // "flags:\t02100002", octal
        for (const QByteArray &line : info.readAll().split('\n'))
            if (line.startsWith("flags:"))
                flags = line;
        bool ok = false;
        const int value = flags.mid(6).trimmed().toInt(&ok, 8);
        QVERIFY2(ok, flags.constData());
        QVERIFY2(value & 02000000, flags.constData());
    }
    QVERIFY(found);

    instance.kill();
    QVERIFY(QFileInfo::exists(lockPath()));
}

void SingleInstanceTest::twentyStartsAtOnceOpenTwentyFiles()
{
    Run instance({});
    QVERIFY(instance.waitFor(Started));
    QStringList names;
    for (int i = 0; i < 20; ++i) {
        names << file(QStringLiteral("together-%1.tdr").arg(i));
        testfiles::writeBytes(names.last(), tdrbytes::file(tdrbytes::header(), 1001, tdrbytes::trace(1001)));
    }
    std::vector<std::unique_ptr<Run>> starts;
    for (const QString &name : names)
        starts.push_back(std::make_unique<Run>(QStringList{QStringLiteral("-a"), name}));
    for (const std::unique_ptr<Run> &start : starts) {
        QVERIFY(start->process().waitForFinished(120000));
        QCOMPARE(start->process().exitCode(), 1);
        QVERIFY2(!start->errors().contains(QStringLiteral("did not acknowledge")), qPrintable(start->errors()));
    }
    const auto opened = [&instance] {
        const QStringList files = instance.openedFiles();
        return QSet<QString>(files.cbegin(), files.cend());
    };
    QTRY_COMPARE_WITH_TIMEOUT(opened().size(), 20, 30000);
    QCOMPARE(opened(), QSet<QString>(names.cbegin(), names.cend()));
}

void SingleInstanceTest::senderNotAnsweredNamesItsFiles()
{
    // The instance reads the message and goes on without an answer.
    StandInInstance instance;
    QVERIFY(instance.holdsTheLock());
    Run handOver({QStringLiteral("-a"), file("one.tdr"), file("my  file.tdr")});
    QVERIFY(!instance.takeMessage().isEmpty());
    instance.leaveUnanswered();

    QVERIFY(handOver.process().waitForFinished(20000));
    QCOMPARE(handOver.process().exitCode(), 1);   // as for every start turned away
    const QString errors = handOver.errors();
    QVERIFY2(errors.contains(QStringLiteral("did not acknowledge")), qPrintable(errors));
    QVERIFY2(errors.contains(QStringLiteral("  ") + file("one.tdr") + QLatin1Char('\n')), qPrintable(errors));
    QVERIFY2(errors.contains(QStringLiteral("  ") + file("my  file.tdr") + QLatin1Char('\n')), qPrintable(errors));
}

void SingleInstanceTest::unusableRuntimeFolderFallsBackToAPrivateOne()
{
    // The runtime folder is a file, and the temporary folder is one the test watches: the lock
    // and the socket go to a folder of the user's own under the cache folder, never to the
    // temporary folder, and the hand-over works there.
    QTemporaryDir scratch;
    const QString notAFolder = scratch.filePath(QStringLiteral("run"));
    testfiles::writeBytes(notAFolder, "x");
    const QString temporary = scratch.filePath(QStringLiteral("tmp"));
    QVERIFY(QDir().mkpath(temporary));
    const QHash<QString, QString> variables{{QStringLiteral("XDG_RUNTIME_DIR"), notAFolder},
                                            {QStringLiteral("TMPDIR"), temporary}};
    Run instance({}, QDir::currentPath(), variables);
    QVERIFY(instance.waitFor(Started));

    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
                           + QStringLiteral("/halvoscope-runtime");
    QVERIFY(QFileInfo::exists(folder + QStringLiteral("/Halvoscope.lock")));
    struct stat info {};
    QCOMPARE(::stat(QFile::encodeName(folder).constData(), &info), 0);
    QCOMPARE(info.st_mode & 0777, 0700u);
    QCOMPARE(QDir(temporary).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).filter(QStringLiteral("Halvoscope")),
             QStringList());

    Run handOver({QStringLiteral("-a"), file("alone.tdr")}, QDir::currentPath(), variables);
    QVERIFY(handOver.process().waitForFinished(20000));
    QCOMPARE(handOver.process().exitCode(), 1);
    QVERIFY(instance.waitFor(QStringLiteral("repainted"), HandOverMilliseconds));
    QCOMPARE(instance.openedFiles(), QStringList{file("alone.tdr")});
}

void SingleInstanceTest::pipesAsSettingsFilesHoldNoStart()
{
    // Named pipes as the settings file and as "setting.ini", in a home of the test's own: a
    // start that opened one would wait for ever before its window, holding the instance lock,
    // and every start from a file manager would wait and be turned away.
    QTemporaryDir home;
    const QString settingsFile = home.filePath(QStringLiteral(".config/Norvak/RQ62C/Halvoscope.conf"));
    const QString settingIni = home.filePath(QStringLiteral("Documents/NORVAK/Halvoscope/setting.ini"));
    testfiles::makePipe(settingsFile);
    testfiles::makePipe(settingIni);
    const QHash<QString, QString> variables{
        {QStringLiteral("HOME"), home.path()},
        {QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral(".config"))},
        {QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("halvo.shell.info=true\nhalvo.platform.warning=true")}};
    Run instance({}, QDir::currentPath(), variables);
    QVERIFY2(instance.waitFor(Started), qPrintable(instance.errors()));
    // The program says why it used its defaults.
    QVERIFY2(instance.errors().contains(QDir::toNativeSeparators(settingsFile)), qPrintable(instance.errors()));
    QVERIFY2(instance.errors().contains(QDir::toNativeSeparators(settingIni)), qPrintable(instance.errors()));

    // The instance takes a hand-over at once. The file opens once the user has answered the
    // message about "setting.ini", which is up meanwhile: never on top of it.
    Run handOver({QStringLiteral("-a"), file("alone.tdr")}, QDir::currentPath(), variables);
    QVERIFY(handOver.process().waitForFinished(HandOverMilliseconds));
    QCOMPARE(handOver.process().exitCode(), 1);
    QVERIFY2(!handOver.errors().contains(QStringLiteral("did not acknowledge")), qPrintable(handOver.errors()));
    QVERIFY(instance.waitFor(QStringLiteral("hand-over: 1 names"), HandOverMilliseconds));
    QVERIFY(instance.openedFiles().isEmpty());
    QVERIFY(testfiles::isPipe(settingsFile));
    QVERIFY(testfiles::isPipe(settingIni));
}

QTEST_GUILESS_MAIN(SingleInstanceTest)
#include "tst_single_instance.moc"
