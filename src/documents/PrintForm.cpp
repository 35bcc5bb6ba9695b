/*
 * Holds the set-up shared by the report forms, plus the single-reflectogram report TPrintReport.
 * Both report constructors call setUpReportForm and newReportPage before building, and the two
 * font helpers keep headings and titles alike across reports. TPrintReport builds its page once.
 * Fill then writes the texts, SetKukCaption can replace one row text, and LayoutImage places the
 * graph picture, blanks it for drawing and localises the form last.
 */
#include "documents/PrintForm.h"

#include "localisation/Localize.h"
#include "localisation/LocalizeForm.h"
#include "platform/Prompter.h"
#include "platform/JpegImage.h"
#include "platform/Colors.h"

#include <QFile>
#include <QPaintEvent>

// The forms' pictures are compiled into the program (a library's resources are registered
// by hand, and only outside any namespace).
static void loadPrintFormResources() { Q_INIT_RESOURCE(PrintForms); }

// Each report constructor calls this before building its page, so the resources are registered
// before any ':/report/' picture is read. The name serves as both object name and window title.
// The colour is converted by fromTColor.
void setUpReportForm(QWidget &form, const QString &name, std::uint32_t colour)
{
    loadPrintFormResources();
    form.setObjectName(name);
    form.setWindowTitle(name);
    form.setWindowState(Qt::WindowMaximized);
    QPalette colours = form.palette();
    colours.setColor(QPalette::Window, fromTColor(colour));
    form.setPalette(colours);
    MarkAsForm(&form);
}

// The page is a child of the form. The only hook set here is printToFileFailed, which shows an
// error with an OK button over the given parent; its texts go through GetMsg.
ReportPage *newReportPage(QWidget &form)
{
    auto *page = new ReportPage(&form);
    page->printToFileFailed = [](QWidget *parent) {
        showMessage(parent, GetMsg(QStringLiteral("Не удается сохранить файл по неизвестной причине!"), 34),
                    GetMsg(QStringLiteral("Ошибка"), 28), prompt::Buttons::Ok, prompt::Icon::Error);
    };
    return page;
}

// Both fonts are Times New Roman. Headings are size 15 and the title is size 17, and the two also
// differ in reportFont's last flag.
QFont reportHeadingFont() { return reportFont(QStringLiteral("Times New Roman"), 15, true, true); }
QFont reportTitleFont() { return reportFont(QStringLiteral("Times New Roman"), 17, true, false); }

TPrintReport::TPrintReport(QWidget *owner) : QWidget(owner)
{
    setUpReportForm(*this, QStringLiteral("PrintReport"), 0xE4DFDC);
    buildReport();
}

TPrintReport::~TPrintReport() = default;

void TPrintReport::buildReport()
{
    Report = newReportPage(*this);

    // The band is 40 high. The title label inside it starts at x -4 and stays blank until Fill
    // writes texts.title into it.
    TitleBand1 = new ReportBand(Report, QStringLiteral("TitleBand1"), QRect(38, 38, 1047, 40));
    auto *title = new ReportLabel(TitleBand1, QStringLiteral("QRLabel1"), QRect(-4, 23, 1043, 25));
    title->alignment = Qt::AlignHCenter;
    title->frame = true;
    title->font = reportTitleFont();

    // Headings and the fixed texts of the three boxes, the footer text, then the labels the
    // printing command fills.
    addReportLabels(Report,
                    {{"QRLabel7", {48, 128, 209, 19}, "Параметры измерения"},
                     {"QRLabel6", {48, 333, 169, 19}, "Параметры кабеля"},
                     {"QRLabel22", {48, 508, 63, 19}, "Маркеры"}},
                    reportHeadingFont());
    // The fixed texts sit at x 48. The blank labels beside them, at x 200 to 208, are the ones
    // Fill writes.
    addReportLabels(Report, {
        {"QRLabel8", {48, 152, 145, 33}, "Длина анализируемого участка"},
        {"QRLabel10", {48, 192, 145, 33}, "Длительность зондирующего импульса"},
        {"QRLabel12", {48, 232, 145, 17}, "Коэффициент усиления"},
        {"QRLabel13", {48, 256, 145, 17}, "Накопление"},
        {"QRLabel17", {48, 384, 145, 33}, "Коэффициент укорочения"},
        {"QRLabel18", {48, 424, 145, 33}, "Волновое сопротивления"},
        {"QRLabel23", {48, 536, 129, 33}, "Положение первого маркера"},
        {"QRLabel24", {48, 576, 129, 41}, "Положение второго маркера"},
        {"QRLabel25", {48, 616, 129, 33}, "Расстояние между маркерами"},
        {"QRLabel4", {168, 736, 0, 17}, "Рефлектометр импульсный DO-624 - программное обеспечение для ПК"},
        {"QRLabel5", {40, 88, 1041, 33}, ""},   {"QRLabel9", {200, 160, 73, 17}, ""},
        {"QRLabel11", {200, 200, 73, 17}, ""},  {"QRLabel14", {208, 232, 63, 17}, ""},
        {"QRLabel15", {208, 256, 63, 17}, ""},  {"QRLabel2", {40, 288, 241, 17}, ""},
        {"QRLabel19", {48, 360, 225, 17}, ""},  {"QRLabel20", {208, 392, 63, 17}, ""},
        {"QRLabel21", {200, 432, 73, 17}, ""},  {"QRLabel26", {208, 544, 63, 17}, ""},
        {"QRLabel27", {208, 584, 63, 17}, ""},  {"QRLabel28", {208, 624, 63, 17}, ""},
        {"QRLabel3", {800, 736, 281, 17}, ""},
    });
    // QRLabel4 is created 0 wide and is the only label here set to auto-size, which is what gives
    // the footer text its width.
    label(QStringLiteral("QRLabel4"))->autoSize = true;
    label(QStringLiteral("QRLabel5"))->alignment = Qt::AlignHCenter;
    label(QStringLiteral("QRLabel9"))->alignment = Qt::AlignHCenter;
    label(QStringLiteral("QRLabel2"))->alignment = Qt::AlignRight;
    label(QStringLiteral("QRLabel3"))->alignment = Qt::AlignRight;

    // Boxes, the rule under each heading (2 pixels) and the row and column lines (1 pixel).
    using Kind = ReportShape::Kind;
    constexpr int Thick = 2;
    // Thick (2) goes to each box and to the rule under each heading; all other lines keep the
    // default width.
    addReportShapes(Report, {
        {"QRShape2", Kind::Box, {40, 125, 241, 156}, Thick},
        {"QRShape3", Kind::HorizontalLine, {40, 144, 241, 2}, Thick},
        {"QRShape4", Kind::HorizontalLine, {40, 184, 241, 1}},
        {"QRShape5", Kind::HorizontalLine, {40, 224, 241, 1}},
        {"QRShape6", Kind::HorizontalLine, {40, 248, 241, 1}},
        {"QRShape7", Kind::VerticalLine, {192, 148, 1, 132}},
        {"QRShape8", Kind::Box, {40, 328, 241, 137}, Thick},
        {"QRShape9", Kind::HorizontalLine, {40, 352, 241, 2}, Thick},
        {"QRShape10", Kind::HorizontalLine, {40, 376, 241, 1}},
        {"QRShape11", Kind::HorizontalLine, {40, 416, 241, 1}},
        {"QRShape12", Kind::VerticalLine, {192, 380, 1, 85}},
        {"QRShape13", Kind::Box, {40, 504, 241, 153}, Thick},
        {"QRShape14", Kind::HorizontalLine, {40, 528, 241, 2}, Thick},
        {"QRShape15", Kind::HorizontalLine, {40, 568, 241, 1}},
        {"QRShape16", Kind::HorizontalLine, {40, 608, 241, 1}},
        {"QRShape17", Kind::VerticalLine, {192, 531, 1, 127}},
        {"QRShape1", Kind::HorizontalLine, {40, 728, 1041, 1}},
    });

    // LayoutImage replaces the place given here for the graph picture.
    QRImage1 = new ReportImage(Report, QStringLiteral("QRImage1"), QRect(296, 124, 785, 597));
    QRImage2 = new ReportImage(Report, QStringLiteral("QRImage2"), QRect(48, 736, 113, 17), true);
    // If the resource cannot be opened, the footer picture is left unset and the report is still
    // built.
    QFile footer(QStringLiteral(":/report/footer.jpg"));
    if (footer.open(QIODevice::ReadOnly))
        QRImage2->setPicture(decodeJpeg(footer.readAll()));
}

void TPrintReport::Fill(const SingleReportTexts &texts)
{
    // The window title takes the caption. Each pair names a label created in buildReport and the
    // text it receives; markers[0] to markers[2] go to the first-marker, second-marker and
    // distance rows.
    setWindowTitle(texts.caption);
    const std::pair<const char *, const QString *> filled[] = {
        {"QRLabel1", &texts.title},      {"QRLabel5", &texts.names},      {"QRLabel2", &texts.measured},
        {"QRLabel9", &texts.length},     {"QRLabel11", &texts.pulse},     {"QRLabel14", &texts.gain},
        {"QRLabel15", &texts.averages},  {"QRLabel19", &texts.cableType}, {"QRLabel20", &texts.kuk},
        {"QRLabel21", &texts.impedance}, {"QRLabel26", &texts.markers[0]}, {"QRLabel27", &texts.markers[1]},
        {"QRLabel28", &texts.markers[2]}, {"QRLabel3", &texts.printed},
    };
    for (const auto &[name, text] : filled)
        label(QString::fromLatin1(name))->setCaption(*text);
}

void TPrintReport::LayoutImage()
{
    const ReportLabel *title = label(QStringLiteral("QRLabel1"));
    // The place is recomputed on every call from the title's left, width and height and the page
    // height. It is set before the bitmap is made so that the bitmap takes the new width and
    // height.
    QRImage1->setPlace(singleReportGraphPlace(title->Left(), title->Width(), title->Height(), Report->Height()));
    QImage &bitmap = QRImage1->picture();
    // The previous picture is replaced by a white RGB32 bitmap exactly the size of the image,
    // ready to be drawn on.
    bitmap = QImage(QRImage1->Width(), QRImage1->Height(), QImage::Format_RGB32);
    bitmap.fill(Qt::white);
    // Localisation runs last, over the whole form, after the picture has been laid out.
    LocalizeForm(this);
}

// This replaces the kuk row's fixed text with kukCaption's text for the given unit.
void TPrintReport::SetKukCaption(int kukUnit) { label(QStringLiteral("QRLabel17"))->setCaption(kukCaption(kukUnit)); }

void TPrintReport::paintEvent(QPaintEvent *event)
{
    // The base paint runs first, and then the gradient is painted over the whole rectangle.
    QWidget::paintEvent(event);
    FormPaint();
}

void TPrintReport::FormPaint() { PaintFormGradient(this, rect(), 0xEEDCC8, 0xFFFFFF); }
