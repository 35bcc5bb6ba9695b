#pragma once
// Paints a reflectogram graph into a picture: black plot, dotted distance grid with labels,
// the trace, the two markers and the border. The screen and the printed report use the same
// painter with different schemes.
#include "documents/RGParams.h"

#include <QImage>
#include <QPen>
#include <Qt>
#include <array>
#include <cstdint>

class QPainter;
struct TracePath;

// The drawing state of a document. Colours are the program's colour values (red in the low
// byte).
struct RGScheme {
    std::uint32_t formColour = 0xF1EFEF;
    std::uint32_t plotBackground = 0x000000;
    std::uint32_t traceColour = 0x00FFFF;
    std::uint32_t gridColour = 0x3E3E20;
    std::uint32_t textColour = 0xFFFFFF;
    // The trace colour minus 0x111111 as a 32-bit value: on screen a value the colour
    // conversion turns into black, so the wide underlay darkens the trace's edges.
    std::uint32_t traceUnderlayColour = 0x00FFFFu - 0x111111u;
    std::array<std::uint32_t, 2> markerColours{0x0000FF, 0x008000};
    Qt::PenStyle gridLineStyle = Qt::DotLine;
    Qt::PenStyle markerLineStyle = Qt::DotLine;
    int borderWidth = 1;
    int axisStrip = 25;
    double markerBoxBase = 3.0;
    int markerCount = 2;
};

// The printed report's scheme made from a screen scheme: white plot with black text and trace
// (a white underlay), a 3-pixel border, dotted grid and solid marker lines; the marker
// colours stay.
RGScheme printScheme(const RGScheme &screen);

// What the mouse needs from the last painted picture.
struct RGPaintGeometry {
    int width = 0;
    int height = 0;
    int plotHeight = 0;         // S = H - axis strip
    double boxSize = 0.0;       // b = 3 x s
    std::array<int, 2> markerPixels{0, 0};
    int markerLineBottom() const;
};

// A pen of whole pixels whatever the painter's transformation.
QPen cosmeticPen(const QColor &colour, Qt::PenStyle style = Qt::SolidLine, int width = 1);

// A scheme colour as a QColor; values that name no colour (a top byte other than 0) draw black,
// as the platform drew them.
QColor schemeColour(std::uint32_t value);

// Draws the two-pixel underlay under a trace: exactly the pixels of a two-pixel pen along the
// path, a long polyline in pieces (much cheaper than one wide stroke over the whole picture).
void drawTraceUnderlay(QPainter &painter, const TracePath &path, const QColor &colour);

// Sizes the picture to size and paints the whole graph. A document without samples leaves the
// picture sized and filled with the plot background.
RGPaintGeometry paintReflectogram(QImage &picture, QSize size, const RGScheme &scheme,
                                  const RGDocData &doc, const TRGParams &params);

// Draws (or, drawn again, removes) a vertical line from top to bottom in XOR mode: the
// picture shows `colour` where the line crosses black. Nothing outside the picture.
void xorVerticalLine(QImage &picture, int x, int top, int bottom, std::uint32_t colour, Qt::PenStyle style);

// Draws (or, drawn again, removes) a marker's dotted line in XOR mode.
void xorMarkerLine(QImage &picture, const RGScheme &scheme, const RGPaintGeometry &geometry, int marker, int x);

// Draws (or removes) the area selection band from x1 to x2 in XOR mode.
void xorSelectionBand(QImage &picture, const RGPaintGeometry &geometry, int x1, int x2);
