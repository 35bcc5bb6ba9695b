// Saving under a kill: a child process saves a reflectogram, a dictionary file and the settings
// file over and over and is killed at a random moment, a hundred times. After each kill every
// file is one of its two versions, complete: never cut short, never empty, never missing; and
// what the kills left (in the files' own folders only) goes with the next save of each file.
#include "SaveUnderKill.h"

#include "documents/TdrFile.h"
#include "platform/SettingsStore.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

class SaveUnderKillTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void killedWhileSaving();
};

namespace {

// Which version the file holds: 0 or 1, or -1 when it is neither.
int tdrVersionOf(const QString &path)
{
    const TdrContents contents = readTdrFile(path);
    if (contents.status != TdrReadStatus::Ok)
        return -1;
    for (int version = 0; version < 2; ++version) {
        const savekill::TdrVersion expected = savekill::tdrVersion(version);
        if (contents.header.toBytes() == expected.header.toBytes() && contents.samples == expected.samples)
            return version;
    }
    return -1;
}

int dictionaryVersionOf(const QString &path)
{
    QList<cabledict::FileLine> lines;
    if (!cabledict::readFile(path, lines))
        return -1;
    for (int version = 0; version < 2; ++version) {
        const QList<TCableRecord> expected = savekill::dictionaryVersion(version);
        bool same = lines.size() == expected.size();
        for (qsizetype i = 0; same && i < lines.size(); ++i)
            same = lines[i].record.Name == expected[i].Name && lines[i].record.R == expected[i].R;
        if (same)
            return version;
    }
    return -1;
}

int settingsVersionOf(const QString &path)
{
    const QSettings settings(path, QSettings::IniFormat);
    if (settings.status() != QSettings::NoError)
        return -1;
    for (int version = 0; version < 2; ++version) {
        const QMap<QString, QString> expected = savekill::settingsVersion(version);
        bool same = settings.allKeys().size() == expected.size();
        for (auto value = expected.constBegin(); same && value != expected.constEnd(); ++value)
            same = settings.value(value.key()).toString() == value.value();
        if (same)
            return version;
    }
    return -1;
}

} // namespace

void SaveUnderKillTest::initTestCase()
{
    // The test runs in a throw-away home; make sure of it before writing settings.
    QVERIFY(QDir::homePath().contains(QStringLiteral("halvo-test")));
}

void SaveUnderKillTest::killedWhileSaving()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString tdrPath = folder.filePath(QStringLiteral("trace.tdr"));
    const QString dictionaryPath = folder.filePath(QStringLiteral("cables.txt"));
    const savekill::TdrVersion old = savekill::tdrVersion(0);
    QVERIFY(writeTdrFile(tdrPath, old.header, old.samples, int(old.samples.size())));
    QVERIFY(cabledict::writeFile(dictionaryPath, savekill::dictionaryVersion(0)));
    const QString settingsPath = SettingsStore::filePathFor(savekill::settingsKey(), SettingsStore::Root::CurrentUser);
    QVERIFY(SettingsStore(savekill::settingsKey()).writeTogether(savekill::settingsVersion(0)));
    // The child's temporary folder, which no save may use: whatever it holds afterwards is a
    // copy written outside a file's own folder.
    const QTemporaryDir childTemporary;
    QVERIFY(childTemporary.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TMPDIR"), childTemporary.path());

    // A fixed seed keeps a failure reproducible; HALVO_KILL_SEED picks other moments.
    const quint32 seed = qEnvironmentVariableIsSet("HALVO_KILL_SEED") ? quint32(qEnvironmentVariableIntValue("HALVO_KILL_SEED")) : 18u;
    QRandomGenerator random(seed);
    // The version each file holds; the child saves the other one first. A kill finds each
    // file kept or replaced.
    int held[3] = {0, 0, 0};   // reflectogram, dictionary, settings
    int kept[3] = {0, 0, 0};
    int replaced[3] = {0, 0, 0};
    // The kill falls after 0 to 3 finished saves, somewhere within the next one or two: the
    // time of a save is learnt from the child's own reports.
    qint64 savesSeen = 0;
    qint64 savingNs = 0;
    for (int kill = 0; kill < 100; ++kill) {
        QProcess child;
        child.setProcessEnvironment(environment);
        const QString firstVersions = QStringLiteral("%1%2%3").arg(1 - held[0]).arg(1 - held[1]).arg(1 - held[2]);
        child.start(QStringLiteral(HALVO_SAVE_CHILD), {tdrPath, dictionaryPath, firstVersions});
        QVERIFY2(child.waitForReadyRead(10000), "the saving child did not start");
        QElapsedTimer clock;
        clock.start();
        QByteArray said = child.readAll();
        QVERIFY(said.startsWith("saving"));
        const int savesBefore = int(random.bounded(4u));
        while (said.count("saved") < savesBefore && child.state() == QProcess::Running) {
            child.waitForReadyRead(10000);
            said += child.readAll();
        }
        if (savesBefore > 0) {
            savesSeen += savesBefore;
            savingNs += clock.nsecsElapsed();
        }
        const qint64 saveUs = savesSeen > 0 ? savingNs / savesSeen / 1000 : 20000;
        QThread::usleep(random.bounded(quint32(std::max<qint64>(1, saveUs * 2))));
        QCOMPARE(child.state(), QProcess::Running);
        child.kill();
        QVERIFY(child.waitForFinished(10000));
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);

        const int tdr = tdrVersionOf(tdrPath);
        const int dictionary = dictionaryVersionOf(dictionaryPath);
        QVERIFY2(tdr >= 0, qPrintable(QStringLiteral("kill %1 (seed %2): the reflectogram is damaged").arg(kill).arg(seed)));
        QVERIFY2(dictionary >= 0,
                 qPrintable(QStringLiteral("kill %1 (seed %2): the dictionary file is damaged").arg(kill).arg(seed)));
        const int settings = settingsVersionOf(settingsPath);
        QVERIFY2(settings >= 0, qPrintable(QStringLiteral("kill %1 (seed %2): the settings file is damaged").arg(kill).arg(seed)));
        const int now[3] = {tdr, dictionary, settings};
        for (int file = 0; file < 3; ++file) {
            ++(now[file] == held[file] ? kept : replaced)[file];
            held[file] = now[file];
        }
    }
    QCOMPARE(testfiles::entriesOf(childTemporary.path()), QStringList());
    // What the kills left behind goes with the next save of each file: the folders then hold
    // the files alone.
    QVERIFY(writeTdrFile(tdrPath, old.header, old.samples, int(old.samples.size())));
    QVERIFY(cabledict::writeFile(dictionaryPath, savekill::dictionaryVersion(0)));
    QCOMPARE(testfiles::entriesOf(folder.path()), (QStringList{QStringLiteral("cables.txt"), QStringLiteral("trace.tdr")}));
    QVERIFY(SettingsStore(savekill::settingsKey()).writeTogether(savekill::settingsVersion(0)));
    QCOMPARE(testfiles::entriesOf(QFileInfo(settingsPath).absolutePath()), QStringList{QFileInfo(settingsPath).fileName()});
    // The kills fell on both sides of the replacements, or the test proved nothing.
    qInfo("one save took about %lld us", savesSeen > 0 ? savingNs / savesSeen / 1000 : 0);
    qInfo("kept/replaced: reflectogram %d/%d, dictionary %d/%d, settings %d/%d", kept[0], replaced[0], kept[1], replaced[1],
          kept[2], replaced[2]);
    for (int file = 0; file < 3; ++file)
        QVERIFY(kept[file] > 0 && replaced[file] > 0);
}

QTEST_GUILESS_MAIN(SaveUnderKillTest)
#include "tst_save_under_kill.moc"
