// The comparison graph view: rendering geometry on its back buffer, zoom, scroll, wheel and
// area selection across two linked views, marker grabbing, XOR dragging and the read-outs.
#include "documents/RFGView.h"
#include "RFGCopies.h"
#include "support/DocumentHosts.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QTest>
#include <functional>
#include <memory>

namespace {
constexpr QRgb Yellow = 0xFFFFFF00;
constexpr QRgb Blue = 0xFF0000FF;
constexpr QRgb Red = 0xFFFF0000;
constexpr QRgb Green = 0xFF008000;

// Two linked views over copies, wired as the comparison window wires them.
struct Bench {
    RFGComparisonData data;   // outlives the views, as the comparison window's copies do
    TestDocumentHost fields;   // the main window's marker fields, status text and area button
    QWidget top;
    TRFGView *upper = new TRFGView(&top);
    TRFGView *lower = new TRFGView(&top);
    QLineEdit *outside = new QLineEdit(&top);   // a control beside the views that takes the focus

    Bench(const std::vector<RFGCopy> &copies, int width = 1001, int height = 320)
    {
        for (const RFGCopy &copy : copies)
            data.add(copy);
        top.resize(width + 200, 2 * height + 40);
        upper->setGeometry(0, 0, width, height);
        lower->setGeometry(0, height + 5, width, height);
        outside->setGeometry(width + 10, 0, 80, 20);
        upper->Normalise = true;
        upper->Link(lower);
        lower->Link(upper);
        data.fillSlots(upper->Traces);
        for (int i = 0; i < data.DocumentCount; ++i)
            upper->Traces.TraceColour[size_t(i)] = data.Colours[size_t(i)];
        upper->Redraw();
        lower->LossReadout = false;
        lower->Traces.TraceCount = 1;
        lower->Traces.Traces[0] = data.differenceTrace();
        lower->Traces.TraceColour = upper->Traces.TraceColour;
        for (TRFGView *view : {upper, lower}) {
            view->Host = &fields;
        }
        ComputeDifference(data, upper->Traces);
        lower->Origin = upper->Origin;
        upper->Redraw();
        lower->Redraw();
    }

    void show()
    {
        top.show();
        top.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&top));
    }
};

bool columnHas(const QImage &image, int x, int fromY, int toY, QRgb colour)
{
    for (int y = std::max(fromY, 0); y <= std::min(toY, image.height() - 1); ++y)
        if (image.pixel(x, y) == colour)
            return true;
    return false;
}

// A marker line in a column: its colour over the black plot, or its colour XOR the grid colour
// where it runs along a dotted grid line.
bool markerLineAt(const QImage &image, int x, QRgb colour)
{
    constexpr QRgb GridPixel = 0xFF203E3E;
    for (int y = 2; y <= 200; ++y) {
        const QRgb p = image.pixel(x, y);
        if (p == colour || p == ((colour ^ GridPixel) | 0xFF000000u))
            return true;
    }
    return false;
}

int flatAt(int value, int) { return value; }
} // namespace

class RFGViewTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void plotBottomAndScrollBar()
    {
        Bench b({copyOf(1000, 1000.0, 0, [](int i) { return flatAt(150, i); }, 0x00FFFF)}, 640, 300);
        QImage picture;
        b.upper->Render(&picture, 640, 300);
        QCOMPARE(picture.size(), QSize(640, 300));
        QCOMPARE(b.upper->PlotBottom, 298);
        QVERIFY(b.upper->ScrollBar->isHidden());
        QCOMPARE(b.upper->Window.ViewEnd, -1.0);

        b.upper->Zoom(1);
        QCOMPARE(b.upper->PlotBottom, 278);
        QVERIFY(!b.upper->ScrollBar->isHidden());
        QCOMPARE(b.upper->ScrollBar->y(), 300 - 19);
        QCOMPARE(b.upper->ScrollBar->height(), 17);
        // The frame's lower edge sits on the new plot bottom.
        QCOMPARE(b.upper->Image.pixel(300, 279), b.upper->Image.pixel(300, 1));
    }

    void fontScale_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<double>("scale");
        QTest::newRow("322 wide") << 322 << 0.5;
        QTest::newRow("642 wide") << 642 << 1.0;
        QTest::newRow("1200 wide") << 1200 << 1.0;
        QTest::newRow("2 wide") << 2 << 0.0;
    }

    void fontScale()
    {
        QFETCH(int, width);
        Bench b({copyOf(1000, 1000.0, 0, [](int i) { return flatAt(150, i); }, 0x00FFFF)}, 400, 200);
        QImage picture;
        b.upper->Render(&picture, width, 200);
        QTEST(b.upper->FontScale, "scale");
        QCOMPARE(b.upper->BottomMargin, 18);
    }

    void gridSteps()
    {
        // 1000 units with room for 10 labels: 20 intervals of 50 are more than 10.
        RFGGrid grid = comparisonGrid(1000.0, 10);
        QCOMPARE(grid.step.step, 50.0);
        QCOMPARE(grid.intervals, 20);
        QVERIFY(!grid.step.thousands);
        // Nothing gives more intervals than labels: the finest step.
        grid = comparisonGrid(0.5, 10);
        QCOMPARE(grid.step.step, 0.1);
        QCOMPARE(grid.intervals, 5);
        grid = comparisonGrid(250000.0, 10);
        QCOMPARE(grid.step.step, 20000.0);
        QVERIFY(grid.step.thousands);
        QCOMPARE(grid.divisor(), 1000.0);
        QCOMPARE(comparisonGridUnitText(0, true), QStringLiteral("км"));
        QCOMPARE(comparisonGridUnitText(1, true), QStringLiteral("кфт"));
        QCOMPARE(comparisonGridUnitText(1, false), QStringLiteral("фт"));
        QCOMPARE(comparisonGridUnitText(7, false), QStringLiteral("м"));
        QCOMPARE(comparisonLabelBudget(640, 30), 10);
        QCOMPARE(comparisonLabelBudget(4000, 30), 15);
        QCOMPARE(comparisonLabelBudget(640, 0), 15);
    }

    void originFromTheEarliestEdge()
    {
        // Edges at samples 100 and 120 of 1000 over 100 units: the origin is 10 units, and the
        // trace with the later edge is drawn 20 samples to the left, its step on the front's.
        const auto stepAt = [](int edge) { return [edge](int i) { return i <= edge ? 127 : 227; }; };
        Bench b({copyOf(1000, 100.0, 0, stepAt(100), 0x00FFFF), copyOf(1000, 100.0, 0, stepAt(120), 0xFF0000)}, 1001, 330);
        QCOMPARE(b.upper->Origin, 10.0);
        QCOMPARE(b.upper->Traces.FirstEdge, 100);
        QCOMPARE(b.upper->Traces.TraceEdge[1], 120);
        QCOMPARE(b.lower->Origin, 10.0);
        const QImage &picture = b.upper->Image;
        const int baselineY = (330 - 18) / 2;
        // Between the two edges the back trace (blue) would still be at its baseline if it were
        // not shifted.
        QVERIFY(!columnHas(picture, 110, baselineY - 2, baselineY + 2, Blue));
        QVERIFY(columnHas(picture, 50, baselineY - 2, baselineY + 2, Yellow));
        // It ends with its last sample, 20 display samples before the front trace.
        QVERIFY(!columnHas(picture, 990, 0, 329, Blue));
        // Labels and read-outs count from the origin: a typed 0 puts the marker on the edge.
        b.fields.markers[0] = QStringLiteral("0");
        b.upper->ApplyMarkerEdit(0);
        QCOMPARE(b.fields.markers[0], QStringLiteral("0.00"));
        QCOMPARE(b.upper->MarkerDist[0], 10.0);
    }

    void tracesOfDifferentSpacingDrawTheirEchoesTogether()
    {
        // 25 m and 50 m in 1000 samples each: edges at 1.0 m and 2.5 m, echoes 10 m past them.
        const auto pulseAndEcho = [](int edge, int echo, int width, int height) {
            return [=](int i) { return i > edge && i <= edge + 20 ? 200 : i >= echo && i < echo + width ? height : 127; };
        };
        Bench b({copyOf(1000, 25.0, 0, pulseAndEcho(40, 440, 40, 180), 0x00FFFF),
                 copyOf(1000, 50.0, 0, pulseAndEcho(50, 250, 20, 160), 0xFF0000)},
                1001, 330);
        const QImage &picture = b.upper->Image;
        // The echoes' tops, 53 and 33 codes over the baseline (156 - v x 312 / 308), past the
        // probe pulses (which end by column 40).
        const auto firstColumn = [&](int y, QRgb colour) {
            for (int x = 100; x < picture.width(); ++x)
                if (columnHas(picture, x, y - 1, y + 1, colour))
                    return x;
            return -1;
        };
        const int front = firstColumn(102, Yellow);
        const int back = firstColumn(122, Blue);
        QVERIFY(front > 100);
        QVERIFY2(std::abs(front - back) <= 2, qPrintable(QStringLiteral("echoes at x %1 and %2").arg(front).arg(back)));
        // At 11.0 m on the axis, 10 m from the origin at the earliest edge.
        QCOMPARE(b.upper->Origin, 1.0);
        QVERIFY(std::abs(b.upper->dropDistanceAt(front) - 11.0) < 0.1);
    }

    void markersOutsideTheWindow()
    {
        Bench b({copyOf(1000, 1000.0, 0, [](int i) { return flatAt(150, i); }, 0x00FFFF)}, 1001, 300);
        b.upper->MarkerDist = {900.0, 100.0};
        b.upper->Zoom(1);   // 250..750
        QCOMPARE(b.upper->Window.ViewStart, 250.0);
        QCOMPARE(b.upper->Window.ViewEnd, 750.0);
        QCOMPARE(b.upper->MarkerX[0], MarkerOutside);
        QCOMPARE(b.upper->MarkerX[1], MarkerOutside);
        // A marker at the window's left edge keeps x 0 but has no line.
        b.upper->MarkerDist = {250.0, 500.0};
        b.upper->Redraw();
        QCOMPARE(b.upper->MarkerX[0], 0);
        QCOMPARE(b.upper->MarkerX[1], 500);
        QVERIFY(!markerLineAt(b.upper->Image, 0, Red));
        QVERIFY(markerLineAt(b.upper->Image, 500, Green));
    }

    void xorDragThereAndBackLeavesThePicture()
    {
        Bench b({copyOf(1000, 1000.0, 0, [](int i) { return 127 + (i % 50); }, 0x00FFFF),
                 copyOf(1000, 1000.0, 0, [](int i) { return 140 + (i % 30); }, 0xFF0000)},
                801, 300);
        b.upper->MarkerDist = {250.0, 600.0};
        b.lower->MarkerDist = b.upper->MarkerDist;
        b.upper->Redraw();
        b.lower->Redraw();
        const QImage upperBefore = b.upper->Image.copy();
        const QImage lowerBefore = b.lower->Image.copy();
        const int x = b.upper->MarkerX[0];
        QCOMPARE(x, 200);

        b.upper->LButtonDown(x + 3, 100);
        QCOMPARE(b.upper->DragMarker, 0);
        b.upper->MouseMove(x + 120, 100);
        QVERIFY(b.upper->Image != upperBefore);
        QVERIFY(markerLineAt(b.upper->Image, x + 120, Red));
        QVERIFY(markerLineAt(b.lower->Image, x + 120, Red));
        QVERIFY(!markerLineAt(b.lower->Image, x, Red));
        b.upper->MouseMove(x + 40, 100);
        b.upper->MouseMove(x, 100);
        QCOMPARE(b.upper->Image, upperBefore);
        QCOMPARE(b.lower->Image, lowerBefore);
        QVERIFY(std::equal(b.upper->Image.constBits(), b.upper->Image.constBits() + b.upper->Image.sizeInBytes(),
                           upperBefore.constBits()));

        // The drop takes the position in both views and clears the drag.
        b.upper->LButtonUp(400, 100);
        QCOMPARE(b.upper->DragMarker, -1);
        QCOMPARE(b.upper->MarkerDist[0], 400.0 * 1000.0 / 801.0);
        QCOMPARE(b.lower->MarkerDist[0], b.upper->MarkerDist[0]);
        QCOMPARE(b.lower->DragX, -1);
        QCOMPARE(b.fields.markers[0], QStringLiteral("499.38"));
    }

    void zoomScrollWheelOnLinkedViews()
    {
        Bench b({copyOf(1000, 1000.0, 0, [](int i) { return flatAt(150, i); }, 0x00FFFF)}, 640, 300);
        b.upper->Zoom(1);
        for (TRFGView *view : {b.upper, b.lower}) {
            QCOMPARE(view->Window.ViewStart, 250.0);
            QCOMPARE(view->Window.ViewEnd, 750.0);
            QCOMPARE(view->ScrollBar->value(), 49);
            QVERIFY(!view->ScrollBar->isHidden());
        }
        // The user's scroll moves both windows; their width stays.
        b.lower->ScrollBar->setSliderPosition(99);
        b.lower->ScrollBar->triggerAction(QAbstractSlider::SliderMove);
        for (TRFGView *view : {b.upper, b.lower}) {
            QCOMPARE(view->Window.ViewStart, 500.0);
            QCOMPARE(view->Window.ViewEnd, 1000.0);
        }
        QCOMPARE(b.upper->ScrollBar->value(), 99);
        // A position the program sets is no scroll.
        b.upper->ScrollBar->setValue(10);
        QCOMPARE(b.upper->Window.ViewStart, 500.0);

        // Wheel without Shift scrolls one step per notch, in both views.
        QWheelEvent back(QPointF(50, 50), QPointF(50, 50), QPoint(), QPoint(0, -240), Qt::NoButton, Qt::NoModifier,
                         Qt::NoScrollPhase, false);
        b.upper->ScrollBar->setValue(99);
        QApplication::sendEvent(b.upper, &back);
        QCOMPARE(b.upper->ScrollBar->value(), 97);
        QCOMPARE(b.lower->Window.ViewStart, 500.0 * 97 / 99);
        // Shift with another key held scrolls too; Shift alone zooms.
        QWheelEvent shiftCtrl(QPointF(50, 50), QPointF(50, 50), QPoint(), QPoint(0, 120), Qt::NoButton,
                              Qt::ShiftModifier | Qt::ControlModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(b.upper, &shiftCtrl);
        QCOMPARE(b.upper->Window.ViewEnd - b.upper->Window.ViewStart, 500.0);
        QCOMPARE(b.upper->ScrollBar->value(), 98);
        QWheelEvent shiftOut(QPointF(50, 50), QPointF(50, 50), QPoint(), QPoint(0, -120), Qt::NoButton,
                             Qt::ShiftModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(b.lower, &shiftOut);
        QCOMPARE(b.upper->Window.ViewEnd - b.upper->Window.ViewStart, 1000.0 - b.upper->Window.ViewStart);
        QVERIFY(b.upper->Window == b.lower->Window);

        // Zoom out to the whole trace returns to not zoomed; a window under one unit is refused.
        b.upper->Zoom(-5);
        QCOMPARE(b.upper->Window.ViewEnd, -1.0);
        QCOMPARE(b.lower->Window.ViewEnd, -1.0);
        QVERIFY(b.lower->ScrollBar->isHidden());
        b.upper->Zoom(9);
        const RFGWindow narrow = b.upper->Window;
        QVERIFY(narrow.ViewEnd - narrow.ViewStart >= 1.0);
        b.upper->Zoom(1);
        QVERIFY(b.upper->Window == narrow);
    }

    void zoomArithmetic()
    {
        std::optional<RFGWindow> w = zoomWindow({}, 1000.0, 1);
        QVERIFY(w);
        QCOMPARE(w->ViewStart, 250.0);
        QCOMPARE(w->ViewEnd, 750.0);
        w = zoomWindow(*w, 1000.0, -1);
        QVERIFY(w);
        QCOMPARE(w->ViewStart, 0.0);
        QCOMPARE(w->ViewEnd, -1.0);
        QVERIFY(!zoomWindow({10.0, 11.5, 0}, 1000.0, 1));
        const RFGWindow scrolled = scrollWindow({250.0, 750.0, 49}, 1000.0, 0);
        QCOMPARE(scrolled.ViewStart, 0.0);
        QCOMPARE(scrolled.ViewEnd, 500.0);
        QVERIFY(!windowAroundMarkers(100.0, 101.0, 1000.0));
        w = windowAroundMarkers(600.0, 400.0, 1000.0);
        QVERIFY(w);
        QCOMPARE(w->ViewStart, 380.0);
        QCOMPARE(w->ViewEnd, 620.0);
        QCOMPARE(w->scroll, 49);
        w = windowAroundMarkers(50.0, 950.0, 1000.0);
        QCOMPARE(w->ViewStart, 0.0);
        QCOMPARE(w->ViewEnd, -1.0);
    }

    void areaSelection_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("end");
        // 1001 pixels show 0..1000: one unit per pixel.
        QTest::newRow("left to right") << 200 << 400 << 200.0 * 1000 / 1001 << 400.0 * 1000 / 1001;
        QTest::newRow("right to left") << 400 << 200 << 200.0 * 1000 / 1001 << 400.0 * 1000 / 1001;
        QTest::newRow("narrower than 2.5 units") << 300 << 302 << 0.0 << -1.0;
        QTest::newRow("no width") << 300 << 300 << 0.0 << -1.0;
        // The release is held to the last column, so the window never reaches past the end.
        QTest::newRow("from 0 past the end") << 0 << 5000 << 0.0 << 1000.0 * 1000 / 1001;
    }

    void areaSelection()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        Bench b({copyOf(1000, 1000.0, 0, [](int i) { return flatAt(150, i); }, 0x00FFFF)}, 1001, 300);
        const QImage before = b.upper->Image.copy();
        b.upper->BeginAreaSelect();
        QVERIFY(b.fields.areaSelecting);
        b.upper->LButtonDown(from, 100);
        QCOMPARE(b.upper->AreaAnchor, from);
        b.upper->MouseMove(to, 100);
        if (from != to && to < 1001) {
            // The band is inverted on the picture: black plot becomes white there.
            const int inside = (from + to) / 2;
            QCOMPARE(b.upper->Image.pixel(inside, 20), before.pixel(inside, 20) ^ 0x00FFFFFFu);
            QCOMPARE(b.upper->Image.pixel(std::max(from, to) + 1, 20), before.pixel(std::max(from, to) + 1, 20));
            b.upper->MouseMove(from, 100);
            QCOMPARE(b.upper->Image, before);   // shrinking the band back removes it
            b.upper->MouseMove(to, 100);
        }
        QCOMPARE(b.upper->toolTip(), QString());   // no read-out while selecting
        b.upper->LButtonUp(to, 100);
        QVERIFY(!b.upper->AreaSelect);
        QCOMPARE(b.upper->AreaAnchor, -1);
        QVERIFY(!b.fields.areaSelecting);
        for (TRFGView *view : {b.upper, b.lower}) {
            QTEST(view->Window.ViewStart, "start");
            QTEST(view->Window.ViewEnd, "end");
        }
    }

    void markerGrabPriority()
    {
        Bench b({copyOf(1000, 1000.0, 0, [](int i) { return flatAt(177, i); }, 0x00FFFF)}, 1001, 300);
        b.upper->MarkerDist = {500.0, 506.0};
        b.upper->Redraw();
        QCOMPARE(b.upper->MarkerX[0], 500);
        QCOMPARE(b.upper->MarkerX[1], 506);
        // Hovering between them reads marker 2.
        b.upper->MouseMove(502, 100);
        QVERIFY2(b.upper->toolTip().contains(QStringLiteral("M2=")), qPrintable(b.upper->toolTip()));
        QCOMPARE(b.upper->cursor().shape(), Qt::SplitHCursor);
        b.upper->LButtonDown(502, 100);
        QCOMPARE(b.upper->DragMarker, 1);
        QCOMPARE(b.lower->DragX, b.lower->MarkerX[1] > 0 ? b.lower->MarkerX[1] : -1);
        b.upper->LButtonUp(502, 100);
        // Just left of marker 1's reach grabs marker 1 only.
        b.upper->LButtonDown(491, 100);
        QCOMPARE(b.upper->DragMarker, 0);
        b.upper->LButtonUp(491, 100);
        // Away from both, the click grabs nothing and makes the view the active one.
        b.upper->LButtonDown(100, 100);
        QCOMPARE(b.upper->DragMarker, -1);
        QVERIFY(b.upper->Active);
    }

    void readouts_data()
    {
        QTest::addColumn<bool>("upper");
        QTest::addColumn<int>("marker");
        QTest::addColumn<int>("x");
        QTest::addColumn<QString>("drag");
        QTest::addColumn<QString>("hover");
        // The front trace holds 227 (level 100) up to sample 100, then 177 (level 50): its
        // peak is 100. The difference view's trace reads 137 (level 10). The drag shows where
        // the marker lands: x x 1000 / 1001 on this view 1001 pixels wide.
        QTest::newRow("loss at half the peak") << true << 0 << 500 << QStringLiteral("Loss=6.0 дБ M1=499.50")
                                               << QStringLiteral("6.0 дБ M1=500.00 м");
        QTest::newRow("loss at the peak") << true << 1 << 50 << QStringLiteral("Loss=0.0 дБ M2=49.95")
                                          << QStringLiteral("0.0 дБ M2=50.00 м");
        QTest::newRow("difference level") << false << 1 << 700 << QStringLiteral("dA=20.0 дБ M2=699.30")
                                          << QStringLiteral("20.0 дБ M2=700.00 м");
    }

    void readouts()
    {
        QFETCH(bool, upper);
        QFETCH(int, marker);
        QFETCH(int, x);
        Bench b({copyOf(1000, 1000.0, 0, [](int i) { return i < 100 ? 227 : 177; }, 0x00FFFF),
                 copyOf(1000, 1000.0, 0, [](int i) { return i < 100 ? 217 : 167; }, 0xFF0000)},
                1001, 300);
        TRFGView *view = upper ? b.upper : b.lower;
        QCOMPARE(int(std::uint8_t(b.data.Difference[600])), 137);

        // Hover away from the markers: the distance from the origin alone.
        view->MouseMove(250, 100);
        QCOMPARE(view->toolTip(), QStringLiteral("250.00 м"));

        view->MarkerDist[size_t(marker)] = 300.0;
        view->Redraw();
        view->LButtonDown(300, 100);
        QCOMPARE(view->DragMarker, marker);
        view->MouseMove(x, 100);
        QTEST(view->toolTip(), "drag");
        // Outside the view the drag shows the no-entry pointer and moves nothing.
        view->MouseMove(x, 5000);
        QCOMPARE(view->cursor().shape(), Qt::ForbiddenCursor);
        QCOMPARE(view->DragX, x);
        const QString dragged = view->toolTip();
        view->LButtonUp(x, 100);
        QCOMPARE(view->MarkerDist[size_t(marker)], x * 1000.0 / 1001);
        QVERIFY(dragged.endsWith(QStringLiteral("=%1").arg(view->MarkerDist[size_t(marker)] - view->Origin, 0, 'f', 2)));
        QCOMPARE(view->DragMarker, -1);
        view->MarkerDist[size_t(marker)] = x;
        view->Redraw();
        view->MouseMove(x + 2, 100);
        QTEST(view->toolTip(), "hover");
    }

    void readoutTexts()
    {
        // A level of 0 counts as 1: the loss is then |20 lg Peak + G| - |G|, positive.
        QCOMPARE(lossReadout(100.0, 6.0, 0, 0, 12.345), QStringLiteral("Loss=40.0 дБ M1=12.35"));
        QCOMPARE(lossReadout(100.0, 0.0, -10, 1, 1.0), QStringLiteral("Loss=-20.0 дБ M2=1.00"));
        // A trace without a peak reads as a peak of 1, never an infinite loss.
        QCOMPARE(lossReadout(0.0, 0.0, 10, 0, 0.0), QStringLiteral("Loss=-20.0 дБ M1=0.00"));
        QCOMPARE(levelReadout(0.0, -100, 0, 5.0), QStringLiteral("dA=-40.0 дБ M1=5.00"));
        // Above 120 in magnitude the hover reads 0 dB; a level of 0 reads the floor of G + 42.
        QCOMPARE(markerHoverReadout(121, 0.0, 100.0, 0, 1.0, QStringLiteral("м")), QStringLiteral("0.0 дБ M1=1.00 м"));
        QCOMPARE(markerHoverReadout(0, 6.0, 100.0, 1, 2.0, QStringLiteral("фт")), QStringLiteral("48.0 дБ M2=2.00 фт"));
        QCOMPARE(markerHoverReadout(50, 0.0, 0.0, 0, 1.0, QStringLiteral("м")), QStringLiteral("42.0 дБ M1=1.00 м"));
        QCOMPARE(distanceHoverReadout(-3.5, QStringLiteral("м")), QStringLiteral("-3.50 м"));
        QCOMPARE(comparisonMarkerText(5.0), QStringLiteral("5.00"));
        QCOMPARE(comparisonDistanceText(12.5, QStringLiteral("м")), QStringLiteral("Расстояние между маркерами 12.50 м"));
    }

    void typedMarkerDistances()
    {
        Bench b({copyOf(1000, 1000.0, 0, [](int i) { return flatAt(150, i); }, 0x00FFFF)}, 1001, 300);
        b.upper->MarkerDist = {100.0, 200.0};
        b.fields.markers[1] = QStringLiteral("abc");
        b.upper->ApplyMarkerEdit(1);
        QCOMPARE(b.upper->MarkerDist[1], 200.0);
        QCOMPARE(b.fields.markers[1], QStringLiteral("200.00"));
        b.fields.markers[1] = QStringLiteral("1000");   // not inside the trace
        b.upper->ApplyMarkerEdit(1);
        QCOMPARE(b.fields.markers[1], QStringLiteral("200.00"));
        b.fields.markers[1] = QStringLiteral(" 333.5m");
        b.upper->ApplyMarkerEdit(1);
        QCOMPARE(b.upper->MarkerDist[1], 333.5);
        QCOMPARE(b.lower->MarkerDist[1], 333.5);
        QCOMPARE(b.lower->MarkerX[1], 333);
        b.upper->ApplyMarkerEdit(2);   // no such field: nothing
        QCOMPARE(b.fields.markers[1], QStringLiteral("333.50"));
    }

    void placingAnArmedMarker()
    {
        Bench b({copyOf(1000, 1000.0, 0, [](int i) { return flatAt(150, i); }, 0x00FFFF)}, 1001, 300);
        QMenu normal, place;
        b.upper->NormalMenu = &normal;
        b.upper->PlaceMenu = &place;
        b.show();
        b.upper->MarkerDist = {100.0, 900.0};
        b.upper->Redraw();
        const QImage before = b.upper->Image.copy();
        b.upper->BeginPlaceMarker(1);
        QCOMPARE(b.upper->currentMenu(), &place);
        QCOMPARE(b.upper->DragX, 900);
        QVERIFY(b.upper->hasFocus());
        // Its line follows the mouse without a button held; a press does not drop it.
        b.upper->MouseMove(600, 100);
        QVERIFY(markerLineAt(b.upper->Image, 600, Green));
        QVERIFY(!markerLineAt(b.upper->Image, 900, Green));
        b.upper->LButtonDown(600, 100);
        QCOMPARE(b.upper->DragMarker, 1);
        b.upper->LButtonUp(600, 100);
        QCOMPARE(b.upper->DragMarker, -1);
        QCOMPARE(b.upper->currentMenu(), &normal);
        QVERIFY(std::abs(b.upper->MarkerX[1] - 600) <= 1);
        QCOMPARE(b.fields.markers[1], QStringLiteral("599.40"));

        // Cancelled placing leaves the marker and the picture as they were.
        b.upper->MarkerDist = {100.0, 900.0};
        b.upper->Redraw();
        const QImage placed = b.upper->Image.copy();
        b.upper->BeginPlaceMarker(0);
        b.upper->MouseMove(700, 100);
        b.upper->CancelPlaceMarker();
        QCOMPARE(b.upper->Image, placed);
        QCOMPARE(b.upper->Image, before);
        QCOMPARE(b.upper->MarkerDist[0], 100.0);
    }

    void focusMakesTheActiveView()
    {
        Bench b({copyOf(1000, 1000.0, 0, [](int i) { return flatAt(150, i); }, 0x00FFFF)}, 600, 200);
        b.show();
        b.upper->MarkerDist = {100.0, 350.5};
        b.lower->setFocus();
        QVERIFY(b.lower->Active);
        QVERIFY(!b.upper->Active);
        QCOMPARE(b.fields.markers[1], QStringLiteral("0.00"));
        b.upper->setFocus();
        QVERIFY(b.upper->Active);
        QVERIFY(!b.lower->Active);
        QCOMPARE(b.fields.markers[1], QStringLiteral("350.50"));
        QCOMPARE(b.fields.status, QStringLiteral("Расстояние между маркерами 250.50 м"));
        // The thick frame marks the active view.
        const auto frameWidth = [](const QImage &image) {
            int n = 0;
            for (int x = 0; x < 5; ++x)
                n += image.pixel(x, 100) == 0xFF203E3Eu;
            return n;
        };
        QCOMPARE(frameWidth(b.upper->Image), 2);
        QCOMPARE(frameWidth(b.lower->Image), 1);
        b.outside->setFocus();
        QVERIFY(b.upper->Active);
        b.lower->setFocus();
        QVERIFY(b.lower->Active);
        QVERIFY(!b.upper->Active);
        // A real click on the upper view takes it back.
        QTest::mouseClick(b.upper, Qt::LeftButton, {}, QPoint(50, 50));
        QVERIFY(b.upper->Active);
        QVERIFY(!b.lower->Active);
    }
};

QTEST_MAIN(RFGViewTest)
#include "tst_rfg_view.moc"
