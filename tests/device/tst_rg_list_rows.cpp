// What the notebook window shows, without a window: the texts of each row, which slots become
// rows, the column widths and the layout; and what the device information dialog shows of
// the module records.
#include "device/ModuleTexts.h"
#include "device/RGListRows.h"

#include <QTest>
#include <cstring>

// Declaring both types as metatypes lets the data functions below carry ModuleTexts and
// QList<TProg> as QTest columns.
Q_DECLARE_METATYPE(ModuleTexts)
Q_DECLARE_METATYPE(TProg)

namespace {
// Every entry gets the same date (day 7, month 11, year 24) and time (9:05), so each row's date
// and time columns read "07-11-2024" and "09:05". Only the name, length, gain, pulse and cable
// vary.
TRGListEntry entryOf(const char *name, int range, int unit, int gain, int pulse, const char *cable = "RG58")
{
    TRGListEntry entry;
    TRGDeviceHeader &h = entry.header;
    // Copies at most the array's size and never appends a terminator, so a name as long as the
    // array fills it with no terminator. namesWithoutTerminatorAreBounded relies on this.
    std::memcpy(h.Name.data(), name, std::min(std::strlen(name), h.Name.size()));
    h.RangeExp = std::uint8_t(range);
    h.Units = std::uint8_t(unit);
    h.GainCode = std::uint8_t(gain);
    h.PulseIndex = std::uint8_t(pulse);
    h.Day = 7;
    h.Month = 11;
    h.Year = 24;
    h.Hour = 9;
    h.Minute = 5;
    entry.cable.R = 50.0;
    entry.cable.k = 1.52;
    entry.cable.name = QString::fromLatin1(cable);
    return entry;
}

// Marks the record present. The expected texts below treat kind 1 as the base module and kind 2 as
// the replaceable one.
TProg moduleOf(int kind, int word, int byte, int code, std::uint32_t version)
{
    TProg record;
    record.Present = 1;
    record.Kind = std::uint16_t(kind);
    record.ModificationWord = std::uint16_t(word);
    record.ModificationByte = std::uint8_t(byte);
    record.ModificationCode = std::uint8_t(code);
    record.Version = version;
    return record;
}
} // namespace

class RGListRowsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Traced from the rows: the length is 12.5 times two to the range exponent, so 0 gives 12.5
    // and 3 gives 100. In feet it is tripled, so 7 gives 4800.0. The number is padded to six
    // characters before the unit. The gain is the code times 3, right-aligned in two characters,
    // so 4 gives "12" and 0 gives " 0". Pulse indexes 0 to 3 read 7, 25, 100 and 500 ns.
    void rowTexts_data()
    {
        QTest::addColumn<int>("range");
        QTest::addColumn<int>("unit");
        QTest::addColumn<int>("gain");
        QTest::addColumn<int>("pulse");
        QTest::addColumn<QString>("length");
        QTest::addColumn<QString>("gainText");
        QTest::addColumn<QString>("pulseText");
        QTest::newRow("shortest range in metres keeps a decimal") << 0 << 0 << 4 << 2 << "12.5   м" << "12 дБ" << "100 нс";
        QTest::newRow("longer range in metres without decimals") << 3 << 0 << 0 << 0 << "100    м" << " 0 дБ" << "7 нс";
        QTest::newRow("feet keep a decimal") << 3 << 1 << 10 << 3 << "300.0  фт" << "30 дБ" << "500 нс";
        QTest::newRow("longest range in feet fills the field") << 7 << 1 << 1 << 1 << "4800.0 фт" << " 3 дБ" << "25 нс";
        // Unit code 2 is neither 0 nor 1, and it still reads as metres: range 1 gives 25.
        QTest::newRow("an unknown unit shows metres") << 1 << 2 << 4 << 1 << "25     м" << "12 дБ" << "25 нс";
        QTest::newRow("a pulse past the table shows nothing") << 2 << 0 << 4 << 4 << "50     м" << "12 дБ" << "";
        QTest::newRow("the last pulse index byte") << 2 << 0 << 4 << 255 << "50     м" << "12 дБ" << "";
    }
    void rowTexts()
    {
        QFETCH(int, range);
        QFETCH(int, unit);
        QFETCH(int, gain);
        QFETCH(int, pulse);
        QFETCH(QString, length);
        QFETCH(QString, gainText);
        QFETCH(QString, pulseText);
        // The entry number, 17, becomes the first column's text whatever the slot holds.
        const QStringList texts = RGListRowTexts(entryOf("FEEDER-3", range, unit, gain, pulse), 17);
        QCOMPARE(texts, (QStringList{"17", "FEEDER-3", length, "07-11-2024", "09:05", gainText, pulseText, "RG58"}));
    }

    void namesWithoutTerminatorAreBounded()
    {
        // Seventeen characters and no terminator: the name stops after sixteen.
        TRGListEntry entry = entryOf("ABCDEFGHIJKLMNOPQ", 0, 0, 0, 0, "CABLE-NAME-OF-17Q");
        const QStringList texts = RGListRowTexts(entry, 1);
        QCOMPARE(texts[1], QStringLiteral("ABCDEFGHIJKLMNOP"));
        QCOMPARE(texts[7], QStringLiteral("CABLE-NAME-OF-17"));
    }

    // A slot becomes a row only when it has a name, and its entry number is its index plus one:
    // entries[4] becomes entry 5. Slot 6 has a gain code but no name, so it yields nothing.
    void onlyNamedSlotsBecomeRows()
    {
        std::vector<TRGListEntry> entries(8);
        entries[0] = entryOf("ONE", 0, 0, 0, 0);
        entries[1] = entryOf("TWO", 0, 0, 0, 0);
        entries[4] = entryOf("FIVE", 0, 0, 0, 0);
        entries[6].header.GainCode = 3;   // a slot the reading touched without a name
        const std::vector<RGListRow> rows = RGListRows(entries);
        QCOMPARE(rows.size(), std::size_t(3));
        QCOMPARE(rows[0].entryNumber, 1);
        QCOMPARE(rows[1].entryNumber, 2);
        QCOMPARE(rows[2].entryNumber, 5);
        QCOMPARE(rows[2].texts.mid(0, 2), (QStringList{"5", "FIVE"}));
    }

    void columnWidths_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<QList<int>>("widths");
        // Each column is a fixed share of the width, rounded down. The shares are 4, 25, 12, 14,
        // 11, 11, 8 and 12 hundredths, which add to 97, so 600 pixels give 582 of columns.
        QTest::newRow("600") << 600 << QList<int>{24, 150, 72, 84, 66, 66, 48, 72};
        // For example, 333 × 0.14 = 46.62 gives 46.
        QTest::newRow("333 rounds each column down") << 333 << QList<int>{13, 83, 39, 46, 36, 36, 26, 39};
        QTest::newRow("empty") << 0 << QList<int>{0, 0, 0, 0, 0, 0, 0, 0};
    }
    void columnWidths()
    {
        QFETCH(int, width);
        QFETCH(QList<int>, widths);
        const auto computed = RGListColumnWidths(width);
        QCOMPARE(QList<int>(computed.begin(), computed.end()), widths);
    }

    void layout()
    {
        // The list keeps the 8-pixel margin on the left and right, giving 640 − 16 = 624. Its
        // height is 400 − 8 − 5 − 27 − 27 = 333. Both buttons sit 5 pixels below it at y 346.
        // Button3 is right-aligned with the list: 8 + 624 − 90 = 542.
        const RGListLayout layout = LayoutRGList({QSize(640, 400), QPoint(8, 8), QSize(100, 27), QSize(90, 27), 22});
        QCOMPARE(layout.list, QRect(8, 8, 624, 333));
        QCOMPARE(layout.button1, QPoint(8, 346));
        QCOMPARE(layout.button3, QPoint(542, 346));
    }

    void moduleTexts_data()
    {
        QTest::addColumn<QList<TProg>>("records");
        QTest::addColumn<ModuleTexts>("texts");
        const TProg base = moduleOf(1, 80, 1, 2, 0x01050002);
        const TProg replaceable = moduleOf(2, 84, 0, 7, 0x01060000);
        ModuleTexts both;
        both.Edit1 = QStringLiteral("РК-62C");
        both.Edit2 = QStringLiteral("80.01.02");
        both.Edit3 = QStringLiteral("RK-1");
        both.Edit4 = QStringLiteral("01.05.00.02");
        both.Edit5 = QStringLiteral("RA-624D");
        both.Edit6 = QStringLiteral("84.00.07");
        both.Edit7 = QStringLiteral("RA-2");
        both.Edit8 = QStringLiteral("01.06.00.00");
        // A default record at the end is not marked present and adds no texts.
        QTest::newRow("both modules") << QList<TProg>{base, replaceable, TProg{}} << both;

        ModuleTexts baseOnly = both;
        // A field left as nullopt keeps whatever the dialog showed before.
        baseOnly.Edit5 = baseOnly.Edit6 = baseOnly.Edit7 = baseOnly.Edit8 = std::nullopt;
        QTest::newRow("only a base module leaves the others") << QList<TProg>{base, TProg{}, TProg{}} << baseOnly;

        ModuleTexts unknown;
        unknown.Edit5 = QStringLiteral("-");
        unknown.Edit6 = QStringLiteral("83.123.05");
        unknown.Edit7 = QStringLiteral("RA-2");
        unknown.Edit8 = QStringLiteral("255.00.10.09");
        // Word 83 names no known module, so the name is "-". The version's bytes read in decimal:
        // 0xFF gives 255 and 0x0A gives 10.
        QTest::newRow("an unknown replaceable module")
            << QList<TProg>{moduleOf(2, 83, 123, 5, 0xFF000A09)} << unknown;
        ModuleTexts unknownBase;
        unknownBase.Edit1 = QStringLiteral("-");
        unknownBase.Edit2 = QStringLiteral("81.00.00");
        unknownBase.Edit3 = QStringLiteral("RK-1");
        unknownBase.Edit4 = QStringLiteral("00.00.00.00");
        // The record of kind 3 changes no field, so only the base module's four fields are set.
        QTest::newRow("an unknown base module and a record of another kind")
            << QList<TProg>{moduleOf(1, 81, 0, 0, 0), moduleOf(3, 84, 1, 1, 1)} << unknownBase;
    }
    void moduleTexts()
    {
        QFETCH(QList<TProg>, records);
        QFETCH(ModuleTexts, texts);
        const std::vector<TProg> list(records.begin(), records.end());
        const ModuleTexts shown = ModuleTextsOf(list, QStringLiteral("RK-1"), QStringLiteral("RA-2"));
        // Comparing field by field names the field that differs when the test fails. The
        // comparison with == then also covers Edit3 and Edit7.
        QCOMPARE(shown.Edit1, texts.Edit1);
        QCOMPARE(shown.Edit2, texts.Edit2);
        QCOMPARE(shown.Edit4, texts.Edit4);
        QCOMPARE(shown.Edit5, texts.Edit5);
        QCOMPARE(shown.Edit6, texts.Edit6);
        QCOMPARE(shown.Edit8, texts.Edit8);
        QVERIFY(shown == texts);
    }
};

QTEST_GUILESS_MAIN(RGListRowsTest)
#include "tst_rg_list_rows.moc"
