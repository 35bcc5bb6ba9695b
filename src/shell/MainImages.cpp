/*
 * Paints the program's pictures in code instead of loading them: a named image list, the standard
 * and extended 16×16 sets, the program icon, 32×16 animation frames and 10×10 trace colour
 * swatches. Each picture comes from draw, which makes a transparent, antialiased pixmap and hands
 * its painter to a drawing lambda. The sets are padded with trace or blank pictures up to their
 * declared counts, so that every index below a count finds a picture of the set's size.
 */
#include "shell/MainImages.h"

#include "platform/Colors.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <functional>

TImageList::TImageList(const QString &name, QList<QPixmap> images, QObject *parent)
    : QObject(parent), images_(std::move(images))
{
    // The list's name is kept as its object name, so a parent can find the list by name with
    // findChild.
    setObjectName(name);
}

QPixmap TImageList::pixmap(int index) const
{
    // An index outside the list gives a null QPixmap instead of failing: with three images, both
    // pixmap(3) and pixmap(-1) are null.
    return index >= 0 && index < images_.size() ? images_[index] : QPixmap();
}

namespace {
QPixmap draw(int width, int height, const std::function<void(QPainter &)> &paint)
{
    QPixmap picture(width, height);
    // The pixmap is cleared first because a new QPixmap's pixels are uninitialised, and areas that
    // no lambda paints must stay see-through.
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    paint(painter);
    return picture;
}

QPixmap draw16(const std::function<void(QPainter &)> &paint) { return draw(16, 16, paint); }

const QColor Ink(40, 40, 40);

QPixmap folderPicture()
{
    return draw16([](QPainter &p) {
        p.setPen(QPen(QColor(150, 110, 20), 1));
        p.setBrush(QColor(245, 200, 80));
        // Half-pixel coordinates centre a 1-pixel pen on whole pixels. The edge at 1.5 covers
        // column 1 and the edge at 14.5 covers column 14, so the outline stays sharp despite
        // antialiasing.
        p.drawRect(QRectF(1.5, 4.5, 13, 9));
        p.drawRect(QRectF(1.5, 2.5, 5, 2));
    });
}

QPixmap diskPicture()
{
    return draw16([](QPainter &p) {
        p.setPen(QPen(QColor(20, 40, 110), 1));
        p.setBrush(QColor(60, 100, 200));
        p.drawRect(QRectF(1.5, 1.5, 13, 13));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(4.5, 1.5, 7, 5));
        p.setBrush(QColor(200, 200, 200));
        p.drawRect(QRectF(3.5, 9.5, 9, 5));
    });
}

QPixmap printerPicture()
{
    return draw16([](QPainter &p) {
        p.setPen(QPen(Ink, 1));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(4.5, 1.5, 7, 5));
        p.setBrush(QColor(170, 170, 170));
        p.drawRect(QRectF(1.5, 6.5, 13, 6));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(4.5, 10.5, 7, 4));
    });
}

QPixmap chipPicture()
{
    return draw16([](QPainter &p) {
        p.setPen(QPen(Ink, 1));
        p.setBrush(QColor(60, 60, 60));
        p.drawRect(QRectF(3.5, 3.5, 9, 9));
        // Three pins on each side, at y 5, 8 and 11, run from the image edge to the chip body.
        for (int i = 0; i < 3; ++i) {
            const double y = 5 + i * 3;
            p.drawLine(QPointF(1, y), QPointF(3, y));
            p.drawLine(QPointF(13, y), QPointF(15, y));
        }
        p.setPen(QPen(QColor(60, 200, 60), 2));
        p.drawLine(QPointF(8, 5), QPointF(8, 11));
        p.drawLine(QPointF(5.5, 8.5), QPointF(8, 11));
        p.drawLine(QPointF(10.5, 8.5), QPointF(8, 11));
    });
}

QPixmap magnifier(bool plus)
{
    return draw16([plus](QPainter &p) {
        p.setPen(QPen(Ink, 1.5));
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(1.5, 1.5, 9, 9));
        p.setPen(QPen(Ink, 2.5));
        p.drawLine(QPointF(9, 9), QPointF(14.5, 14.5));
        p.setPen(QPen(Ink, 1.5));
        p.drawLine(QPointF(3.5, 6), QPointF(8.5, 6));
        // The horizontal stroke alone makes the minus glass; the plus glass adds a vertical stroke
        // crossing it at (6, 6).
        if (plus)
            p.drawLine(QPointF(6, 3.5), QPointF(6, 8.5));
    });
}

QPixmap areaPicture()
{
    return draw16([](QPainter &p) {
        p.setPen(QPen(QColor(0, 90, 200), 1, Qt::DashLine));
        // An alpha of 50 lets whatever lies behind show through the dashed selection area.
        p.setBrush(QColor(0, 90, 200, 50));
        p.drawRect(QRectF(2.5, 3.5, 11, 9));
        p.setPen(QPen(Ink, 1));
        p.drawLine(QPointF(2.5, 1), QPointF(2.5, 15));
        p.drawLine(QPointF(13.5, 1), QPointF(13.5, 15));
    });
}

QPixmap startPicture()
{
    return draw16([](QPainter &p) {
        p.setPen(QPen(QColor(0, 110, 0), 1));
        p.setBrush(QColor(40, 180, 40));
        p.drawPolygon(QPolygonF({QPointF(4, 2), QPointF(13, 8), QPointF(4, 14)}));
    });
}

QPixmap stopPicture()
{
    return draw16([](QPainter &p) {
        p.setPen(QPen(QColor(130, 0, 0), 1));
        p.setBrush(QColor(210, 40, 40));
        p.drawRect(QRectF(3.5, 3.5, 9, 9));
    });
}

QPixmap comparePicture()
{
    return draw16([](QPainter &p) {
        p.setPen(QPen(QColor(200, 160, 0), 1.5));
        p.drawPolyline(QPolygonF({QPointF(1, 10), QPointF(5, 10), QPointF(7, 4), QPointF(9, 12), QPointF(15, 12)}));
        p.setPen(QPen(QColor(0, 120, 220), 1.5));
        p.drawPolyline(QPolygonF({QPointF(1, 12), QPointF(6, 12), QPointF(8, 7), QPointF(10, 14), QPointF(15, 14)}));
    });
}

QPixmap blankPicture(int width, int height)
{
    QPixmap picture(width, height);
    picture.fill(Qt::transparent);
    return picture;
}

// A small trace: the shape of what the program shows, in one colour.
QPixmap tracePicture(const QColor &colour)
{
    return draw16([colour](QPainter &p) {
        p.setPen(QPen(colour, 1.5));
        // A flat baseline at y 12 with one tall peak at x 5 and a smaller one at x 12.
        p.drawPolyline(QPolygonF({QPointF(1, 12), QPointF(4, 12), QPointF(5, 3), QPointF(7, 12), QPointF(11, 12),
                                  QPointF(12, 8), QPointF(13, 12), QPointF(15, 12)}));
    });
}
} // namespace

QList<QPixmap> MakeStandardImages()
{
    QList<QPixmap> images{folderPicture(), diskPicture(), printerPicture(), chipPicture()};
    // Indexes 0 to 3 are the folder, disk, printer and chip; each later slot up to
    // standardimage::Count repeats a blue trace.
    while (images.size() < standardimage::Count)
        images << tracePicture(QColor(0, 120, 200));
    return images;
}

QIcon ProgramIcon()
{
    QIcon icon;
    for (const int size : {16, 32, 64})
        icon.addPixmap(draw(size, size, [size](QPainter &p) {
            // Each size is drawn on the same 16-unit grid and then scaled: at 64 the factor is 4,
            // so the 2-unit corner radius becomes 8 pixels.
            p.scale(size / 16.0, size / 16.0);
            p.setPen(Qt::NoPen);
            p.setBrush(Qt::black);
            p.drawRoundedRect(QRectF(0, 0, 16, 16), 2, 2);
            // The trace is a ready 16×16 pixmap drawn into the scaled rectangle, so at 32 and 64
            // it is stretched rather than redrawn at the larger size.
            p.drawPixmap(QRectF(0, 0, 16, 16), tracePicture(QColor(255, 255, 0)), QRectF(0, 0, 16, 16));
        }));
    return icon;
}

QList<QPixmap> MakeExtImages()
{
    // The order fixes the indexes: 0 trace, 1 magnifier with minus, 2 magnifier with plus, 3 area,
    // 4 start, 5 stop, 6 compare.
    QList<QPixmap> images{tracePicture(QColor(200, 160, 0)), magnifier(false), magnifier(true), areaPicture(),
                          startPicture(), stopPicture(), comparePicture()};
    // Slots past these seven, up to extimage::Count, are transparent 16×16 pictures.
    while (images.size() < extimage::Count)
        images << blankPicture(16, 16);
    return images;
}

QList<QPixmap> MakeAnimationFrames()
{
    QList<QPixmap> frames;
    // 0: idle, a grey link.
    frames << draw(32, 16, [](QPainter &p) {
        p.setPen(QPen(QColor(130, 130, 130), 2));
        p.drawLine(QPointF(4, 8), QPointF(28, 8));
        p.setBrush(QColor(170, 170, 170));
        p.drawEllipse(QPointF(4, 8), 3, 3);
        p.drawEllipse(QPointF(28, 8), 3, 3);
    });
    // 1 to 3: an exchange under way, a packet travelling along the link.
    for (int i = 0; i < 3; ++i)
        frames << draw(32, 16, [i](QPainter &p) {
            p.setPen(QPen(QColor(90, 90, 160), 1));
            p.drawLine(QPointF(2, 8), QPointF(30, 8));
            p.setPen(Qt::NoPen);
            for (int k = 0; k < 3; ++k) {
                // Frame i darkens dot i at x 8 + 8i, so over frames 1 to 3 the dark dot moves from
                // x 8 to x 24.
                p.setBrush(k == i ? QColor(30, 80, 230) : QColor(180, 190, 230));
                p.drawEllipse(QPointF(8 + k * 8, 8), 3, 3);
            }
        });
    // 4 to 7: a turning bar.
    for (int i = 0; i < 4; ++i)
        frames << draw(32, 16, [i](QPainter &p) {
            p.setPen(QPen(QColor(220, 130, 0), 2.5));
            // The angles are 0, 45, 90 and 135 degrees. A bar looks the same after half a turn, so
            // these four steps loop as continuous rotation.
            const double angle = i * M_PI / 4;
            p.drawLine(QPointF(16 - 6 * std::cos(angle), 8 - 6 * std::sin(angle)),
                       QPointF(16 + 6 * std::cos(angle), 8 + 6 * std::sin(angle)));
        });
    // 8 to 11: the live exchange, a running trace.
    for (int i = 0; i < 4; ++i)
        frames << draw(32, 16, [i](QPainter &p) {
            p.setPen(QPen(QColor(0, 150, 0), 1.5));
            QPolygonF wave;
            for (int x = 1; x <= 31; ++x)
                wave << QPointF(x, 8 - 5 * std::sin((x + i * 4) * M_PI / 8));
            p.drawPolyline(wave);
        });
    // 12: the last exchange failed.
    frames << draw(32, 16, [](QPainter &p) {
        p.setPen(QPen(QColor(210, 0, 0), 2.5));
        p.drawLine(QPointF(11, 3), QPointF(21, 13));
        p.drawLine(QPointF(21, 3), QPointF(11, 13));
    });
    // 13: the last exchange succeeded.
    frames << draw(32, 16, [](QPainter &p) {
        p.setPen(QPen(QColor(0, 160, 0), 2.5));
        p.drawPolyline(QPolygonF({QPointF(10, 8), QPointF(14, 12), QPointF(22, 3)}));
    });
    // Any slots past the fourteen drawn frames, up to AnimationFrameCount, are blank 32×16
    // pictures.
    while (frames.size() < AnimationFrameCount)
        frames << blankPicture(32, 16);
    return frames;
}

QList<QPixmap> MakeTraceSwatches(const TraceColourTable &colours)
{
    QList<QPixmap> swatches;
    // One swatch per table entry, in table order; an empty table gives an empty list.
    for (const std::int32_t value : colours) {
        QPixmap swatch(10, 10);
        swatch.fill(Qt::transparent);
        QPainter painter(&swatch);
        // The cast to unsigned keeps a negative entry's bit pattern, so fromTColor receives the
        // same 32 bits as stored.
        const QColor colour = fromTColor(std::uint32_t(value) & 0xFFFFFFFFu);
        painter.setPen(colour);
        painter.setBrush(colour);
        painter.drawRect(1, 2, 7, 7);   // (1, 2) to (8, 9), outline included
        swatches << swatch;
    }
    return swatches;
}
