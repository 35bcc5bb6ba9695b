// Saving under a kill: a child process saves a reflectogram and a dictionary file over and over
// and is killed at a random moment, a hundred times. After each kill both files are one of
// their two versions, complete: never cut short, never empty, never missing.
#include "SaveUnderKill.h"

#include "documents/TdrFile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

class SaveUnderKillTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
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

} // namespace

void SaveUnderKillTest::killedWhileSaving()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString tdrPath = folder.filePath(QStringLiteral("trace.tdr"));
    const QString dictionaryPath = folder.filePath(QStringLiteral("cables.txt"));
    const savekill::TdrVersion old = savekill::tdrVersion(0);
    QVERIFY(writeTdrFile(tdrPath, old.header, old.samples, int(old.samples.size())));
    QVERIFY(cabledict::writeFile(dictionaryPath, savekill::dictionaryVersion(0)));

    // A fixed seed keeps a failure reproducible; HALVO_KILL_SEED picks other moments.
    const quint32 seed = qEnvironmentVariableIsSet("HALVO_KILL_SEED") ? quint32(qEnvironmentVariableIntValue("HALVO_KILL_SEED")) : 18u;
    QRandomGenerator random(seed);
    int seen[2][2] = {{0, 0}, {0, 0}};   // [file][version]
    // The kill falls after 0 to 3 finished saves, somewhere within the next one or two: the
    // time of a save is learnt from the child's own reports.
    qint64 savesSeen = 0;
    qint64 savingNs = 0;
    for (int kill = 0; kill < 100; ++kill) {
        QProcess child;
        child.start(QStringLiteral(HALVO_SAVE_CHILD), {tdrPath, dictionaryPath});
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
        ++seen[0][tdr];
        ++seen[1][dictionary];
    }
    // What the kills left behind goes with the next save of each file: the folder then holds
    // the two files alone.
    QVERIFY(writeTdrFile(tdrPath, old.header, old.samples, int(old.samples.size())));
    QVERIFY(cabledict::writeFile(dictionaryPath, savekill::dictionaryVersion(0)));
    QCOMPARE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
             (QStringList{QStringLiteral("cables.txt"), QStringLiteral("trace.tdr")}));
    // The kills fell on both sides of the replacements, or the test proved nothing.
    qInfo("one save took about %lld us", savesSeen > 0 ? savingNs / savesSeen / 1000 : 0);
    qInfo("reflectogram old/new %d/%d, dictionary old/new %d/%d", seen[0][0], seen[0][1], seen[1][0], seen[1][1]);
    QVERIFY(seen[0][0] > 0 && seen[0][1] > 0);
    QVERIFY(seen[1][0] > 0 && seen[1][1] > 0);
}

QTEST_GUILESS_MAIN(SaveUnderKillTest)
#include "tst_save_under_kill.moc"
