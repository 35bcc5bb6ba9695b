// What the settings dialog decides without a window: the language files it offers, the device
// it preselects, the port its device text names, and the values it writes and reads back.
#include "platform/CodePage.h"
#include "platform/SettingsStore.h"
#include "shell/ConfigSettings.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

// Registers the list of language entries with Qt's meta-type system, so the type can be held in a
// QVariant.
Q_DECLARE_METATYPE(QList<LanguageFileEntry>)

namespace {
// Every test reads and writes under this one key, so a value written by one call is the value a
// later call reads back.
QString key() { return QString::fromLatin1(ProductKey); }

// Removes the stored settings for the key under both roots. ReadConfigSettings falls back from the
// current user to the local machine, so a file left in either root would change what a later test
// reads.
void clearProductKey()
{
    QFile::remove(SettingsStore::filePathFor(key(), SettingsStore::Root::CurrentUser));
    QFile::remove(SettingsStore::filePathFor(key(), SettingsStore::Root::LocalMachine));
}
} // namespace

class ConfigSettingsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this before every test function and before every data row, so a row that
    // writes settings cannot leak its values into the next row.
    void init() { clearProductKey(); }

    void languageDisplayName_data();
    void languageDisplayName();
    void languageListHoldsTenFilesAtMost();
    void languageListOffersOnlyFilesTheLoaderOpens();
    void languageItemOfTheLanguageInForce();
    void preselection_data();
    void preselection();
    void portNamedByTheDeviceText_data();
    void portNamedByTheDeviceText();
    void writtenChoiceReadsBack_data();
    void writtenChoiceReadsBack();
    void missingValuesReadAsTheirDefaults();
};

// Each row pairs the raw bytes of a language file's first line with the name the dialog shows. An
// empty or blank first line shows the file name passed in, here "fr". 120 'x' bytes are cut to 99
// characters.
void ConfigSettingsTest::languageDisplayName_data()
{
    QTest::addColumn<QByteArray>("firstLine");
    QTest::addColumn<QString>("shown");
    QTest::newRow("line break dropped") << QByteArray("English\r\n") << QStringLiteral("English");
    QTest::newRow("no line break") << QByteArray("Deutsch") << QStringLiteral("Deutsch");
    // The name is stored as code page 1251 bytes, so it must be decoded from that page; it is not
    // read as Latin-1 or UTF-8.
    QTest::newRow("code page 1251") << toCp1251(QStringLiteral("Русский\n")) << QStringLiteral("Русский");
    QTest::newRow("tab becomes a blank") << QByteArray("Eng\tlish\n") << QStringLiteral("Eng lish");
    QTest::newRow("99 characters at most") << QByteArray(120, 'x') << QString(99, u'x');
    QTest::newRow("empty file: the file name") << QByteArray() << QStringLiteral("fr");
    QTest::newRow("blank first line: the file name") << QByteArray("  \r\n") << QStringLiteral("fr");
}

void ConfigSettingsTest::languageDisplayName()
{
    QFETCH(QByteArray, firstLine);
    QFETCH(QString, shown);
    QCOMPARE(LanguageDisplayName(firstLine, QStringLiteral("fr")), shown);
}

// Eleven files, lang00 to lang10. The zero-padded numbers make name order match number order. The
// list must then hold exactly entries 0 to MaxLanguageFiles-1, in that order, each named from its
// first line.
void ConfigSettingsTest::languageListHoldsTenFilesAtMost()
{
    QTemporaryDir folder;
    for (int i = 0; i < 11; ++i)
        testfiles::writeCp1251Lines(folder.filePath(QStringLiteral("lang%1.loc").arg(i, 2, 10, QChar(u'0'))),
                                    {QStringLiteral("Language %1").arg(i), QStringLiteral("CONFIG.CDECLOC = EUROPE")});
    // A text file with another extension and a folder ending in ".loc" are both in the folder, and
    // neither may count towards the limit.
    testfiles::writeBytes(folder.filePath(QStringLiteral("readme.txt")), "not a language\n");
    QDir(folder.path()).mkpath(QStringLiteral("old.loc"));   // a folder is no language file

    const QList<LanguageFileEntry> languages = ListLanguageFiles(folder.path());
    QCOMPARE(languages.size(), MaxLanguageFiles);
    for (int i = 0; i < MaxLanguageFiles; ++i) {
        QCOMPARE(languages[i].fileName, QStringLiteral("lang%1").arg(i, 2, 10, QChar(u'0')));
        QCOMPARE(languages[i].displayName, QStringLiteral("Language %1").arg(i));
    }
}

// Only three of the five entries may be listed. EN.LOC is not listed, so the ".loc" match is
// case-sensitive. The named pipe is not listed either, while the hidden file and the empty file
// are.
void ConfigSettingsTest::languageListOffersOnlyFilesTheLoaderOpens()
{
    QTemporaryDir folder;
    testfiles::writeBytes(folder.filePath(QStringLiteral("EN.LOC")), "English upper case\n");
    testfiles::writeBytes(folder.filePath(QStringLiteral("de.locale.loc")), "Deutsch\n");
    testfiles::writeBytes(folder.filePath(QStringLiteral(".hidden.loc")), "Hidden\n");
    testfiles::writeBytes(folder.filePath(QStringLiteral("empty.loc")), "");
    // A named pipe would hold the dialog for ever: a child lists the folder first, so that a
    // hang fails the test instead of holding it.
    testfiles::makePipe(folder.filePath(QStringLiteral("pipe.loc")));
    // The child returns 0 only when the listing has exactly three entries. A hang past 60000 ms,
    // or any other count, makes the result non-zero.
    QCOMPARE(testfiles::runInChild([&] { return ListLanguageFiles(folder.path()).size() == 3 ? 0 : 1; }, 60000), 0);

    // The listing is repeated in this process only after the child has shown that it returns.
    const QList<LanguageFileEntry> languages = ListLanguageFiles(folder.path());
    QStringList files;
    QStringList shown;
    for (const LanguageFileEntry &language : languages) {
        files << language.fileName;
        shown << language.displayName;
    }
    // The name is cut at the last ".loc" only; a file without a name line shows its file name.
    QCOMPARE(files, (QStringList{".hidden", "de.locale", "empty"}));
    QCOMPARE(shown, (QStringList{"Hidden", "Deutsch", "empty"}));
    // A folder that does not exist gives an empty list, not a failure.
    QVERIFY(ListLanguageFiles(folder.filePath(QStringLiteral("missing"))).isEmpty());
}

void ConfigSettingsTest::languageItemOfTheLanguageInForce()
{
    // Each entry is built as {display name, file name}; the search matches the file name.
    const QList<LanguageFileEntry> languages{{"English", "en"}, {"Deutsch", "de"}};
    QCOMPARE(LanguageItemFor(languages, QStringLiteral("de")), 1);
    QCOMPARE(LanguageItemFor(languages, QStringLiteral("DE")), -1);   // exact file names
    QCOMPARE(LanguageItemFor(languages, QString()), -1);             // the built-in language
}

// The link's item wins even when the last applied text names another item. Without a link item,
// the item whose text equals the last applied text is chosen, otherwise item 0. An empty list
// gives -1.
void ConfigSettingsTest::preselection_data()
{
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<int>("linkItem");
    QTest::addColumn<QString>("lastDeviceText");
    QTest::addColumn<int>("selected");
    const QStringList two{"VI-624 S/N 000001", "VI-624 S/N 000002"};
    QTest::newRow("the device the link uses") << two << 1 << "VI-624 S/N 000001" << 1;
    QTest::newRow("renumbered: the last applied device") << two << -1 << "VI-624 S/N 000002" << 1;
    QTest::newRow("unknown: the first") << two << -1 << "VI-624 S/N 000009" << 0;
    QTest::newRow("nothing applied yet: the first") << two << -1 << "" << 0;
    QTest::newRow("no device") << QStringList() << -1 << "VI-624 S/N 000002" << -1;
}

void ConfigSettingsTest::preselection()
{
    QFETCH(QStringList, items);
    QFETCH(int, linkItem);
    QFETCH(QString, lastDeviceText);
    QFETCH(int, selected);
    QCOMPARE(PreselectDevice(items, linkItem, lastDeviceText), selected);
}

// Text equal to a listed device selects that device's USB number, with no serial name. Any other
// text is trimmed and taken as a serial port. "USB" alone, or nothing, selects no port at all.
void ConfigSettingsTest::portNamedByTheDeviceText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("serialPortName");
    QTest::addColumn<int>("usbDeviceNumber");   // -1: none written
    QTest::addColumn<QString>("deviceText");
    QTest::newRow("listed device") << "VI-624 S/N 000002" << "" << 7 << "VI-624 S/N 000002";
    QTest::newRow("typed serial port") << " /dev/ttyUSB0 " << "/dev/ttyUSB0" << -1 << "/dev/ttyUSB0";
    QTest::newRow("USB without a device") << "USB" << "" << -1 << "";
    QTest::newRow("nothing") << "" << "" << -1 << "";
}

void ConfigSettingsTest::portNamedByTheDeviceText()
{
    QFETCH(QString, text);
    QFETCH(QString, serialPortName);
    QFETCH(int, usbDeviceNumber);
    QFETCH(QString, deviceText);
    // Device texts are paired with USB device numbers 3 and 7, so the "listed device" row expects
    // 7.
    const PortChoice port = ChoosePort(text, {{"VI-624 S/N 000001", 3}, {"VI-624 S/N 000002", 7}});
    QCOMPARE(port.serialPortName, serialPortName);
    // An absent USB number becomes -1, the data column's "none written".
    QCOMPARE(port.usbDeviceNumber.value_or(-1), usbDeviceNumber);
    QCOMPARE(port.deviceText, deviceText);
}

// A usbDeviceNumber of -1 means the choice carries no USB number. An empty language means no
// language file was chosen.
void ConfigSettingsTest::writtenChoiceReadsBack_data()
{
    QTest::addColumn<bool>("updateSoftware");
    QTest::addColumn<bool>("updateFirmware");
    QTest::addColumn<int>("kukUnit");
    QTest::addColumn<QString>("serialPortName");
    QTest::addColumn<int>("usbDeviceNumber");
    QTest::addColumn<QString>("language");
    QTest::newRow("USB device, English, VOP") << false << true << 1 << "" << 5 << "en";
    QTest::newRow("serial port, checks on, PVF") << true << false << 0 << "/dev/ttyS1" << -1 << "de";
    QTest::newRow("no language chosen") << true << true << 0 << "" << 2 << "";
}

void ConfigSettingsTest::writtenChoiceReadsBack()
{
    QFETCH(bool, updateSoftware);
    QFETCH(bool, updateFirmware);
    QFETCH(int, kukUnit);
    QFETCH(QString, serialPortName);
    QFETCH(int, usbDeviceNumber);
    QFETCH(QString, language);
    {
        // The store is closed at the end of this block, before the choice is written. NumUSB 9 and
        // language "fr" are the values the choice must either replace or leave alone.
        SettingsStore before(key());
        before.writeInteger(QStringLiteral("NumUSB"), 9);
        before.writeString(QStringLiteral("LocalInterfaceName"), QStringLiteral("fr"));
    }
    ConfigChoice choice;
    choice.updateSoftware = updateSoftware;
    choice.updateFirmware = updateFirmware;
    choice.kukUnit = kukUnit;
    choice.port.serialPortName = serialPortName;
    if (usbDeviceNumber >= 0)
        choice.port.usbDeviceNumber = usbDeviceNumber;
    // The device text is the serial port name when one is given, otherwise a listed device's text.
    choice.port.deviceText = serialPortName.isEmpty() ? QStringLiteral("VI-624 S/N 000005") : serialPortName;
    if (!language.isEmpty())
        choice.languageFileName = language;
    // WriteConfigChoice returns false on failure, which fails the row here.
    QVERIFY(WriteConfigChoice(key(), choice));

    const ConfigSettings read = ReadConfigSettings(key());
    QCOMPARE(read.updateSoftware, updateSoftware);
    QCOMPARE(read.updateFirmware, updateFirmware);
    QCOMPARE(read.serialPortName, serialPortName);
    QCOMPARE(read.deviceText, choice.port.deviceText);
    // A choice with no language file name leaves the stored "fr" in place.
    QCOMPARE(read.languageName, language.isEmpty() ? QStringLiteral("fr") : language);
    // A fresh store reads the raw values that ConfigSettings does not expose.
    const SettingsStore after(key());
    QCOMPARE(after.readInteger(QStringLiteral("KukUnit"), -1), kukUnit);
    // NumUSB keeps the earlier 9 when the choice has no USB number; a serial choice does not clear
    // it.
    QCOMPARE(after.readInteger(QStringLiteral("NumUSB"), -1), usbDeviceNumber >= 0 ? usbDeviceNumber : 9);
}

// Only the local machine's file exists, since init removed both files. The INI text sets the
// language alone, so every other value must come from its default.
void ConfigSettingsTest::missingValuesReadAsTheirDefaults()
{
    testfiles::writeBytes(SettingsStore::filePathFor(key(), SettingsStore::Root::LocalMachine),
                          "[General]\nLocalInterfaceName=en\n");
    const ConfigSettings read = ReadConfigSettings(key());
    // Missing update flags read as true, and a missing port reads as empty.
    QVERIFY(read.updateSoftware);
    QVERIFY(read.updateFirmware);
    QVERIFY(read.serialPortName.isEmpty());
    QCOMPARE(read.languageName, QStringLiteral("en"));   // the local machine's while the user has none
}

// Runs the tests under a core application without a GUI. The moc include is needed because the
// Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(ConfigSettingsTest)
#include "tst_config_settings.moc"
