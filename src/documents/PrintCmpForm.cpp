/*
 * Builds the comparison report page once, from the constructor: a title band, headings, fixed row
 * texts, two value columns, table lines, two graph images and a footer picture, all created as
 * named children of one ReportPage. Other code reaches any of them by name through label().
 * FillColumn then writes nine texts into one column and matches them to rows by their position in
 * MeasurementRows. That table, the values array in FillColumn and the fixed row texts must
 * therefore stay in the same order.
 */
#include "documents/PrintCmpForm.h"

#include "documents/PrintForm.h"

namespace {
// The value labels of one row: column 1 and column 2.
struct ValueRow {
    const char *first;
    const char *second;
    // Where the fixed text is two lines (34 high) and the value is one line (17), the value sits 8
    // lower. For example, the length row's value is at 200 while its text is at 192.
    int top;
    int height;
};

// FillColumn's values array follows this order: name, length, pulse, gain, averages, measured
// time, cable, kuk, impedance. A row added here needs its value added there too, because that loop
// is bounded by this table's size.
constexpr ValueRow MeasurementRows[] = {
    {"QRLabel7", "QRLabel8", 152, 34},   {"QRLabel10", "QRLabel11", 200, 17}, {"QRLabel13", "QRLabel14", 240, 17},
    {"QRLabel16", "QRLabel17", 272, 17}, {"QRLabel19", "QRLabel20", 296, 17}, {"QRLabel22", "QRLabel23", 320, 34},
    {"QRLabel26", "QRLabel27", 408, 17}, {"QRLabel29", "QRLabel30", 440, 17}, {"QRLabel32", "QRLabel33", 480, 17},
};
} // namespace

TPrintCmp::TPrintCmp(QWidget *owner) : QWidget(owner)
{
    // This must run before buildReport, because it registers the compiled-in pictures that the
    // footer picture is loaded from.
    setUpReportForm(*this, QStringLiteral("PrintCmp"), 0xF1EFEF);
    buildReport();
}

TPrintCmp::~TPrintCmp() = default;

void TPrintCmp::buildReport()
{
    Report = newReportPage(*this);

    TitleBand1 = new ReportBand(Report, QStringLiteral("TitleBand1"), QRect(38, 38, 1047, 26));
    auto *title = new ReportLabel(TitleBand1, QStringLiteral("QRLabel3"), QRect(0, 1, 1049, 25),
                                  QStringLiteral("Cравнение рефлектограмм"));
    title->alignment = Qt::AlignHCenter;
    title->frame = true;
    title->font = reportTitleFont();

    // The two column headings sit at x 192 and 264, the same x as the value columns built below.
    addReportLabels(Report,
                    {{"QRLabel5", {50, 104, 135, 37}, "Параметры измерения"},
                     {"QRLabel37", {192, 112, 63, 19}, "РФГ №1"},
                     {"QRLabel40", {264, 112, 63, 19}, "РФГ №2"},
                     {"QRLabel24", {48, 380, 145, 19}, "Параметры кабеля"},
                     {"QRLabel34", {48, 533, 137, 19}, "Маркеры"}},
                    reportHeadingFont());
    // The fixed texts at x 48 share their tops with the value rows. The empty labels start blank:
    // the banner under the title, the three marker values beside their texts at 560, 584 and 608,
    // and two others.
    addReportLabels(Report, {
        {"QRLabel6", {48, 152, 145, 34}, "Название измерения"},
        {"QRLabel9", {48, 192, 145, 34}, "Длина анализируемого участка"},
        {"QRLabel12", {48, 232, 145, 34}, "Длительность зондирующего импульса"},
        {"QRLabel15", {48, 272, 145, 17}, "Коэффициент усиления"},
        {"QRLabel18", {48, 296, 145, 17}, "Накопление"},
        {"QRLabel21", {48, 320, 145, 34}, "Дата/Время измерения"},
        {"QRLabel25", {48, 408, 137, 17}, "Тип кабеля"},
        {"QRLabel28", {48, 432, 137, 34}, "Коэффициент укорочения"},
        {"QRLabel31", {48, 472, 137, 34}, "Волновое сопротивление"},
        {"QRLabel35", {48, 560, 193, 17}, "Положение первого маркера"},
        {"QRLabel38", {48, 584, 193, 17}, "Положение второго маркера"},
        {"QRLabel41", {48, 608, 193, 17}, "Расстояние между маркерами"},
        {"QRLabel1", {160, 736, 433, 17}, "Рефлектометр импульсный DO-624 - программное обеспечение для ПК"},
        {"QRLabel4", {40, 65, 1041, 34}, ""},    {"QRLabel36", {248, 560, 81, 17}, ""},
        {"QRLabel39", {248, 584, 81, 17}, ""},  {"QRLabel42", {248, 608, 81, 17}, ""},
        {"QRLabel44", {40, 680, 289, 41}, ""},  {"QRLabel2", {848, 736, 234, 17}, ""},
    });
    // The two value columns, centred under their headings.
    for (const ValueRow &row : MeasurementRows) {
        // Column 1 spans 192 to 262 and column 2 spans 264 to 329. They lie between the vertical
        // lines at 188 and 262 and the box's right edge at 330.
        auto *first = new ReportLabel(Report, QString::fromLatin1(row.first), QRect(192, row.top, 70, row.height));
        auto *second = new ReportLabel(Report, QString::fromLatin1(row.second), QRect(264, row.top, 65, row.height));
        first->alignment = second->alignment = Qt::AlignHCenter;
    }
    // These labels can be looked up only now, since label() finds them by name among those created
    // above.
    for (const char *centred : {"QRLabel4", "QRLabel37", "QRLabel40"})
        label(QString::fromLatin1(centred))->alignment = Qt::AlignHCenter;
    label(QStringLiteral("QRLabel2"))->alignment = Qt::AlignRight;

    using Kind = ReportShape::Kind;
    // There are three boxes, each with its row and column lines: the measurement table, the cable
    // table and the marker table. The last entry is the rule above the footer, drawn across the
    // full page width at 733.
    addReportShapes(Report, {
        {"QRShape2", Kind::Box, {40, 100, 290, 255}},            {"QRShape4", Kind::HorizontalLine, {40, 144, 290, 1}},
        {"QRShape3", Kind::HorizontalLine, {40, 185, 290, 1}},  {"QRShape7", Kind::HorizontalLine, {40, 226, 290, 1}},
        {"QRShape6", Kind::HorizontalLine, {40, 266, 290, 1}},  {"QRShape5", Kind::HorizontalLine, {40, 289, 290, 1}},
        {"QRShape9", Kind::HorizontalLine, {40, 313, 290, 1}},  {"QRShape11", Kind::VerticalLine, {188, 100, 1, 255}},
        {"QRShape10", Kind::VerticalLine, {262, 100, 1, 255}},  {"QRShape12", Kind::Box, {40, 376, 290, 137}},
        {"QRShape13", Kind::HorizontalLine, {40, 403, 290, 1}}, {"QRShape8", Kind::HorizontalLine, {40, 425, 290, 1}},
        {"QRShape14", Kind::HorizontalLine, {40, 466, 290, 1}}, {"QRShape15", Kind::VerticalLine, {188, 403, 1, 110}},
        {"QRShape16", Kind::VerticalLine, {262, 403, 1, 110}},  {"QRShape17", Kind::Box, {40, 528, 290, 105}},
        {"QRShape21", Kind::HorizontalLine, {40, 555, 290, 1}}, {"QRShape20", Kind::HorizontalLine, {40, 577, 290, 1}},
        {"QRShape19", Kind::HorizontalLine, {40, 601, 290, 1}}, {"QRShape18", Kind::VerticalLine, {247, 555, 1, 78}},
        {"QRShape1", Kind::HorizontalLine, {40, 733, 1041, 1}},
    });

    // Both graph images fill the right side, from x 336 to 1081, beside the tables.
    Image1 = new ReportImage(Report, QStringLiteral("Image1"), QRect(336, 100, 745, 277));
    Image2 = new ReportImage(Report, QStringLiteral("Image2"), QRect(336, 392, 745, 329));
    QRImage1 = new ReportImage(Report, QStringLiteral("QRImage1"), QRect(40, 736, 113, 17), true);
    // The footer picture comes from the registered resources.
    QRImage1->setPicture(QImage(QStringLiteral(":/report/comparison_footer.png")));
}

void TPrintCmp::FillColumn(int column, const ComparisonColumnTexts &texts)
{
    // Each position here pairs with the MeasurementRows entry of the same index.
    const QString *values[] = {&texts.name,     &texts.length, &texts.pulse, &texts.gain,     &texts.averages,
                               &texts.measured, &texts.cable,  &texts.kuk,   &texts.impedance};
    for (size_t row = 0; row < std::size(MeasurementRows); ++row) {
        // Any column other than 1 writes into the second column.
        const char *name = column == 1 ? MeasurementRows[row].first : MeasurementRows[row].second;
        label(QString::fromLatin1(name))->setCaption(*values[row]);
    }
}
