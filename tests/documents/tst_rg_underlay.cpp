// The trace's two-pixel underlay is drawn in pieces for speed: the pixels must be exactly those
// of a two-pixel pen along the whole path, for zoomed views of real traces and for random
// polylines of every density, over a picture that is not blank (the underlay darkens the grid).
#include "documents/RGPainter.h"
#include "documents/RGView.h"

#include <QPainter>
#include <QRandomGenerator>
#include <QTest>

#include <cmath>

namespace {

const QColor Underlay(0x20, 0x90, 0xF0);

// A picture with dotted grid lines in both directions, as the graph has under its trace.
QImage gridPicture(QSize size)
{
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(Qt::black);
    QPainter painter(&picture);
    painter.setPen(cosmeticPen(QColor(0x20, 0x3E, 0x3E), Qt::DotLine));
    for (int x = 0; x < size.width(); x += 37)
        painter.drawLine(x, 0, x, size.height());
    for (int y = 0; y < size.height(); y += 23)
        painter.drawLine(0, y, size.width(), y);
    return picture;
}

QImage withUnderlay(const QImage &under, const TracePath &path, bool inPieces)
{
    QImage picture = under;
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing, false);
    if (inPieces) {
        drawTraceUnderlay(painter, path, Underlay);
    } else {
        // The plain way: one two-pixel pen along the whole path.
        painter.setPen(cosmeticPen(Underlay, Qt::SolidLine, 2));
        if (!path.columns.empty())
            painter.drawLines(path.columns.data(), int(path.columns.size()));
        else
            painter.drawPolyline(path.points.constData(), int(path.points.size()));
    }
    return picture;
}

// Where two pictures differ first, for the failure message.
QString firstDifference(const QImage &a, const QImage &b)
{
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                return QStringLiteral("(%1, %2)").arg(x).arg(y);
    return QString();
}

// A trace like the device's: baseline, a probe pulse, a decaying echo train and noise.
QByteArray deviceTrace(int count, quint32 seed)
{
    QRandomGenerator random(seed);
    QByteArray samples(count, char(127));
    for (int i = 0; i < count; ++i) {
        const double echo = 90.0 * std::exp(-i * 8.0 / count) * std::sin(i * 0.05);
        samples[i] = char(std::clamp(127 + int(echo) + int(random.bounded(7)) - 3, 0, 255));
    }
    for (int i = 10; i < std::min(count, 30); ++i)
        samples[i] = char(240);
    return samples;
}

} // namespace

class RGUnderlayTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void zoomedViewsOfATrace_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::newRow("65535 samples, 1920 x 1080") << 65535 << 1920 << 1080;
        QTest::newRow("32010 samples, 800 x 600") << 32010 << 800 << 600;
        QTest::newRow("1000 samples, 1920 x 1080") << 1000 << 1920 << 1080;
    }
    void zoomedViewsOfATrace()
    {
        QFETCH(int, count);
        QFETCH(int, width);
        QFETCH(int, height);
        const QByteArray samples = deviceTrace(count, quint32(count));
        const auto *bytes = reinterpret_cast<const std::uint8_t *>(samples.constData());
        const int plotHeight = height - 25;
        const QImage under = gridPicture(QSize(width, plotHeight));
        QRandomGenerator random{quint32(width)};
        // Zoom levels from a few samples to the whole picture, at random places, and the
        // whole trace (columns) once.
        std::vector<ViewWindow> views{{0, count - 1}};
        for (int span : {4, 5, 9, 17, 60, 300, width / 2, width - 1, width}) {
            if (span >= count)
                continue;
            for (int k = 0; k < 3; ++k) {
                const int first = int(random.bounded(quint32(count - span)));
                views.push_back({first, first + span});
            }
        }
        for (const ViewWindow view : views) {
            const TracePath path = traceFor(bytes, count, view, width, plotHeight);
            const QImage expected = withUnderlay(under, path, false);
            const QImage drawn = withUnderlay(under, path, true);
            QVERIFY2(drawn == expected, qPrintable(QStringLiteral("view %1..%2 differs first at %3")
                                                       .arg(view.first).arg(view.last).arg(firstDifference(drawn, expected))));
        }
    }

    void randomPolylines()
    {
        QRandomGenerator random(18);
        const QImage under = gridPicture(QSize(640, 400));
        for (int round = 0; round < 150; ++round) {
            // Steps of one to forty columns, values anywhere or near their neighbours.
            TracePath path;
            const int step = 1 + int(random.bounded(40u));
            int y = int(random.bounded(400u));
            for (int x = int(random.bounded(3u)) - 1; x < 642; x += round % 2 ? step : 1 + int(random.bounded(40u))) {
                y = round % 3 ? std::clamp(y + int(random.bounded(41u)) - 20, 0, 400) : int(random.bounded(401u));
                path.points.append(QPoint(x, y));
            }
            const QImage expected = withUnderlay(under, path, false);
            const QImage drawn = withUnderlay(under, path, true);
            QVERIFY2(drawn == expected, qPrintable(QStringLiteral("round %1 (%2 points) differs first at %3")
                                                       .arg(round).arg(path.points.size()).arg(firstDifference(drawn, expected))));
        }
    }
};

QTEST_MAIN(RGUnderlayTest)
#include "tst_rg_underlay.moc"
