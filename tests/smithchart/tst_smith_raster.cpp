// The rasteriser writes straight into picture rows: these tests draw into a raw buffer and
// count the pixels, so a clipping fault shows as a wrong count and a write outside the picture
// as an AddressSanitizer report.
#include "smithchart/ClircledCircle.h"

#include <QTest>

#include <climits>
#include <set>
#include <utility>
#include <vector>

namespace {

struct Canvas {
    Canvas(int w, int h) : width(w), height(h), bytes(static_cast<std::size_t>(w * h * 3), 0)
    {
        for (int y = 0; y < h; ++y)
            rows.push_back(bytes.data() + static_cast<std::size_t>(y * w * 3));
    }
    TrvClircledCircle raster(int cx, int cy, int r)
    {
        TrvClircledCircle c(rows.data(), width, height, cx, cy, r);
        c.SetColor(0xFFFFFF);
        return c;
    }
    bool set(int x, int y) const
    {
        const std::size_t at = static_cast<std::size_t>((y * width + x) * 3);
        return bytes[at] || bytes[at + 1] || bytes[at + 2];
    }
    std::set<std::pair<int, int>> pixels() const
    {
        std::set<std::pair<int, int>> out;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (set(x, y))
                    out.insert({x, y});
        return out;
    }
    int width;
    int height;
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint8_t *> rows;
};

using Pixels = std::set<std::pair<int, int>>;

} // namespace

class TstSmithRaster : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void circles_data();
    void circles();
    void lines_data();
    void lines();
    void colourIsStoredBlueGreenRed();
    void arcStaysInsideTheChartCircle_data();
    void arcStaysInsideTheChartCircle();
    void extremeCoordinatesWriteOnlyInsideThePicture();
};

void TstSmithRaster::circles_data()
{
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::addColumn<int>("r");
    QTest::addColumn<Pixels>("expected"); // empty set with count -1 means "any, but not none"
    QTest::addColumn<int>("count");

    QTest::newRow("the chart circle itself") << 50 << 50 << 20 << Pixels{} << 0;
    QTest::newRow("radius 0 writes its centre") << 50 << 50 << 0 << Pixels{{50, 50}} << 1;
    QTest::newRow("radius 1 writes the four axis neighbours")
        << 52 << 47 << 1 << Pixels{{52, 46}, {52, 48}, {51, 47}, {53, 47}} << 4;
    QTest::newRow("enclosing the chart circle") << 50 << 50 << 30 << Pixels{} << 0;
    QTest::newRow("wholly outside") << 5 << 5 << 3 << Pixels{} << 0;
    // A circle of radius 5 wholly inside: the midpoint walk gives 28 pixels.
    QTest::newRow("wholly inside, complete") << 50 << 50 << 5 << Pixels{} << 28;
}

void TstSmithRaster::circles()
{
    QFETCH(int, x);
    QFETCH(int, y);
    QFETCH(int, r);
    QFETCH(Pixels, expected);
    QFETCH(int, count);
    Canvas canvas(101, 101);
    TrvClircledCircle raster = canvas.raster(50, 50, 20);
    raster.SetCircleX(x);
    raster.SetCircleY(y);
    raster.SetCircleR(r);
    raster.DrawCircle();
    const Pixels drawn = canvas.pixels();
    QCOMPARE(static_cast<int>(drawn.size()), count);
    if (!expected.empty())
        QCOMPARE(drawn, expected);
}

void TstSmithRaster::lines_data()
{
    QTest::addColumn<QList<int>>("line"); // x1 y1 x2 y2, last value 1 for the box form
    QTest::addColumn<int>("count");
    QTest::addColumn<QList<int>>("ends"); // first and last pixel expected (x y x y), or empty

    // Chart circle (50, 50) radius 20 on a 101 x 101 picture throughout.
    QTest::newRow("tangent draws nothing") << QList<int>{0, 30, 100, 30, 0} << 0 << QList<int>{};
    QTest::newRow("chord only between the crossings")
        << QList<int>{0, 50, 100, 50, 0} << 41 << QList<int>{30, 50, 70, 50};
    QTest::newRow("vertical through the centre, rim to rim")
        << QList<int>{50, 0, 50, 100, 0} << 41 << QList<int>{50, 30, 50, 70};
    QTest::newRow("a point outside draws nothing") << QList<int>{80, 80, 80, 80, 0} << 0
                                                   << QList<int>{};
    QTest::newRow("box: single point clamped to the corner")
        << QList<int>{200, 200, 200, 200, 1} << 1 << QList<int>{70, 70, 70, 70};
    QTest::newRow("box: inside part and a one-pixel run on the left edge")
        << QList<int>{50, 50, -1000, 50, 1} << 21 << QList<int>{30, 50, 50, 50};
    // Left through the top-left corner region: only the inside part (y = x) is drawn.
    QTest::newRow("box: through a corner region only the inside part")
        << QList<int>{50, 50, 0, 0, 1} << 21 << QList<int>{30, 30, 50, 50};
    // Wholly left of the square at the centre's height: a run of its projection on the edge.
    QTest::newRow("box: wholly left projects onto the left edge")
        << QList<int>{0, 40, 10, 60, 1} << 21 << QList<int>{30, 40, 30, 60};
}

void TstSmithRaster::lines()
{
    QFETCH(QList<int>, line);
    QFETCH(int, count);
    QFETCH(QList<int>, ends);
    Canvas canvas(101, 101);
    TrvClircledCircle raster = canvas.raster(50, 50, 20);
    if (line[4])
        raster.DrawLineInBox(line[0], line[1], line[2], line[3]);
    else
        raster.DrawLine(line[0], line[1], line[2], line[3]);
    const Pixels drawn = canvas.pixels();
    QCOMPARE(static_cast<int>(drawn.size()), count);
    if (!ends.isEmpty()) {
        QVERIFY(canvas.set(ends[0], ends[1]));
        QVERIFY(canvas.set(ends[2], ends[3]));
    }
}

void TstSmithRaster::colourIsStoredBlueGreenRed()
{
    Canvas canvas(10, 10);
    TrvClircledCircle raster(canvas.rows.data(), 10, 10, 5, 5, 4);
    raster.SetColor(0x0000FF); // pure red: red lives in the low byte
    raster.PutPixel(2, 3);
    const std::size_t at = static_cast<std::size_t>((3 * 10 + 2) * 3);
    QCOMPARE(canvas.bytes[at], std::uint8_t{0});
    QCOMPARE(canvas.bytes[at + 1], std::uint8_t{0});
    QCOMPARE(canvas.bytes[at + 2], std::uint8_t{255});
}

void TstSmithRaster::arcStaysInsideTheChartCircle_data()
{
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::addColumn<int>("r");
    QTest::addColumn<int>("insideX"); // a point of the circle that lies inside the chart
    QTest::addColumn<int>("insideY");
    // Chart circle (100, 100) radius 60.
    QTest::newRow("long arc: clipped full walk") << 190 << 100 << 40 << 150 << 100;
    QTest::newRow("short arc: octant walk") << 100 << 350 << 200 << 100 << 150;
}

void TstSmithRaster::arcStaysInsideTheChartCircle()
{
    QFETCH(int, x);
    QFETCH(int, y);
    QFETCH(int, r);
    QFETCH(int, insideX);
    QFETCH(int, insideY);
    Canvas canvas(201, 201);
    TrvClircledCircle raster = canvas.raster(100, 100, 60);
    raster.SetCircleX(x);
    raster.SetCircleY(y);
    raster.SetCircleR(r);
    raster.DrawCircle();
    const Pixels drawn = canvas.pixels();
    QVERIFY(!drawn.empty());
    for (const auto &[px, py] : drawn)
        QVERIFY2(raster.IsInChart(px, py), qPrintable(QStringLiteral("%1,%2").arg(px).arg(py)));
    QVERIFY(canvas.set(insideX, insideY));
}

void TstSmithRaster::extremeCoordinatesWriteOnlyInsideThePicture()
{
    // A chart circle larger than the picture, and coordinates at the ends of the int range:
    // the sanitizer build fails on any write outside the buffer.
    Canvas canvas(64, 48);
    TrvClircledCircle raster = canvas.raster(32, 24, 500);
    raster.DrawChartCircle();
    raster.DrawLine(INT_MIN + 1, INT_MIN + 1, INT_MAX, INT_MAX);
    raster.DrawLineInBox(INT_MIN + 1, 7, INT_MAX, -9);
    raster.DrawLineInBox(INT_MAX, INT_MAX, INT_MAX, INT_MAX);
    raster.SetCircleX(INT_MAX / 2);
    raster.SetCircleY(INT_MIN / 2);
    raster.SetCircleR(INT_MAX / 2);
    raster.DrawCircle();
    QVERIFY(!canvas.pixels().empty());
}

QTEST_APPLESS_MAIN(TstSmithRaster)
#include "tst_smith_raster.moc"
