// Saving the settings file: its text is the one QSettings itself writes, byte for byte, for
// awkward keys and values and for values of every kind an earlier version left in it; and a
// save needs nothing but the settings file's own folder, whatever TMPDIR names (nothing, a
// missing folder, a read-only one, a plain file, a full filesystem).
#include "platform/SettingsIniText.h"
#include "platform/SettingsStore.h"
#include "support/TestFiles.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QPoint>
#include <QRandomGenerator>
#include <QRect>
#include <QSettings>
#include <QSize>
#include <QTemporaryDir>
#include <QTest>

class SettingsSaveTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void savedTextIsQSettingsOwn_data();
    void savedTextIsQSettingsOwn();
    void textIsQSettingsOwnForAnyKeysAndValues();
    void valuesOfEveryKindAreKept();
    void saveNeedsOnlyItsOwnFolder_data();
    void saveNeedsOnlyItsOwnFolder();
};

namespace {
// What QSettings itself writes for the values into a new file: the yardstick, written in the
// test's own temporary folder.
QByteArray qsettingsText(const QMap<QString, QVariant> &values)
{
    const QTemporaryDir folder;
    if (!folder.isValid())
        return "no temporary folder for the yardstick";
    const QString file = folder.filePath(QStringLiteral("written.ini"));
    {
        QSettings written(file, QSettings::IniFormat);
        for (auto value = values.constBegin(); value != values.constEnd(); ++value)
            written.setValue(value.key(), value.value());
    }
    return testfiles::readBytes(file);
}

// Every value of the file, as QSettings reads it.
QMap<QString, QVariant> valuesIn(const QString &file)
{
    const QSettings settings(file, QSettings::IniFormat);
    QMap<QString, QVariant> values;
    for (const QString &key : settings.allKeys())
        values.insert(key, settings.value(key));
    return values;
}

// Writes the file as an earlier version (QSettings' own writing) did. The bytes are copied:
// a QSettings that wrote the file itself would keep its values of kinds the file cannot tell
// (a list of one text) for every reader of the file in this process.
void writeAsEarlierVersions(const QString &file, const QMap<QString, QVariant> &values)
{
    testfiles::writeBytes(file, qsettingsText(values));
}

QString text(const char16_t *characters) { return QString::fromUtf16(characters); }

// The pieces random keys and texts are made of: every character and start that QSettings'
// writer treats apart.
QStringList awkwardPieces()
{
    QStringList pieces{QStringLiteral("a"), QStringLiteral("Z"), QStringLiteral("0"), QStringLiteral("9"), QStringLiteral("f"),
                       QStringLiteral("F"), QStringLiteral("x"), QStringLiteral("_-."), QStringLiteral(" "),
                       QStringLiteral("\\"), QStringLiteral("\""), QStringLiteral(","), QStringLiteral(";"),
                       QStringLiteral("="), QStringLiteral("@"), QStringLiteral("%"), QStringLiteral("/"), QStringLiteral("#"),
                       QStringLiteral("["), QStringLiteral("]"), QStringLiteral(")"), QStringLiteral("\x01"),
                       QStringLiteral("\x1f"), QStringLiteral("\a\b\f\v"), QStringLiteral("\t"), QStringLiteral("\n"),
                       QStringLiteral("\r"), QStringLiteral("\x7f"), text(u"Я"), text(u"ё"), text(u"\u00a0"),
                       text(u"\u00ff"), text(u"€"), text(u"😀"), QStringLiteral("@ByteArray("), QStringLiteral("@Variant("),
                       QStringLiteral("@DateTime("), QStringLiteral("@String("), QStringLiteral("@Invalid()"),
                       QStringLiteral("General"), QStringLiteral("general")};
    pieces << QString(QChar(u'\0'));
    return pieces;
}

QString randomText(QRandomGenerator &random, const QStringList &pieces)
{
    QString made;
    for (int piece = int(random.bounded(8)); piece > 0; --piece)
        made += pieces.at(random.bounded(int(pieces.size())));
    return made;
}

QVariant randomValue(QRandomGenerator &random, const QStringList &pieces)
{
    switch (random.bounded(5)) {
    case 0: {
        QStringList list;
        for (int item = int(random.bounded(4)); item > 0; --item)
            list << randomText(random, pieces);
        return list;
    }
    case 1:
        return int(random.bounded(-1000, 1000));
    default:
        return randomText(random, pieces);
    }
}
} // namespace

void SettingsSaveTest::initTestCase()
{
    // The test runs in a throw-away home; make sure of it before writing settings.
    QVERIFY(QDir::homePath().contains(QStringLiteral("halvo-test")));
}

void SettingsSaveTest::savedTextIsQSettingsOwn_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");
    QTest::newRow("backslashes") << "LastDir" << R"(C:\Users\x\ \\server\share\)";
    QTest::newRow("Russian text") << text(u"ЯзыкИнтерфейса") << text(u"Русский, ё Ё");
    QTest::newRow("commas") << "List" << "a,b, c,";
    QTest::newRow("quotes") << "Quoted" << R"("say "hi"" ')";
    QTest::newRow("empty") << "Empty" << "";
    QTest::newRow("line breaks") << "Lines" << "one\ntwo\r\nthree\n";
    QTest::newRow("integer") << "KukUnit" << "-42";
    QTest::newRow("real number") << "Velocity" << "0.667e+2";
    QTest::newRow("spaces at both ends") << "Padded" << "  padded  ";
    QTest::newRow("semicolon and equals") << "Comment" << "a;b=c";
    QTest::newRow("starts with @") << "At" << "@Variant(not one)";
    QTest::newRow("NUL before hex digits") << "Nul" << QStringLiteral("a") + QChar(u'\0') + QStringLiteral("1bF");
    QTest::newRow("control before hex digit") << "Control" << "\x01" "f\x1f" "9\t\v";
    QTest::newRow("delete and no-break space") << "Odd" << text(u"\u007f\u00a0\u00ff");
    QTest::newRow("outside the basic plane") << "Emoji" << text(u"😀 €");
    QTest::newRow("password") << "UpdatePassword" << R"(p@ss "word"\x%;)";
    QTest::newRow("key with spaces and percent") << "Last Dir 100%" << "x";
    QTest::newRow("key in a section") << text(u"Раздел/Ключ") << text(u"значение");
    QTest::newRow("key in the section named General") << "General/Key" << "general";
    QTest::newRow("key under two sections") << "Outer/Inner/Key" << "deep";
    QTest::newRow("key that is a number") << "1" << "2";
    QTest::newRow("key with odd characters") << R"(a\b=c;d,e"f#g[h])" << "odd key";
}

// The settings file holds a few values an earlier version wrote; the program writes one more.
// The new file is the one QSettings writes for all of them, and every value reads back as it was.
void SettingsSaveTest::savedTextIsQSettingsOwn()
{
    QFETCH(QString, name);
    QFETCH(QString, value);
    const QString key = QStringLiteral("Software\\Norvak\\IniText\\Halvoscope");
    const QString path = SettingsStore::filePathFor(key, SettingsStore::Root::CurrentUser);
    writeAsEarlierVersions(path, {{QStringLiteral("LastDir"), text(u"/home/u/Документы")},
                                  {QStringLiteral("Section/Kept"), QStringLiteral("kept, as it was")},
                                  {QStringLiteral("UpdateLogin"), QStringLiteral("me")}});
    QMap<QString, QVariant> expected = valuesIn(path);
    expected.insert(name, value);
    {
        SettingsStore settings(key);
        settings.writeString(name, value);
        QVERIFY(settings.flush());
    }
    QCOMPARE(testfiles::readBytes(path), qsettingsText(expected));
    QCOMPARE(valuesIn(path), expected);
    QCOMPARE(SettingsStore(key).readString(name, QStringLiteral("missing")), value);
}

// Random keys and values of the awkward pieces, with empty key parts, lists and numbers.
void SettingsSaveTest::textIsQSettingsOwnForAnyKeysAndValues()
{
    const QStringList pieces = awkwardPieces();
    // A fixed seed keeps a failure reproducible.
    QRandomGenerator random(53);
    for (int round = 0; round < 400; ++round) {
        QMap<QString, QVariant> values;
        for (int count = 1 + int(random.bounded(6)); count > 0; --count) {
            QStringList parts;
            for (int part = 1 + int(random.bounded(3)); part > 0; --part)
                parts << randomText(random, pieces);
            values.insert(parts.join(u'/'), randomValue(random, pieces));
        }
        const QByteArray expected = qsettingsText(values);
        const QByteArray made = settingsIniText(values);
        QVERIFY2(made == expected, qPrintable(QStringLiteral("round %1:\nQSettings: %2\nmade:      %3")
                                                  .arg(round)
                                                  .arg(QString::fromLatin1(expected.toPercentEncoding(" =[]\n")),
                                                       QString::fromLatin1(made.toPercentEncoding(" =[]\n")))));
    }
}

// Values QSettings wrote in its "@" forms and as lists stay as they were when the program
// writes a value of its own beside them.
void SettingsSaveTest::valuesOfEveryKindAreKept()
{
    const QString key = QStringLiteral("Software\\Norvak\\EveryKind\\Halvoscope");
    const QString path = SettingsStore::filePathFor(key, SettingsStore::Root::CurrentUser);
    const QDateTime when(QDate(2024, 2, 29), QTime(13, 14, 15, 16), Qt::UTC);
    writeAsEarlierVersions(path, {{QStringLiteral("List"), QStringList{QStringLiteral("a"), QStringLiteral("b, c"), QStringLiteral("@d")}},
                                  {QStringLiteral("ListOfOne"), QStringList{QStringLiteral("x")}},
                                  {QStringLiteral("EmptyList"), QStringList()},
                                  {QStringLiteral("Mixed"), QVariantList{1, QStringLiteral("two"), QByteArray("\0\xff", 2)}},
                                  {QStringLiteral("Bytes"), QByteArray("\0\x01\xfe\xff a=b", 8)},
                                  {QStringLiteral("Geometry/Rect"), QRect(1, -2, 300, 400)},
                                  {QStringLiteral("Geometry/Size"), QSize(640, 480)},
                                  {QStringLiteral("Geometry/Point"), QPoint(-5, 7)},
                                  {QStringLiteral("When"), when},
                                  {QStringLiteral("Map"), QVariantMap{{QStringLiteral("k"), 1}}},
                                  {QStringLiteral("Number"), 3},
                                  {QStringLiteral("Real"), 2.5},
                                  {QStringLiteral("Flag"), true},
                                  {QStringLiteral("AtText"), QStringLiteral("@at")},
                                  {QStringLiteral("NulText"), QStringLiteral("a") + QChar(u'\0') + QStringLiteral("b")},
                                  {QStringLiteral("Invalid"), QVariant()}});
    QMap<QString, QVariant> expected = valuesIn(path);
    QCOMPARE(expected.value(QStringLiteral("When")).toDateTime(), when);
    QCOMPARE(expected.value(QStringLiteral("Geometry/Rect")).toRect(), QRect(1, -2, 300, 400));
    expected.insert(QStringLiteral("LastDir"), QStringLiteral("/new"));
    {
        SettingsStore settings(key);
        settings.writeString(QStringLiteral("LastDir"), QStringLiteral("/new"));
        QVERIFY(settings.flush());
    }
    QCOMPARE(testfiles::readBytes(path), qsettingsText(expected));
    QCOMPARE(valuesIn(path), expected);
}

void SettingsSaveTest::saveNeedsOnlyItsOwnFolder_data()
{
    QTest::addColumn<QString>("temporaryFolder");   // what TMPDIR names
    // Every place but the settings file's folder is read-only, for root too.
    QTest::addColumn<bool>("onlyTheSettingsFolderWritable");
    QTest::newRow("unset") << "unset" << true;
    QTest::newRow("a missing folder") << "missing" << true;
    QTest::newRow("a read-only folder") << "read-only" << true;
    QTest::newRow("a plain file") << "file" << true;
    QTest::newRow("a full filesystem") << "full" << true;
    QTest::newRow("a plain file, other places writable") << "file" << false;
}

// A save with TMPDIR of no use writes the file, and nothing but the file: in the settings
// folder the file alone stays, and a temporary folder that exists is left as it was. In a
// child, whose TMPDIR and mounts are its own.
void SettingsSaveTest::saveNeedsOnlyItsOwnFolder()
{
    QFETCH(QString, temporaryFolder);
    QFETCH(bool, onlyTheSettingsFolderWritable);
    const QTemporaryDir scratch;
    QVERIFY(scratch.isValid());
    const QString key = QStringLiteral("Software\\Norvak\\NoTemporaryFolder\\Halvoscope");
    const QString path = SettingsStore::filePathFor(key, SettingsStore::Root::CurrentUser);
    testfiles::writeBytes(path, "[General]\nKukUnit=1\nLastDir=/old\n");
    const QString settingsFolder = QFileInfo(path).absolutePath();
    const QString newDir = text(u"/new/Папка, с \"кавычками\"");

    QString tmpdir;
    QString full;
    if (temporaryFolder != QLatin1String("unset"))
        tmpdir = scratch.filePath(temporaryFolder);
    if (temporaryFolder == QLatin1String("read-only")) {
        QVERIFY(QDir().mkdir(tmpdir));
    } else if (temporaryFolder == QLatin1String("file")) {
        testfiles::writeBytes(tmpdir, "no folder");
    } else if (temporaryFolder == QLatin1String("full")) {
        QVERIFY(QDir().mkdir(tmpdir));
        full = tmpdir;
    }
    enum Outcome { Passed, NotSaved, NotWritten, OthersBesideTheFile, TemporaryFolderUsed };
    const auto save = [&] {
        if (tmpdir.isEmpty())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", QFile::encodeName(tmpdir));
        const QStringList temporaryBefore = testfiles::entriesOf(tmpdir);
        SettingsStore settings(key);
        settings.writeString(QStringLiteral("LastDir"), newDir);
        if (!settings.flush())
            return NotSaved;
        if (valuesIn(path).value(QStringLiteral("LastDir")) != newDir)
            return NotWritten;
        if (testfiles::entriesOf(settingsFolder) != QStringList{QFileInfo(path).fileName()})
            return OthersBesideTheFile;
        if (!tmpdir.isEmpty() && testfiles::entriesOf(tmpdir) != temporaryBefore)
            return TemporaryFolderUsed;
        return Passed;
    };
    const int outcome = onlyTheSettingsFolderWritable ? testfiles::runWhereOnlyFoldersAreWritable({settingsFolder}, full, save)
                                                      : testfiles::runInChild(save);
    if (outcome == testfiles::NoMountsOfItsOwn)
        QSKIP("the system gives a child no mounts of its own: places cannot be made read-only or full here");
    QCOMPARE(outcome, int(Passed));
    QCOMPARE(SettingsStore(key).readString(QStringLiteral("LastDir")), newDir);
    QCOMPARE(SettingsStore(key).readInteger(QStringLiteral("KukUnit")), 1);
}

QTEST_GUILESS_MAIN(SettingsSaveTest)
#include "tst_settings_save.moc"
