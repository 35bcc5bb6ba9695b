// The open-reflectogram list without a window: its columns and their chooser, the cell texts of
// a document's row, the column widths, the colour of a new row, what a selection enables, and
// the upper dock bar's refusal of the list panel.
#include "shell/DocListColumns.h"
#include "shell/NavigatorRules.h"

#include <QTest>

// Registers both types with the meta-type system so that QTest::addColumn and QFETCH can carry
// them as row values in the data-driven tests below.
Q_DECLARE_METATYPE(DocListSelection)
Q_DECLARE_METATYPE(TRGParams)

namespace {
// Builds a header with the new-form flag set, the date 5.3.26, the time 9:07 and impedance 75. The
// date row expects " 5- 3-2026/ 9: 7", so the two-digit year is shown as 2026 and day, month, hour
// and minute are padded with spaces to two places.
TRGHeader newFormHeader()
{
    TRGHeader header;
    header.Flags = TRGHeader::NewFormFlag;
    header.Day = 5;
    header.Month = 3;
    header.Year = 26;
    header.Hour = 9;
    header.Minute = 7;
    header.Impedance = 75;
    return header;
}

// Only the range multiplier and the unit vary between rows. Title, name, gain, pulse and velocity
// factor stay fixed, so each cell row can expect the same text. The expected range cells are 1 and
// 0 giving " 12.5 м", 2 and 0 giving "   25 м", and 4 and 1 giving "  150 фт".
TRGParams params(int rangeMul, int units)
{
    TRGParams block;
    block.Title = QStringLiteral("trace");
    block.Name = QStringLiteral("pair 4");
    block.RangeMul = std::uint8_t(rangeMul);
    block.Units = std::uint8_t(units);
    block.GainDb = 12;
    block.PulseNs = 100.0;
    block.ShownKuk = 1.5;
    block.Length = 1234.5678;
    return block;
}
} // namespace

// Each private slot is one test case. A slot ending in _data supplies the rows that QtTest feeds
// to the slot of the same name without the suffix.
class DocListColumnsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void firstRebuildShowsNumberNameAndLength();
    void chooserShowsAndHidesButNeverTheNumber();
    void titlesTakeOnlyAListOfNine_data();
    void titlesTakeOnlyAListOfNine();
    void widthsShareTheListByWeight();
    void cellTexts_data();
    void cellTexts();
    void rowCellsFollowTheShownColumns();
    void selection_data();
    void selection();
    void newRowTakesTheFirstFreeColour_data();
    void newRowTakesTheFirstFreeColour();
    void upperDockBarRefusesOnlyTheListPanel();
    void markerFieldReach_data();
    void markerFieldReach();
};

// A fresh list shows no columns until the first settle. That settle shows number, name and length.
// A second settle must not reset them: after name is hidden, the result is still {0, 3}.
void DocListColumnsTest::firstRebuildShowsNumberNameAndLength()
{
    DocListColumns columns;
    QVERIFY(columns.shownColumns().isEmpty());
    columns.settleFirstRebuild();
    QCOMPARE(columns.shownColumns(), (QList<int>{0, 1, 3}));
    // Later rebuilds keep what the user chose.
    columns.toggle(1);
    columns.settleFirstRebuild();
    QCOMPARE(columns.shownColumns(), (QList<int>{0, 3}));
    QCOMPARE(columns.title(0), QStringLiteral("№"));
    QCOMPARE(columns.title(8), QStringLiteral("R, Ом"));
}

// Toggling the number column, index 9 or -1 changes nothing. The shown list stays sorted by column
// index whatever the order of toggles: adding 2 and 8 and removing 3 gives {0, 1, 2, 8}.
void DocListColumnsTest::chooserShowsAndHidesButNeverTheNumber()
{
    DocListColumns columns;
    columns.settleFirstRebuild();
    columns.toggle(0);
    columns.toggle(9);
    columns.toggle(-1);
    QCOMPARE(columns.shownColumns(), (QList<int>{0, 1, 3}));
    columns.toggle(2);
    columns.toggle(8);
    columns.toggle(3);
    QCOMPARE(columns.shownColumns(), (QList<int>{0, 1, 2, 8}));
}

// Only a list of exactly nine titles is accepted. Eight, ten or none returns false and leaves the
// default titles, so title 4 stays "Дата/Время".
void DocListColumnsTest::titlesTakeOnlyAListOfNine_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("taken");
    QTest::newRow("eight") << 8 << false;
    QTest::newRow("nine") << 9 << true;
    QTest::newRow("ten") << 10 << false;
    QTest::newRow("none") << 0 << false;
}

void DocListColumnsTest::titlesTakeOnlyAListOfNine()
{
    QFETCH(int, count);
    QFETCH(bool, taken);
    QStringList titles;
    for (int i = 0; i < count; ++i)
        titles << QStringLiteral("T%1").arg(i);
    DocListColumns columns;
    QCOMPARE(columns.setTitles(titles), taken);
    QCOMPARE(columns.title(4), taken ? QStringLiteral("T4") : QStringLiteral("Дата/Время"));
}

void DocListColumnsTest::widthsShareTheListByWeight()
{
    DocListColumns columns;
    columns.settleFirstRebuild();
    // Weights 3 + 10 + 8 = 21 over 192 pixels; "№" is 22 whatever its share.
    QCOMPARE(columns.widths(192), (QList<int>{22, 92, 74}));
    columns.toggle(2);   // comment, weight 20: sum 41
    // With weight 41 over 410 pixels, name takes 410*10/41 = 100 and gets 101, comment 200 gets
    // 201, and length 80 gets 81. The first case fits the same pattern: 192*10/21 = 91.4 gives 92
    // and 192*8/21 = 73.1 gives 74. Each weighted width is the truncated share plus one.
    QCOMPARE(columns.widths(410), (QList<int>{22, 101, 201, 81}));
}

// One row per column. Pulse is right-aligned to four places, the velocity factor to six with three
// decimals, and gain and impedance are not padded. Only date and impedance depend on the new-form
// flag; without it they read "Неизвестно". The number column gives an empty text, since a row's
// number does not come from the block.
void DocListColumnsTest::cellTexts_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<TRGParams>("block");
    QTest::addColumn<bool>("newForm");
    QTest::addColumn<QString>("text");
    QTest::newRow("name is the title") << 1 << params(1, 0) << true << "trace";
    QTest::newRow("comment is the header name") << 2 << params(1, 0) << true << "pair 4";
    QTest::newRow("shortest range in metres") << 3 << params(1, 0) << true << " 12.5 м";
    QTest::newRow("longer range in feet") << 3 << params(4, 1) << true << "  150 фт";
    QTest::newRow("other unit shows metres") << 3 << params(4, 7) << true << "   50 м";
    QTest::newRow("date and time") << 4 << params(1, 0) << true << " 5- 3-2026/ 9: 7";
    QTest::newRow("old form has no date") << 4 << params(1, 0) << false << "Неизвестно";
    QTest::newRow("gain") << 5 << params(1, 0) << true << "12";
    QTest::newRow("pulse") << 6 << params(1, 0) << true << " 100";
    QTest::newRow("velocity factor") << 7 << params(1, 0) << true << " 1.500";
    QTest::newRow("impedance") << 8 << params(1, 0) << true << "75";
    QTest::newRow("old form has no impedance") << 8 << params(1, 0) << false << "Неизвестно";
    QTest::newRow("number column has no cell") << 0 << params(1, 0) << true << "";
}

void DocListColumnsTest::cellTexts()
{
    QFETCH(int, column);
    QFETCH(TRGParams, block);
    QFETCH(bool, newForm);
    QFETCH(QString, text);
    TRGHeader header = newFormHeader();
    if (!newForm)
        header.Flags = 0;
    QCOMPARE(DocListCellText(column, block, header), text);
}

// Row cells hold one text per shown column but skip the number column, so three shown columns give
// two texts. After name is hidden and gain shown, the texts follow column index: range (3) before
// gain (5).
void DocListColumnsTest::rowCellsFollowTheShownColumns()
{
    DocListColumns columns;
    columns.settleFirstRebuild();
    QCOMPARE(DocListRowCells(columns, params(2, 0), newFormHeader()), (QStringList{"trace", "   25 м"}));
    columns.toggle(1);
    columns.toggle(5);
    QCOMPARE(DocListRowCells(columns, params(2, 0), newFormHeader()), (QStringList{"   25 м", "12"}));
}

// The row names call the first flag comparison and the second bringing one row forward. With {1,
// 0, 1}, two rows share the first row's unit, so comparison is enabled. With {0, 1, 1}, the first
// row is alone in its unit, so only the second flag is set. An empty selection enables neither.
void DocListColumnsTest::selection_data()
{
    QTest::addColumn<QList<int>>("units");
    QTest::addColumn<DocListSelection>("expected");
    QTest::newRow("nothing selected") << QList<int>{} << DocListSelection{false, false};
    QTest::newRow("one row comes forward") << QList<int>{0} << DocListSelection{false, true};
    QTest::newRow("two in metres compare") << QList<int>{0, 0} << DocListSelection{true, false};
    QTest::newRow("two in feet compare") << QList<int>{1, 1} << DocListSelection{true, false};
    QTest::newRow("metres and feet do not") << QList<int>{0, 1} << DocListSelection{false, true};
    QTest::newRow("the first decides the unit") << QList<int>{1, 0, 1} << DocListSelection{true, false};
    QTest::newRow("first alone in its unit") << QList<int>{0, 1, 1} << DocListSelection{false, true};
}

void DocListColumnsTest::selection()
{
    QFETCH(QList<int>, units);
    QFETCH(DocListSelection, expected);
    QCOMPARE(EvaluateDocListSelection(units), expected);
}

// The expected swatches fit the least-used colour with ties going to the lowest index. With 0 to
// 99 each used once, the result is 0. With 0 used twice, it is 1. With {1, 2} in use, 0 is unused
// and comes first.
void DocListColumnsTest::newRowTakesTheFirstFreeColour_data()
{
    QTest::addColumn<QList<int>>("inUse");
    QTest::addColumn<int>("swatch");
    QTest::newRow("first row") << QList<int>{} << 0;
    QTest::newRow("after a middle row was closed") << QList<int>{0, 2} << 1;
    QTest::newRow("after the first was closed") << QList<int>{1, 2} << 0;
    QTest::newRow("all in order") << QList<int>{0, 1, 2} << 3;
    QList<int> all;
    for (int i = 0; i < 100; ++i)
        all << i;
    QTest::newRow("every colour taken") << all << 0;
    QTest::newRow("and one more") << (all + QList<int>{0}) << 1;
}

void DocListColumnsTest::newRowTakesTheFirstFreeColour()
{
    QFETCH(QList<int>, inUse);
    QFETCH(int, swatch);
    QCOMPARE(FirstFreeSwatch(inUse, 100), swatch);
}

void DocListColumnsTest::upperDockBarRefusesOnlyTheListPanel()
{
    // Only the exact object name "Panel5" is refused; other panels and tool bars are accepted.
    QVERIFY(!UpperDockBarAccepts(QStringLiteral("Panel5")));
    QVERIFY(UpperDockBarAccepts(QStringLiteral("CablePanel")));
    QVERIFY(UpperDockBarAccepts(QStringLiteral("NavigatorToolBar")));
}

// Both edges of the 60 x 20 field count as on it, so (60, 20) is on. "Near" reaches 30 pixels past
// each edge: 60 + 30 = 90 is near, 91 is not, and likewise -30 above is near while -31 is not.
void DocListColumnsTest::markerFieldReach_data()
{
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<bool>("onField");
    QTest::addColumn<bool>("near");
    // A field of 60 x 20.
    QTest::newRow("inside") << QPoint(10, 10) << true << true;
    QTest::newRow("corner") << QPoint(60, 20) << true << true;
    QTest::newRow("just left") << QPoint(-1, 10) << false << true;
    QTest::newRow("30 above") << QPoint(10, -30) << false << true;
    QTest::newRow("31 above") << QPoint(10, -31) << false << false;
    QTest::newRow("30 right") << QPoint(90, 10) << false << true;
    QTest::newRow("31 right") << QPoint(91, 10) << false << false;
    QTest::newRow("far below") << QPoint(10, 200) << false << false;
}

void DocListColumnsTest::markerFieldReach()
{
    QFETCH(QPoint, at);
    QFETCH(bool, onField);
    QFETCH(bool, near);
    QCOMPARE(PointOnMarkerField(at, QSize(60, 20)), onField);
    QCOMPARE(PointNearMarkerField(at, QSize(60, 20)), near);
}

// Runs the tests under a QCoreApplication with no GUI. The moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(DocListColumnsTest)
#include "tst_doc_list_columns.moc"
