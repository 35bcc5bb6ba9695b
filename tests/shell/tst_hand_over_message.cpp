// The hand-over message: what a "-a" start writes and which files the running instance takes
// from it.
#include "shell/HandOverMessage.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

class HandOverMessageTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void buildsAbsoluteNamesEachFollowedByABlank_data();
    void buildsAbsoluteNamesEachFollowedByABlank();
    void parsesNamesOfRegularFiles_data();
    void parsesNamesOfRegularFiles();
    void readsAtMostTheLimit();
    void pathologicalMessageEndsQuickly();
    void onlyAbsoluteNamesAreTaken();
    void namesThatCanNeverOpenArePassedOnToBeReported();
    void fiveThousandNamesCostAFewChecksEach();

private:
    QTemporaryDir dir_;
    QString path(const QString &name) const { return dir_.filePath(name); }
};

void HandOverMessageTest::buildsAbsoluteNamesEachFollowedByABlank_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("message");
    QTest::newRow("none") << QStringList() << QByteArray("\0", 1);
    QTest::newRow("absolute kept") << QStringList{"/data/a.tdr", "/data/b.tdr"}
                                   << QByteArray("/data/a.tdr /data/b.tdr \0", 25);
    QTest::newRow("relative made absolute") << QStringList{"a.tdr", "../x/b.tdr"}
                                            << QByteArray("/home/u/a.tdr /home/x/b.tdr \0", 29);
    QTest::newRow("blank inside a name") << QStringList{"my file.tdr"} << QByteArray("/home/u/my file.tdr \0", 21);
    QTest::newRow("cyrillic in the system encoding")
        << QStringList{QStringLiteral("Кабель.tdr")} << (QFile::encodeName(QStringLiteral("/home/u/Кабель.tdr")) + " " + '\0');
}

void HandOverMessageTest::buildsAbsoluteNamesEachFollowedByABlank()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, message);
    QCOMPARE(BuildHandOverMessage(arguments, QStringLiteral("/home/u")), message);
}

void HandOverMessageTest::parsesNamesOfRegularFiles_data()
{
    QVERIFY(dir_.isValid());
    for (const QString name : {"a.tdr", "b.tdr", "my file.tdr", "two  blanks.tdr", "x", "x y z.tdr"})
        testfiles::writeBytes(path(name), "data");
    QVERIFY(QDir(dir_.path()).mkdir(QStringLiteral("folder")));
    QVERIFY(QDir(dir_.path()).mkdir(QStringLiteral("sub dir")));
    // A folder named as the first piece of "sub dir": a file or a folder of the longer name wins.
    QVERIFY(QDir(dir_.path()).mkdir(QStringLiteral("sub")));
    testfiles::makePipe(path("pipe"));
    testfiles::makeSocket(path("socket"));
    testfiles::writeBytes(path("sub dir/in it.tdr"), "data");

    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QStringList>("names");
    const auto m = [this](const QStringList &names, bool terminated = true) {
        QByteArray bytes;
        for (const QString &name : names)
            bytes += QFile::encodeName(name.startsWith('/') || name.isEmpty() ? name : path(name)) + ' ';
        if (terminated)
            bytes += '\0';
        return bytes;
    };
    const auto p = [this](const QStringList &names) {
        QStringList paths;
        for (const QString &name : names)
            paths << path(name);
        return paths;
    };
    QTest::newRow("empty") << QByteArray("\0", 1) << QStringList();
    QTest::newRow("nothing at all") << QByteArray() << QStringList();
    QTest::newRow("two files in order") << m({"b.tdr", "a.tdr"}) << p({"b.tdr", "a.tdr"});
    QTest::newRow("blank inside a name") << m({"my file.tdr", "a.tdr"}) << p({"my file.tdr", "a.tdr"});
    QTest::newRow("two blanks inside a name") << m({"two  blanks.tdr"}) << p({"two  blanks.tdr"});
    QTest::newRow("blank inside a folder name") << m({"sub dir/in it.tdr"}) << p({"sub dir/in it.tdr"});
    QTest::newRow("shortest existing run wins") << m({"x y z.tdr"}) << p({"x"});
    QTest::newRow("missing file passed over") << m({"gone.tdr", "a.tdr"}) << p({"a.tdr"});
    // Names that hold something other than a file are passed on, to be reported with it.
    QTest::newRow("folder passed on") << m({"folder", "a.tdr"}) << p({"folder", "a.tdr"});
    QTest::newRow("named pipe passed on") << m({"pipe", "a.tdr"}) << p({"pipe", "a.tdr"});
    QTest::newRow("socket passed on") << m({"socket", "a.tdr"}) << p({"socket", "a.tdr"});
    QTest::newRow("device passed on") << m({"/dev/null", "a.tdr"}) << (QStringList{"/dev/null"} + p({"a.tdr"}));
    QTest::newRow("folder with a blank passed on whole") << m({"sub dir", "a.tdr"}) << p({"sub dir", "a.tdr"});
    QTest::newRow("text after the NUL ignored")
        << (m({"a.tdr"}) + QFile::encodeName(path("b.tdr")) + ' ') << p({"a.tdr"});
    QTest::newRow("incomplete last piece dropped")
        << (m({"a.tdr"}, false) + QFile::encodeName(path("b.tdr"))) << p({"a.tdr"});
    QTest::newRow("unterminated complete pieces kept") << m({"a.tdr", "b.tdr"}, false) << p({"a.tdr", "b.tdr"});
}

void HandOverMessageTest::parsesNamesOfRegularFiles()
{
    QFETCH(QByteArray, message);
    QFETCH(QStringList, names);
    QCOMPARE(ParseHandOverMessage(message), names);
}

void HandOverMessageTest::readsAtMostTheLimit()
{
    // A name that ends exactly at the limit is complete only with its blank inside the limit.
    const QString name = path("a.tdr");
    const QByteArray one = QFile::encodeName(name) + ' ';
    QByteArray message(HandOverMessageLimit - one.size(), ' ');
    message += one;
    QCOMPARE(message.size(), HandOverMessageLimit);
    QCOMPARE(ParseHandOverMessage(message + QByteArray("\0", 1)), QStringList{name});
    const QByteArray cut = QByteArray(HandOverMessageLimit - one.size() + 1, ' ') + one + '\0';
    QCOMPARE(ParseHandOverMessage(cut), QStringList());
}

void HandOverMessageTest::pathologicalMessageEndsQuickly()
{
    // Thousands of one-letter pieces after one name in an existing folder: the run from that
    // name stops once its last part could no longer be a file name (255 bytes: 128 pieces),
    // and the letters themselves start no run.
    QByteArray message = QFile::encodeName(dir_.path()) + "/q";
    while (message.size() < HandOverMessageLimit - 2)
        message += " q";
    int fileChecks = 0;
    int folderChecks = 0;
    const QStringList names = ParseHandOverMessage(
        message + ' ' + '\0',
        [&fileChecks](const QString &) {
            ++fileChecks;
            return NameHolds::Nothing;
        },
        [&folderChecks](const QString &) {
            ++folderChecks;
            return true;
        });
    QVERIFY(names.isEmpty());
    QCOMPARE(fileChecks, 128);   // "q", "q q", ... up to 127 blanks and 128 letters: 255 bytes
    QCOMPARE(folderChecks, 1);   // the one folder, asked once
}

void HandOverMessageTest::onlyAbsoluteNamesAreTaken()
{
    // The sender makes names absolute; a relative piece names nothing, even when a file of that
    // name lies in the instance's current folder.
    const QString here = QDir::currentPath();
    QDir::setCurrent(dir_.path());
    const QStringList names = ParseHandOverMessage(QByteArray("a.tdr b.tdr ") + QFile::encodeName(path("a.tdr"))
                                                   + " x\0");
    QDir::setCurrent(here);
    QCOMPARE(names, QStringList{path("a.tdr")});
}

// Names that no file system check could ever find (a path longer than the system opens, bytes
// that were not UTF-8 and arrived as U+FFFD) are passed on as they came, so that the user learns
// why they did not open; a few per message only, and a missing file is still passed over.
void HandOverMessageTest::namesThatCanNeverOpenArePassedOnToBeReported()
{
    testfiles::writeBytes(path("a.tdr"), "data");
    const QString notUtf8 = path(QString(QChar::ReplacementCharacter) + QStringLiteral(".tdr"));
    const QString tooLong = dir_.path() + QLatin1Char('/') + QString(4100, u'n');
    const QByteArray message = QFile::encodeName(notUtf8) + ' ' + QFile::encodeName(path("gone.tdr")) + ' '
        + QFile::encodeName(tooLong) + ' ' + QFile::encodeName(path("a.tdr")) + " \0";
    QCOMPARE(ParseHandOverMessage(message), (QStringList{notUtf8, tooLong, path("a.tdr")}));
    QCOMPARE(FaultOfGivenName(notUtf8), GivenNameFault::NotUtf8);
    QCOMPARE(FaultOfGivenName(tooLong), GivenNameFault::TooLong);
    QCOMPARE(FaultOfGivenName(path("gone.tdr")), GivenNameFault::None);

    QByteArray many;
    for (int i = 0; i < 20; ++i)
        many += QFile::encodeName(path(QStringLiteral("%1").arg(i) + QChar::ReplacementCharacter)) + ' ';
    QCOMPARE(ParseHandOverMessage(many + '\0').size(), UnopenableNamesPerMessage);
    // Names of something that is no file count among them.
    QByteArray folders;
    for (int i = 0; i < 20; ++i)
        folders += QFile::encodeName(dir_.path()) + ' ';
    QCOMPARE(ParseHandOverMessage(folders + '\0').size(), UnopenableNamesPerMessage);
}

void HandOverMessageTest::fiveThousandNamesCostAFewChecksEach()
{
    // 5,000 names with a blank inside, in 50 folders, every other one missing (the last one
    // is there). Each folder is asked about once; a missing name is also joined with the first
    // piece of the next name, whose folder part names no folder, and that ends its run.
    QByteArray text;
    QStringList present;
    QSet<QString> files;
    for (int i = 0; i < 5000; ++i) {
        const QString name = QStringLiteral("/data/f%1/trace %2.tdr").arg(i % 50).arg(i);
        text += name.toUtf8() + ' ';
        if (i % 2 == 1) {
            files.insert(name);
            present << name;
        }
    }
    int fileChecks = 0;
    int folderChecks = 0;
    const QStringList names = HandOverNames(
        text,
        [&](const QString &name) {
            ++fileChecks;
            return files.contains(name) ? NameHolds::RegularFile : NameHolds::Nothing;
        },
        [&](const QString &folder) {
            ++folderChecks;
            return folder.count(u'/') == 2;
        });
    QCOMPARE(names, present);
    // Each name: "/data/fK/trace", then "/data/fK/trace N.tdr" (2 checks). A missing one is then
    // joined to "/data/fK/trace N.tdr /data/fJ/trace", whose folder
    // "/data/fK/trace N.tdr /data/fJ" is asked about (1 folder question) and missing.
    QCOMPARE(fileChecks, 5000 * 2);
    QCOMPARE(folderChecks, 50 + 2500);

    // The same count of relative names (a careless sender) costs nothing at all.
    fileChecks = 0;
    folderChecks = 0;
    QByteArray relative;
    for (int i = 0; i < 5000; ++i)
        relative += "t" + QByteArray::number(i) + ' ';
    QVERIFY(HandOverNames(relative, [&](const QString &) { return ++fileChecks, NameHolds::Nothing; },
                          [&](const QString &) { return ++folderChecks, true; })
                .isEmpty());
    QCOMPARE(fileChecks, 0);
    QCOMPARE(folderChecks, 0);
}

QTEST_GUILESS_MAIN(HandOverMessageTest)
#include "tst_hand_over_message.moc"
