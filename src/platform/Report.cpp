#include "platform/Report.h"

#include "platform/Prompter.h"
#include "platform/SafeSave.h"

#include <QFile>
#include <QPageLayout>
#include <QPageSize>
#include <QPaintEngine>
#include <QPainter>
#include <QPrinter>

#include <algorithm>

namespace {
// True when the printer writes a file of its own (a PDF): not while a preview draws its pages.
bool printsToFile(QPrinter &printer)
{
    return !printer.outputFileName().isEmpty() && printer.paintEngine()
           && printer.paintEngine()->type() == QPaintEngine::Pdf;
}

// True when a PDF file ends as the printer ends one: the line "%%EOF" and its line end, after
// the offset of its cross-reference table, which lies at that offset. A file cut short, even by
// its last byte, or one that lost a piece on the way, fails.
bool isWholePdf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() < 32)
        return false;
    const qint64 tailSize = std::min<qint64>(file.size(), 64);
    if (!file.seek(file.size() - tailSize))
        return false;
    QByteArray tail = file.read(tailSize);
    if (!tail.endsWith("\n%%EOF\n"))
        return false;
    tail.chop(1);
    const qsizetype startxref = tail.lastIndexOf("startxref");
    if (startxref < 0)
        return false;
    bool ok = false;
    const qint64 offset = tail.mid(startxref + 9, tail.size() - 5 - startxref - 9).trimmed().toLongLong(&ok);
    if (!ok || offset < 0 || offset >= file.size() || !file.seek(offset))
        return false;
    return file.read(4) == "xref";
}

// The offset of a component's parent from the page's top left corner (bands nest).
QPoint parentOrigin(const ReportComponent *component)
{
    QPoint origin;
    for (QObject *parent = component->parent(); parent; parent = parent->parent())
        if (auto *band = qobject_cast<ReportComponent *>(parent))
            origin += band->place().topLeft();
    return origin;
}

// A line's thickness in report pixels, made at least one device pixel wide, so that a page shown
// smaller than its report pixels (a preview fitted to its window) keeps every line.
double lineWidth(const QPainter &painter, int penWidth)
{
    const double scale = painter.deviceTransform().m11();
    return scale > 0.0 ? std::max(double(penWidth), 1.0 / scale) : double(penWidth);
}

// Paint order: bands, pictures, labels, shapes (each in the order they were made).
int paintRank(const ReportComponent *component)
{
    if (qobject_cast<const ReportBand *>(component))
        return 0;
    if (qobject_cast<const ReportImage *>(component))
        return 1;
    if (qobject_cast<const ReportLabel *>(component))
        return 2;
    return 3;
}
} // namespace

QFont reportFont(const QString &family, int pixelHeight, bool bold, bool italic)
{
    QFont font(family);
    font.setStyleHint(QFont::Serif);
    font.setPixelSize(std::max(pixelHeight, 1));
    font.setBold(bold);
    font.setItalic(italic);
    return font;
}

void addReportLabels(QObject *parent, std::initializer_list<ReportLabelPlace> labels, const std::optional<QFont> &font)
{
    for (const ReportLabelPlace &item : labels) {
        auto *label = new ReportLabel(parent, QString::fromLatin1(item.name), item.place, QString::fromUtf8(item.caption));
        label->font = font;
    }
}

void addReportShapes(QObject *parent, std::initializer_list<ReportShapePlace> shapes)
{
    for (const ReportShapePlace &item : shapes)
        new ReportShape(parent, QString::fromLatin1(item.name), item.kind, item.place, item.penWidth);
}

ReportComponent::ReportComponent(QObject *parent, const QString &name, const QRect &place)
    : QObject(parent), place_(place)
{
    setObjectName(name);
}

ReportBand::ReportBand(QObject *parent, const QString &name, const QRect &place, const QColor &colour)
    : ReportComponent(parent, name, place), colour_(colour)
{
}

void ReportBand::paint(QPainter &painter, const QFont &) const { painter.fillRect(place(), colour_); }

ReportLabel::ReportLabel(QObject *parent, const QString &name, const QRect &place, const QString &caption)
    : ReportComponent(parent, name, place), caption_(caption)
{
}

QString ReportLabel::drawnText() const
{
    QString text = caption_;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QStringLiteral("\n\r"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    return text;
}

void ReportLabel::paint(QPainter &painter, const QFont &reportFont) const
{
    const QFont used = font.value_or(reportFont);
    painter.setFont(used);
    const QString text = drawnText();
    QRect area = place();
    if (autoSize) {
        const QFontMetrics metrics = painter.fontMetrics();
        const QStringList lines = text.split(u'\n');
        int width = 0;
        for (const QString &line : lines)
            width = std::max(width, metrics.horizontalAdvance(line));
        area.setWidth(width + 1);
        area.setHeight(std::max<int>(area.height(), int(lines.size()) * metrics.height()));
    }
    painter.fillRect(area, Qt::white);
    painter.setPen(Qt::black);
    int flags = int(alignment) | Qt::AlignTop;
    if (wordWrap && !autoSize)
        flags |= Qt::TextWordWrap;
    painter.save();
    painter.setClipRect(area, Qt::IntersectClip);
    painter.drawText(area, flags, text);
    painter.restore();
    if (frame) {
        const QRectF r = area;
        const double pen = lineWidth(painter, 1);
        painter.fillRect(QRectF(r.left(), r.top(), r.width(), pen), Qt::black);
        painter.fillRect(QRectF(r.left(), r.bottom() - pen, r.width(), pen), Qt::black);
        painter.fillRect(QRectF(r.left(), r.top(), pen, r.height()), Qt::black);
        painter.fillRect(QRectF(r.right() - pen, r.top(), pen, r.height()), Qt::black);
    }
}

ReportShape::ReportShape(QObject *parent, const QString &name, Kind kind, const QRect &place, int penWidth)
    : ReportComponent(parent, name, place), kind_(kind), penWidth_(std::max(penWidth, 1))
{
}

void ReportShape::paint(QPainter &painter, const QFont &) const
{
    const QRectF r = place();
    const double pen = lineWidth(painter, penWidth_);
    switch (kind_) {
    case Kind::HorizontalLine:
        painter.fillRect(QRectF(r.left(), r.top(), r.width(), pen), Qt::black);
        break;
    case Kind::VerticalLine:
        painter.fillRect(QRectF(r.left(), r.top(), pen, r.height()), Qt::black);
        break;
    case Kind::Box:
        painter.fillRect(QRectF(r.left(), r.top(), r.width(), pen), Qt::black);
        painter.fillRect(QRectF(r.left(), r.top() + r.height() - pen, r.width(), pen), Qt::black);
        painter.fillRect(QRectF(r.left(), r.top(), pen, r.height()), Qt::black);
        painter.fillRect(QRectF(r.left() + r.width() - pen, r.top(), pen, r.height()), Qt::black);
        break;
    }
}

ReportImage::ReportImage(QObject *parent, const QString &name, const QRect &place, bool stretch)
    : ReportComponent(parent, name, place), stretch_(stretch)
{
}

void ReportImage::paint(QPainter &painter, const QFont &) const
{
    if (picture_.isNull())
        return;
    const QRect r = place();
    if (stretch_) {
        painter.drawImage(r, picture_);
        return;
    }
    const QRect shown(0, 0, std::min(r.width(), picture_.width()), std::min(r.height(), picture_.height()));
    painter.drawImage(r.topLeft(), picture_, shown);
}

ReportPage::ReportPage(QObject *parent, const QString &name)
    : QObject(parent), font(reportFont(QStringLiteral("Times New Roman"), 13, false, true)),
      printer_(std::make_unique<QPrinter>(QPrinter::HighResolution))
{
    setObjectName(name);
    printer_->setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape,
                                        QMarginsF(MarginMm, MarginMm, MarginMm, MarginMm), QPageLayout::Millimeter));
}

ReportPage::~ReportPage() = default;

QList<ReportComponent *> ReportPage::components() const
{
    QList<ReportComponent *> all = findChildren<ReportComponent *>();
    std::stable_sort(all.begin(), all.end(),
                     [](const ReportComponent *a, const ReportComponent *b) { return paintRank(a) < paintRank(b); });
    return all;
}

void ReportPage::paint(QPainter &painter) const
{
    // Pictures shown smaller than their pixels (a preview at half size) keep their thin lines.
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    for (const ReportComponent *component : components()) {
        painter.save();
        painter.translate(parentOrigin(component));
        component->paint(painter, font);
        painter.restore();
    }
}

bool ReportPage::print(QPrinter *printer) const
{
    if (!printer)
        return false;
    if (!printsToFile(*printer))
        return paintOn(*printer);
    // The printer writes the file in place, and goes on after a failed write: it prints to
    // a file beside the target, which moves into place once it is whole.
    const QString target = printer->outputFileName();
    ReplacementFile replacement(target);
    if (!replacement.isCreated())
        return false;
    printer->setOutputFileName(replacement.path());
    const bool printed = paintOn(*printer);
    printer->setOutputFileName(target);
    return printed && isWholePdf(replacement.path()) && replacement.moveIntoPlace() == SaveFileStatus::Ok;
}

bool ReportPage::paintOn(QPrinter &printer) const
{
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    // Report pixels count from the paper's corner (the margins are part of the layout); the
    // painter starts at the printable area's corner unless the printer prints the full page.
    const QRectF paper = printer.paperRect(QPrinter::DevicePixel);
    const QRectF page = printer.pageRect(QPrinter::DevicePixel);
    if (!printer.fullPage())
        painter.translate(paper.topLeft() - page.topLeft());
    painter.scale(printer.resolution() / double(ReportDpi), printer.resolution() / double(ReportDpi));
    paint(painter);
    return painter.end();
}

void ReportPage::Preview(QWidget *parent) const
{
    bool failed = false;
    prompter().printPreview(parent, *printer_, [this, &failed](QPrinter *printer) {
        const bool toFile = printer && printsToFile(*printer);
        if (!print(printer) && toFile)
            failed = true;
    });
    if (failed && printToFileFailed)
        printToFileFailed(parent);
}

bool ReportPage::PrinterSetup(QWidget *parent) const { return prompter().printerSetup(parent, *printer_); }
