// The real program, several times at once: the instance lock, the hand-over of "-a" file names
// to the running instance, and the starts that become instances themselves. Each process logs
// what the shell does (QT_LOGGING_RULES), which is all a test can see of another process.
#include "documents/TdrBytes.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {
constexpr int StartMilliseconds = 30000;   // a sanitizer build starts slowly

// One run of the program, its log collected as it comes.
class Run
{
public:
    explicit Run(const QStringList &arguments, const QString &folder = QDir::currentPath())
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("halvo.shell.info=true"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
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

    QStringList lines()
    {
        log_ += QString::fromLocal8Bit(process_.readAllStandardError());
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

    QElapsedTimer clock;
    clock.start();
    Run handOver({QStringLiteral("-a"), QStringLiteral("one.tdr"), file("two.tdr")}, files_.path());
    QVERIFY(handOver.process().waitForFinished(8000));
    QVERIFY2(clock.elapsed() < 8000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(handOver.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(handOver.process().exitCode(), 1);
    QVERIFY(!handOver.lines().contains(Started));

    QVERIFY(instance.waitFor(QStringLiteral("repainted"), 5000));
    QCOMPARE(instance.openedFiles(), (QStringList{file("one.tdr"), file("two.tdr")}));
    QVERIFY(instance.lines().contains(QStringLiteral("hand-over: 2 names")));
}

void SingleInstanceTest::handOverAloneRepaintsAndOpensNothing()
{
    Run instance({});
    QVERIFY(instance.waitFor(Started));
    Run handOver({QStringLiteral("-a")});
    QVERIFY(handOver.process().waitForFinished(8000));
    QCOMPARE(handOver.process().exitCode(), 1);
    QVERIFY(instance.waitFor(QStringLiteral("repainted"), 5000));
    QVERIFY(instance.lines().contains(QStringLiteral("hand-over: 0 names")));
    QVERIFY(instance.openedFiles().isEmpty());
}

void SingleInstanceTest::nameWithBlanksArrivesWhole()
{
    Run instance({});
    QVERIFY(instance.waitFor(Started));
    Run handOver({QStringLiteral("-a"), file("my  file.tdr"), file("missing.tdr"), file("one.tdr")});
    QVERIFY(handOver.process().waitForFinished(8000));
    QVERIFY(instance.waitFor(QStringLiteral("repainted"), 5000));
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
    const QByteArray path = QFile::encodeName(runtimeFolder() + QStringLiteral("/Halvoscope_pipe"));
    const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
    QVERIFY(socket >= 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    qstrncpy(address.sun_path, path.constData(), sizeof address.sun_path);
    QCOMPARE(::bind(socket, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    ::close(socket);
    QVERIFY(QFileInfo::exists(QFile::decodeName(path)));

    Run instance({});
    QVERIFY(instance.waitFor(Started));
    QTest::qWait(1500);   // the instance meets the stale socket on its ticks
    QCOMPARE(instance.process().state(), QProcess::Running);
    Run handOver({QStringLiteral("-a"), file("one.tdr")});
    QVERIFY(handOver.process().waitForFinished(8000));
    QCOMPARE(handOver.process().exitCode(), 1);
    QVERIFY(instance.waitFor(QStringLiteral("repainted"), 5000));
    QCOMPARE(instance.openedFiles(), QStringList{file("one.tdr")});
}

void SingleInstanceTest::instanceEndingDuringTheWaitLetsTheStartTakeOver()
{
    Run instance({});
    QVERIFY(instance.waitFor(Started));
    Run handOver({QStringLiteral("-a"), file("two.tdr")});
    QVERIFY(instance.waitFor(QStringLiteral("repainted"), 5000));
    instance.kill();   // the hand-over start is now waiting for the lock
    QVERIFY(handOver.waitFor(Started));
    QCOMPARE(handOver.openedFiles(), QStringList{file("two.tdr")});
    QCOMPARE(handOver.process().state(), QProcess::Running);
}

void SingleInstanceTest::lockFileIsPrivateKeptAndNotInherited()
{
    const QString lockPath = runtimeFolder() + QStringLiteral("/Halvoscope.lock");
    Run instance({});
    QVERIFY(instance.waitFor(Started));
    QCOMPARE(QFileInfo(lockPath).permissions() & 0x0077, QFileDevice::Permissions());

    // The descriptor that holds the lock is closed on exec, so programs started from here
    // (the updater, the installer) never inherit the lock.
    const QString process = QStringLiteral("/proc/%1/").arg(instance.process().processId());
    bool found = false;
    for (const QFileInfo &descriptor : QDir(process + QStringLiteral("fd")).entryInfoList(QDir::System | QDir::Files)) {
        if (descriptor.symLinkTarget() != QFileInfo(lockPath).canonicalFilePath())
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
    QVERIFY(QFileInfo::exists(lockPath));
}

QTEST_GUILESS_MAIN(SingleInstanceTest)
#include "tst_single_instance.moc"
