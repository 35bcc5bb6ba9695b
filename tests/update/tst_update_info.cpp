// What the update checks read from the server's info texts: versions, lines, language lines,
// firmware groups, the names of downloads, the device information and the user agents.
#include "update/UpdateInfo.h"

#include <QTest>

// Registers NameRefusal with Qt's meta-type system so that QTest::addColumn<NameRefusal> and
// QFETCH can carry the enum through a test row.
Q_DECLARE_METATYPE(NameRefusal)

class TestUpdateInfo : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void newerVersion_data();
    void newerVersion();
    void lines_data();
    void lines();
    void localName_data();
    void localName();
    void softwareNotesLine_data();
    void softwareNotesLine();
    void firmwareGroups_data();
    void firmwareGroups();
    void deviceInformationForFirmware();
    void userAgents();
};

// Each row gives the running version, the version the server announces, and whether IsNewerVersion
// must report the server's one as newer. Equal versions are not newer.
void TestUpdateInfo::newerVersion_data()
{
    QTest::addColumn<QString>("own");
    QTest::addColumn<QString>("server");
    QTest::addColumn<bool>("newer");
    QTest::newRow("1.0.21") << "1.0.20" << "1.0.21" << true;
    QTest::newRow("1.0.20") << "1.0.20" << "1.0.20" << false;
    QTest::newRow("1.1.0") << "1.0.20" << "1.1.0" << true;
    QTest::newRow("1.0.5") << "1.0.20" << "1.0.5" << false;
    QTest::newRow("0.9.25") << "1.0.20" << "0.9.25" << false;
    QTest::newRow("1.0.20.1, more parts") << "1.0.20" << "1.0.20.1" << true;
    // A server version with fewer parts is expected not to count as newer, even where a part it
    // has is larger: "1.1" against "1.0.20" gives false although 1 > 0 in the second part.
    QTest::newRow("1.1, fewer parts") << "1.0.20" << "1.1" << false;
    // Worked cases for non-numbers: server "1.0.x" reads as 1.0.-1, below own 20 and own 0. Own
    // "1.0.x" reads as 1.0.0, below server 1 and equal to server 0.
    QTest::newRow("server part not a number is -1") << "1.0.20" << "1.0.x" << false;
    QTest::newRow("server -1 against own 0 is older") << "1.0.0" << "1.0.x" << false;
    QTest::newRow("own part not a number is 0") << "1.0.x" << "1.0.1" << true;
    QTest::newRow("own non-number equals server 0") << "1.0.x" << "1.0.0" << false;
    QTest::newRow("blanks end parts") << "1.0.20" << "1 .0. 21" << true;
    QTest::newRow("blank inside a part splits it") << "1.0.20" << "1.0.2 1" << true;
    QTest::newRow("quoted part taken whole") << "1.0.20" << "1.0.\"21\"" << true;
    // "1.0." splits into "1", "0" and an empty third part, which is not a number, so it ranks
    // below own 20.
    QTest::newRow("trailing dot adds an empty part") << "1.0.20" << "1.0." << false;
    QTest::newRow("trailing carriage return is no part") << "1.0.20" << "1.0.21\r" << true;
    QTest::newRow("empty server version") << "1.0.20" << "" << false;
    // A part too large for a plain integer is expected not to make the version newer.
    QTest::newRow("large parts") << "1.0.20" << "1.0.99999999999" << false;
}

void TestUpdateInfo::newerVersion()
{
    QFETCH(QString, own);
    QFETCH(QString, server);
    QFETCH(bool, newer);
    QCOMPARE(IsNewerVersion(own, server), newer);
}

// SplitInfoLines must take CR LF, a lone LF or a lone CR as one break each. A break at the end
// adds no empty last line, but empty lines between breaks are kept.
void TestUpdateInfo::lines_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("CR LF") << "a\r\nb\r\n" << QStringList{"a", "b"};
    QTest::newRow("LF") << "a\nb" << QStringList{"a", "b"};
    QTest::newRow("CR") << "a\rb\r" << QStringList{"a", "b"};
    QTest::newRow("empty line kept") << "a\r\n\r\nb" << QStringList{"a", "", "b"};
    // CR LF is the only pair read as one break, so LF then CR gives an empty line between "a" and
    // "b".
    QTest::newRow("LF CR is two breaks") << "a\n\rb" << QStringList{"a", "", "b"};
    // Empty text gives no lines at all, not one empty line.
    QTest::newRow("empty") << "" << QStringList{};
}

void TestUpdateInfo::lines()
{
    QFETCH(QString, text);
    QFETCH(QStringList, lines);
    QCOMPARE(SplitInfoLines(text), lines);
}

// SafeLocalName keeps only the last path segment, drops the query, and percent-decodes the name,
// including UTF-8 letters. The checks run after decoding, so an encoded "..", slash, backslash or
// control character is refused like a plain one.
void TestUpdateInfo::localName_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("name");
    QTest::addColumn<NameRefusal>("refusal");
    const auto ok = NameRefusal::None;
    QTest::newRow("plain") << "https://h.example/rq62/Halvoscope_1.0.21.run" << "Halvoscope_1.0.21.run" << ok;
    QTest::newRow("query is not part of the name") << "http://h.example/a/notes-ru.txt?x=a/b" << "notes-ru.txt" << ok;
    QTest::newRow("blank") << "http://h.example/Setup 1.exe" << "Setup 1.exe" << ok;
    QTest::newRow("encoded blank") << "http://h.example/Setup%201.exe" << "Setup 1.exe" << ok;
    QTest::newRow("non-Latin letters") << QStringLiteral("http://h.example/Примечания.txt") << QStringLiteral("Примечания.txt")
                                       << ok;
    QTest::newRow("encoded non-Latin letters") << "http://h.example/%D0%9F%D1%80%D0%B8.txt" << QStringLiteral("При.txt") << ok;
    QTest::newRow("brackets and signs") << "http://h.example/fw(2)+v1,final'.bsk" << "fw(2)+v1,final'.bsk" << ok;
    QTest::newRow("no slash at all") << "notes.txt" << "notes.txt" << ok;
    // An empty address and an address ending in a slash both leave an empty name, refused as
    // Empty.
    QTest::newRow("empty") << "" << "" << NameRefusal::Empty;
    QTest::newRow("ends in a slash") << "http://h.example/a/" << "" << NameRefusal::Empty;
    // A leading dot is refused as Hidden, which also covers "..", plain or encoded.
    QTest::newRow("dot dot") << "http://h.example/a/.." << "" << NameRefusal::Hidden;
    QTest::newRow("dot dot, encoded") << "http://h.example/a/%2E%2E" << "" << NameRefusal::Hidden;
    QTest::newRow("hidden file") << "http://h.example/.bashrc" << "" << NameRefusal::Hidden;
    // The encoded slash is decoded inside the last segment rather than splitting it, so the name
    // itself holds a separator.
    QTest::newRow("encoded slash") << "http://h.example/a/x%2F..%2F..%2Fx.txt" << "" << NameRefusal::Separator;
    QTest::newRow("backslash") << "http://h.example/a/x\\..\\x.txt" << "" << NameRefusal::Separator;
    QTest::newRow("encoded backslash") << "http://h.example/a/x%5C..%5Cx.txt" << "" << NameRefusal::Separator;
    QTest::newRow("line feed") << "http://h.example/a%0Ab.txt" << "" << NameRefusal::Control;
    QTest::newRow("NUL") << "http://h.example/a%00.txt" << "" << NameRefusal::Control;
    QTest::newRow("DEL") << "http://h.example/a%7F.txt" << "" << NameRefusal::Control;
    // A 256-character name is expected to be refused as Unsupported.
    QTest::newRow("longer than the file system takes") << "http://h.example/" + QString(256, u'n') << ""
                                                       << NameRefusal::Unsupported;
    // The updater's own settings file name is refused whatever its letter case.
    QTest::newRow("updater settings") << "http://h.example/Fetchwright.ini" << "" << NameRefusal::UpdaterSettings;
    QTest::newRow("updater settings, other case") << "http://h.example/FETCHWRIGHT.INI" << ""
                                                  << NameRefusal::UpdaterSettings;
}

// On any refusal the name is expected to be empty, so a caller cannot use a refused name by
// mistake.
void TestUpdateInfo::localName()
{
    QFETCH(QString, address);
    QFETCH(QString, name);
    QFETCH(NameRefusal, refusal);
    const LocalName local = SafeLocalName(address);
    QCOMPARE(local.name, name);
    QCOMPARE(local.refusal, refusal);
    // A refusal says why, and names what it refused without its control characters.
    const QString text = RefusedNameText(local);
    // RefusedNameText is empty exactly when nothing was refused.
    QCOMPARE(text.isEmpty(), refusal == NameRefusal::None);
    // Line feed is the only control character allowed in the text, so it may span lines. A NUL,
    // DEL or decoded line feed from the name must not show up there in any other form.
    for (const QChar c : text)
        QVERIFY(c.category() != QChar::Other_Control || c == u'\n');
}

// ParseSoftwareInfo must match a language code of exactly two characters, with case mattering.
// "rus" and "EN" find no notes line, and a language without a line gives an empty address.
void TestUpdateInfo::softwareNotesLine_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("notes");
    QTest::newRow("en, first of two") << "en" << "http://h/en1.txt";
    QTest::newRow("ru") << "ru" << "http://h/ru.txt";
    QTest::newRow("longer than two characters") << "rus" << "";
    QTest::newRow("case matters") << "EN" << "";
    QTest::newRow("no line") << "de" << "";
}

void TestUpdateInfo::softwareNotesLine()
{
    QFETCH(QString, language);
    QFETCH(QString, notes);
    // The installer line begins like a language line: it is never taken for one.
    const QStringList lines{"1.0.21", "en:http://h/setup.run", "ru http://h/ru.txt", "en;http://h/en1.txt",
                            "en;http://h/en2.txt"};
    const SoftwareInfo info = ParseSoftwareInfo(lines, language);
    QCOMPARE(info.version, QStringLiteral("1.0.21"));
    QCOMPARE(info.installerAddress, QStringLiteral("en:http://h/setup.run"));
    QCOMPARE(info.notesAddress, notes);
}

// Firmware lines come in groups of four: a header, then test, install and notes addresses. A
// header matches when its second and third characters are the language code. "[ru]", "(ru)" and
// "xru-anything" all match, but a header that begins with the code does not.
void TestUpdateInfo::firmwareGroups_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QStringList>("tests");
    QTest::addColumn<int>("complete");

    const QStringList two{"[ru]", "t1", "i1", "n1", "(ru)", "t2", "i2", "n2", "[en]", "t3", "i3", "n3"};
    QTest::newRow("two groups for ru") << two << "ru" << QStringList{"t1", "t2"} << 2;
    QTest::newRow("one for en") << two << "en" << QStringList{"t3"} << 1;
    QTest::newRow("line beginning with ru does not match") << QStringList{"ru", "t1", "i1", "n1"} << "ru"
                                                           << QStringList{} << 0;
    QTest::newRow("characters after the code are free") << QStringList{"xru-anything", "t1", "i1", "n1"} << "ru"
                                                         << QStringList{"t1"} << 1;
    // A header and test line with no install or notes line still give a group with its test
    // address, but not a whole group.
    QTest::newRow("short last group") << QStringList{"[en]", "t1", "i1", "n1", "[ru]", "t2"} << "ru"
                                      << QStringList{"t2"} << 0;
    // A header with no test line after it gives no group at all.
    QTest::newRow("group without its line 2") << QStringList{"[ru]"} << "ru" << QStringList{} << 0;
}

void TestUpdateInfo::firmwareGroups()
{
    QFETCH(QStringList, lines);
    QFETCH(QString, language);
    QFETCH(QStringList, tests);
    QFETCH(int, complete);
    QStringList found;
    int whole = 0;
    for (const FirmwareGroup &group : FirmwareGroupsFor(lines, language)) {
        found.append(group.testAddress);
        // A group is whole only when both installAddress and notesAddress test true.
        whole += group.installAddress && group.notesAddress ? 1 : 0;
    }
    QCOMPARE(found, tests);
    QCOMPARE(whole, complete);
}

// FirmwareDeviceInfo always gives three program records. Missing records are zero, and modules
// past the third are dropped.
void TestUpdateInfo::deviceInformationForFirmware()
{
    std::vector<TProg> modules(2);
    modules[0].Kind = 1;
    modules[0].GeometryFactor1 = 512;
    modules[0].GeometryFactor2 = 64;
    modules[0].Version = 7;
    modules[1].Kind = 2;
    const TDeviceInfo two = FirmwareDeviceInfo(modules);
    QCOMPARE(two.count(), std::uint16_t(3));
    // Only the product of the two geometry factors is checked. The module's 512 × 64 is replaced
    // by the host's geometry for kind 1, while its Version 7 is kept.
    QCOMPARE(two.programs[0].GeometryFactor1 * two.programs[0].GeometryFactor2, 276576);
    QCOMPARE(two.programs[0].Version, 7u);
    QCOMPARE(two.programs[1].GeometryFactor1 * two.programs[1].GeometryFactor2, 131064);
    // The third record has no module behind it, so its kind and version are 0.
    QCOMPARE(two.programs[2].Kind, std::uint16_t(0));
    QCOMPARE(two.programs[2].Version, 0u);

    modules.resize(4);
    modules[2].Kind = 3;
    modules[3].Kind = 1;
    modules[0].Kind = 9;   // a kind the host has no geometry for keeps its own
    const TDeviceInfo four = FirmwareDeviceInfo(modules);
    // With four modules the count stays 3; the fourth module is not reported.
    QCOMPARE(four.count(), std::uint16_t(3));
    QCOMPARE(four.programs[0].GeometryFactor1 * four.programs[0].GeometryFactor2, 512 * 64);
    // Kind 3 also takes the host's geometry, even though the module gave none.
    QCOMPARE(four.programs[2].GeometryFactor1 * four.programs[2].GeometryFactor2, 231168);
}

void TestUpdateInfo::userAgents()
{
    // The software user agent puts the running version between the fixed prefix and "SW_v1".
    QCOMPARE(SoftwareUserAgent(QStringLiteral("1.0.20")), QStringLiteral("Norvak_updater 1.0.20 SW_v1"));

    TDeviceInfo device;
    device.programs.resize(3);
    // With no record of kind 1, FirmwareUserAgent gives no value.
    QVERIFY(!FirmwareUserAgent(device));
    device.programs[0].Kind = 1;
    device.programs[0].ModificationByte = 0;
    device.programs[0].ModificationWord = 80;
    device.programs[0].ModificationCode = 1;
    device.programs[2].Kind = 1;
    device.programs[2].ModificationByte = 3;
    device.programs[2].ModificationWord = 1000;
    device.programs[2].ModificationCode = 255;
    // The version part is ModificationByte.ModificationWord.ModificationCode. When records 0 and 2
    // both have kind 1, record 2 is expected to supply it.
    QCOMPARE(FirmwareUserAgent(device).value_or(QString()), QStringLiteral("Norvak_updater 3.1000.255 FW_v1"));
    device.programs[2].Kind = 2;
    // Once record 2 is no longer kind 1, record 0 supplies the values instead.
    QCOMPARE(FirmwareUserAgent(device).value_or(QString()), QStringLiteral("Norvak_updater 0.80.1 FW_v1"));
}

QTEST_GUILESS_MAIN(TestUpdateInfo)
#include "tst_update_info.moc"
