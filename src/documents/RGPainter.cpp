#include "documents/RGPainter.h"

#include "documents/RGView.h"
#include "platform/Colors.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <cmath>

int RGPaintGeometry::markerLineBottom() const { return int(plotHeight - 1.5 * boxSize); }

QColor schemeColour(std::uint32_t value)
{
    if ((value >> 24) != 0)
        return QColor(Qt::black);
    return fromTColor(value);
}

RGScheme printScheme(const RGScheme &screen)
{
    RGScheme scheme = screen;
    scheme.plotBackground = 0xFFFFFF;
    scheme.textColour = 0x000000;
    scheme.traceColour = 0x000000;
    scheme.traceUnderlayColour = 0xFFFFFF;
    scheme.borderWidth = 3;
    scheme.gridLineStyle = Qt::DotLine;
    scheme.markerLineStyle = Qt::SolidLine;
    return scheme;
}

QPen cosmeticPen(const QColor &colour, Qt::PenStyle style, int width)
{
    QPen pen(colour, width, style);
    pen.setCosmetic(true);
    return pen;
}

namespace {

void drawTrace(QPainter &painter, const TracePath &path, const QColor &colour, int width)
{
    painter.setPen(cosmeticPen(colour, Qt::SolidLine, width));
    if (!path.columns.empty())
        painter.drawLines(path.columns.data(), int(path.columns.size()));
    else if (path.points.size() > 1)
        painter.drawPolyline(path.points.constData(), int(path.points.size()));
}

// The underlay of a zoomed trace (one point per sample) drawn in pieces. A wide pen goes
// through Qt's general stroker, whose cost grows with the whole polyline's outline over the
// whole picture; short polylines cost a small part of it. Pieces that overlap by a segment and
// end flat give the same joins, so the middle of the trace is unchanged; the first and the
// last segment, which carry the square caps, are drawn as part of the whole polyline's ends,
// each clipped to the columns only its own segment reaches.
void drawPolylineUnderlay(QPainter &painter, const QList<QPoint> &points, const QColor &colour)
{
    constexpr int PieceSegments = 16;
    constexpr int CapReach = 4;   // columns a square cap or a segment's own edge may move
    const qsizetype n = points.size();
    QPen pen = cosmeticPen(colour, Qt::SolidLine, 2);
    painter.setPen(pen);
    // The piece that draws the first segment ends where its far cap cannot reach the first
    // segment's columns; the one that draws the last segment starts likewise.
    qsizetype headEnd = 2;
    while (headEnd < n && points[headEnd - 1].x() < points[1].x() + CapReach)
        ++headEnd;
    qsizetype tailStart = n - 3;
    while (tailStart >= 0 && points[tailStart + 1].x() > points[n - 2].x() - CapReach - 1)
        --tailStart;
    const int headCut = n >= 2 ? points[1].x() + 2 : 0;
    const int tailCut = n >= 2 ? points[n - 2].x() - 1 : 0;
    const bool columnsRise = std::adjacent_find(points.cbegin(), points.cend(), [](const QPoint &a, const QPoint &b) {
                                 return a.x() >= b.x();
                             }) == points.cend();
    if (n < 2 * PieceSegments || !columnsRise || headEnd >= n || tailStart < headEnd || headCut >= tailCut) {
        painter.drawPolyline(points.constData(), int(n));
        return;
    }
    const QRect area = painter.window().adjusted(-CapReach, -CapReach, CapReach, CapReach);
    painter.setClipRect(QRect(QPoint(area.left(), area.top()), QPoint(headCut - 1, area.bottom())));
    painter.drawPolyline(points.constData(), int(headEnd + 1));
    painter.setClipRect(QRect(QPoint(tailCut, area.top()), QPoint(area.right(), area.bottom())));
    painter.drawPolyline(points.constData() + tailStart, int(n - tailStart));
    painter.setClipRect(QRect(QPoint(headCut, area.top()), QPoint(tailCut - 1, area.bottom())));
    pen.setCapStyle(Qt::FlatCap);
    painter.setPen(pen);
    for (qsizetype first = 0; first < n - 1; first += PieceSegments) {
        const qsizetype from = std::max<qsizetype>(0, first - 1);
        const qsizetype to = std::min<qsizetype>(n - 1, first + PieceSegments + 1);
        painter.drawPolyline(points.constData() + from, int(to - from + 1));
    }
    painter.setClipping(false);
}
} // namespace

void drawTraceUnderlay(QPainter &painter, const TracePath &path, const QColor &colour)
{
    if (path.columns.empty() && path.points.size() > 1)
        drawPolylineUnderlay(painter, path.points, colour);
    else
        drawTrace(painter, path, colour, 2);
}

RGPaintGeometry paintReflectogram(QImage &picture, QSize size, const RGScheme &scheme,
                                  const RGDocData &doc, const TRGParams &params)
{
    RGPaintGeometry g;
    g.width = std::max(size.width(), 1);
    g.height = std::max(size.height(), 1);
    const int W = g.width;
    const int H = g.height;
    const int S = H - scheme.axisStrip;
    g.plotHeight = S;
    const double s = std::min(W * 1.2 / 640.0, 1.0);
    g.boxSize = scheme.markerBoxBase * s;
    const double b = g.boxSize;

    if (picture.size() != QSize(W, H) || picture.format() != QImage::Format_RGB32)
        picture = QImage(W, H, QImage::Format_RGB32);
    picture.fill(schemeColour(scheme.plotBackground));
    if (!doc.Loaded || doc.N < 2)
        return g;

    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing, false);
    QFont font(QStringLiteral("Times New Roman"));
    font.setPixelSize(std::max(int(12 * s), 1));
    painter.setFont(font);
    const QFontMetrics metrics(font);
    const QColor text = schemeColour(scheme.textColour);

    // Plot frame.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(cosmeticPen(text));
    painter.drawRect(0, 0, W - 1, S - 1);

    // Distance grid and its labels.
    const ViewWindow view{doc.ViewFirst, doc.ViewLast};
    const int labelWidth = metrics.horizontalAdvance(QString::asprintf("%5.2f", params.Length));
    const GridLayout grid = layoutGrid(params.Length, doc.PrePulse, doc.N, view, W, labelWidth);
    const QPen gridPen = cosmeticPen(schemeColour(scheme.gridColour), scheme.gridLineStyle);
    std::vector<AxisLabelSpan> spans;
    spans.reserve(grid.lines.size());
    painter.setPen(gridPen);
    for (const GridLine &line : grid.lines) {
        painter.drawLine(line.x, 1, line.x, S);
        spans.push_back({line.x, metrics.horizontalAdvance(line.label)});
    }
    painter.setPen(text);
    // The border covers half its width inside the picture; a column of gap keeps the end labels
    // off it.
    const std::vector<std::optional<int>> lefts = placeAxisLabels(spans, W, scheme.borderWidth / 2 + 2);
    for (size_t i = 0; i < grid.lines.size(); ++i)
        if (lefts[i])
            painter.drawText(*lefts[i], S + 5 + metrics.ascent(), grid.lines[i].label);
    painter.setPen(gridPen);
    for (int j = 1; j <= 10; ++j) {
        const int y = int(S * j / 10.0);
        painter.drawLine(1, y, W - 1, y);
    }

    painter.setPen(cosmeticPen(text));
    painter.drawRect(0, 0, W - 1, S - 1);
    const QString unit = grid.step.thousands ? thousandsUnitText(params.Units) : lengthUnitText(params.Units);
    painter.drawText(W - metrics.horizontalAdvance(unit) - 5, S - metrics.height() + metrics.ascent(), unit);

    // The trace: a wide underlay, then the trace itself.
    const qint64 available = std::min<qint64>(doc.N, doc.ViewSamples.size());
    const TracePath path = traceFor(reinterpret_cast<const std::uint8_t *>(doc.ViewSamples.constData()),
                                    int(available), view, W, S);
    drawTraceUnderlay(painter, path, schemeColour(scheme.traceUnderlayColour));
    drawTrace(painter, path, schemeColour(scheme.traceColour), 1);

    // Markers: the line in XOR mode (the mouse moves it later), the box on the axis.
    const SampleMapping mapping(view, W);
    for (int k = 0; k < std::min(scheme.markerCount, 2); ++k) {
        const double position = doc.MarkerPos[size_t(k)];
        const int x = mapping.pixelOf(position);
        g.markerPixels[size_t(k)] = x;
        if (!(position >= doc.ViewFirst - 1 && position <= doc.ViewLast))
            continue;
        painter.end();
        xorMarkerLine(picture, scheme, g, k, x);
        painter.begin(&picture);
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setPen(cosmeticPen(text));
        painter.setBrush(schemeColour(scheme.markerColours[size_t(k)]));
        const int left = int(x - b);
        const int top = int(S - 1.5 * b);
        const int corner = int(b);
        painter.drawRoundedRect(QRect(QPoint(left, top), QPoint(int(x + b), int(S + 1.5 * b))), corner / 2.0,
                                corner / 2.0);
    }

    // Border.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(cosmeticPen(text, Qt::SolidLine, scheme.borderWidth));
    const QPoint border[] = {{0, 0}, {0, H - 1}, {W - 1, H - 1}, {W - 1, 0}, {0, 0}};
    painter.drawPolyline(border, 5);
    return g;
}

void xorVerticalLine(QImage &picture, int x, int top, int bottom, std::uint32_t colour, Qt::PenStyle style)
{
    if (picture.isNull() || x < 0 || x >= picture.width())
        return;
    QPainter painter(&picture);
    painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    painter.setPen(cosmeticPen(schemeColour(colour), style));
    painter.drawLine(x, top, x, bottom);
}

void xorMarkerLine(QImage &picture, const RGScheme &scheme, const RGPaintGeometry &geometry, int marker, int x)
{
    const std::uint32_t colour = scheme.markerColours[size_t(marker & 1)] ^ scheme.plotBackground;
    xorVerticalLine(picture, x, 1, geometry.markerLineBottom(), colour, scheme.markerLineStyle);
}

void xorSelectionBand(QImage &picture, const RGPaintGeometry &geometry, int x1, int x2)
{
    if (picture.isNull() || x1 == x2)
        return;
    QPainter painter(&picture);
    painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    painter.setPen(cosmeticPen(fromTColor(0x008000)));
    painter.setBrush(Qt::white);
    painter.drawRect(QRect(QPoint(std::min(x1, x2), 1), QPoint(std::max(x1, x2), geometry.plotHeight)));
}
