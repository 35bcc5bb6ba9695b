// The visible window, the grid, the trace reduction and the marker read-outs.
#include "documents/RGReadout.h"
#include "documents/RGView.h"

#include <QRandomGenerator>
#include <QTest>

Q_DECLARE_METATYPE(ViewWindow)

class RGViewTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void zoom_data()
    {
        QTest::addColumn<ViewWindow>("view");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("step");
        QTest::addColumn<bool>("changes");
        QTest::addColumn<ViewWindow>("expected");
        QTest::addColumn<int>("scrollMax");
        QTest::addColumn<int>("smallChange");
        QTest::newRow("4-sample window does not zoom in") << ViewWindow{100, 104} << 1000 << 1 << false << ViewWindow{} << 0 << 0;
        QTest::newRow("stretch halves around the centre") << ViewWindow{0, 999} << 1000 << 1 << true << ViewWindow{250, 748} << 502 << 99;
        QTest::newRow("shrink never widens past 0..N") << ViewWindow{100, 900} << 1000 << -1 << true << ViewWindow{0, 1000} << 0 << 320;
        QTest::newRow("step 0 re-centres") << ViewWindow{200, 400} << 1000 << 0 << true << ViewWindow{200, 400} << 800 << 40;
        QTest::newRow("wheel of 20 notches out") << ViewWindow{10, 20} << 1000 << -20 << true << ViewWindow{0, 1000} << 0 << 800;
        QTest::newRow("Shift+wheel 240 narrows to a quarter") << ViewWindow{0, 1000} << 1000 << wheelZoomStep(240) << true << ViewWindow{375, 625} << 750 << 50;
    }

    void zoom()
    {
        QFETCH(ViewWindow, view);
        QFETCH(int, count);
        QFETCH(int, step);
        QFETCH(bool, changes);
        const std::optional<ZoomResult> result = zoomView(view, count, step);
        QCOMPARE(result.has_value(), changes);
        if (!changes)
            return;
        QTEST(result->view, "expected");
        QTEST(result->scroll.maximum, "scrollMax");
        QTEST(result->scroll.smallChange, "smallChange");
        QCOMPARE(result->scroll.largeChange, result->scroll.smallChange);
    }

    void scrollAndWheel()
    {
        // The window keeps its width and never runs past the trace.
        QCOMPARE(scrollView({100, 300}, 1000, 800, 500), (ViewWindow{500, 700}));
        QCOMPARE(scrollView({100, 300}, 1000, 800, 950), (ViewWindow{800, 1000}));
        QVERIFY(!scrollView({100, 300}, 1000, 0, 50));
        QVERIFY(!scrollView({100, 300}, 1000, 800, -1));
        QCOMPARE(wheelScrollDelta(40, -120), -40);
        QCOMPARE(wheelScrollDelta(40, 240), 80);
        QCOMPARE(wheelZoomStep(120), 1);
        QCOMPARE(wheelZoomStep(-119), 0);
        QVERIFY(!scrollBarVisible(1));
        QVERIFY(scrollBarVisible(2));
    }

    void areas()
    {
        QCOMPARE(areaAroundMarkers(200, 100, 1000), (ViewWindow{90, 210}));
        QCOMPARE(areaAroundMarkers(100, 200, 1000), (ViewWindow{90, 210}));
        QVERIFY(!areaAroundMarkers(100, 110, 1000));
        QCOMPARE(areaAroundMarkers(5, 500, 520), (ViewWindow{0, 519}));
        QCOMPARE(areaAroundMarkers(-1e300, 1e300, 520), (ViewWindow{0, 519}));   // crafted markers
        QCOMPARE(areaFromSelection(400, 100, 1000), (ViewWindow{100, 400}));
        QCOMPARE(areaFromSelection(100, 400, 1000), (ViewWindow{100, 400}));
        QVERIFY(!areaFromSelection(100, 110, 1000));
        QCOMPARE(areaFromSelection(-5, 2000, 1000), (ViewWindow{0, 999}));
    }

    void sampleMapping()
    {
        const SampleMapping m({100, 600}, 250);
        QCOMPARE(m.sampleAt(0), 100);
        QCOMPARE(m.sampleAt(1), 102);
        QCOMPARE(m.sampleAt(250), 600);
        QCOMPARE(m.positionAt(125.0), 350.0);
        // The pixel of a sample maps back to the same sample: markers sit where they point.
        for (int i = 100; i <= 600; i += 7)
            QVERIFY(m.sampleAt(m.pixelOf(i)) <= i && m.sampleAt(m.pixelOf(i) + 1) >= i);
        QVERIFY(m.pixelOf(1e300) > 250);
        QVERIFY(m.pixelOf(-1e300) < 0);
        QCOMPARE(SampleMapping({5, 5}, 100).pixelOf(5), 0);
    }

    void gridStep_data()
    {
        QTest::addColumn<double>("visible");
        QTest::addColumn<int>("budget");
        QTest::addColumn<double>("step");
        QTest::addColumn<bool>("thousands");
        QTest::newRow("1000 m, 10 labels") << 1000.0 << 10 << 100.0 << false;
        QTest::newRow("50 000 m, 5 labels") << 50000.0 << 5 << 10000.0 << true;
        QTest::newRow("huge length") << 1e9 << 10 << 20000.0 << true;
        QTest::newRow("tiny window") << 0.5 << 10 << 0.1 << false;
        QTest::newRow("25 m, 10 labels") << 25.0 << 10 << 2.5 << false;
    }

    void gridStep()
    {
        QFETCH(double, visible);
        QFETCH(int, budget);
        const GridStep step = chooseGridStep(visible, budget);
        QTEST(step.step, "step");
        QTEST(step.thousands, "thousands");
        QCOMPARE(gridLabelBudget(640, 32), 10);
    }

    void gridLabels()
    {
        // 100 m over 1001 samples, 600 px, labels 32 px wide: budget 9, step 10 m.
        GridLayout grid = layoutGrid(100.0, 0.0, 1001, {0, 1000}, 600, 32);
        QCOMPARE(grid.step.step, 10.0);
        QCOMPARE(grid.lines.size(), size_t(11));
        QCOMPARE(grid.lines.front().label, QStringLiteral("0"));   // "%-4.*f" blanks cut
        QCOMPARE(grid.lines.front().x, 0);
        QCOMPARE(grid.lines[5].label, QStringLiteral("50"));
        QCOMPARE(grid.lines[5].x, 299);
        // With the pre-pulse the grid counts from the pulse edge: the first labels are negative.
        grid = layoutGrid(110.0, 10.0, 1001, {0, 1000}, 600, 32);
        QCOMPARE(grid.lines.front().label, QStringLiteral("-10"));
        QCOMPARE(grid.lines[1].label, QStringLiteral("0"));
        // Thousands.
        grid = layoutGrid(51200.0, 0.0, 2001, {0, 2000}, 640, 64);
        QVERIFY(grid.step.thousands);
        QCOMPARE(grid.lines[1].label, QStringLiteral("10"));
        QCOMPARE(thousandsUnitText(0), QStringLiteral("км"));
        QCOMPARE(thousandsUnitText(1), QStringLiteral("кфт"));
        QCOMPARE(lengthUnitText(3), QStringLiteral("м"));
        // Decimals of the small steps.
        grid = layoutGrid(10.0, 0.0, 1001, {0, 1000}, 600, 30);
        QCOMPARE(grid.step.step, 0.5);
        QCOMPARE(grid.lines[1].label, QStringLiteral("0.5"));
    }

    // Labels centred on their lines, except that a line inside the picture keeps its label
    // whole inside the frame: the end labels of the axis are never cut or covered, and a label
    // they would run into goes. A line outside the picture has no label at all.
    void axisLabelsStayWhole_data()
    {
        QTest::addColumn<QList<int>>("lines");   // the grid lines' columns, labels 40 wide
        QTest::addColumn<int>("inset");          // the frame's columns and a gap, at each side
        QTest::addColumn<QList<int>>("lefts");   // -1000: left out
        QTest::newRow("centred") << QList<int>{100, 300, 500} << 0 << QList<int>{80, 280, 480};
        QTest::newRow("lines at both edges") << QList<int>{0, 300, 599} << 0 << QList<int>{0, 280, 560};
        QTest::newRow("near the edges") << QList<int>{12, 300, 590} << 0 << QList<int>{0, 280, 560};
        QTest::newRow("lines beyond the picture have none") << QList<int>{-30, 300, 640} << 0
                                                            << QList<int>{-1000, 280, -1000};
        // "-1.5" centred on a line just left of the picture would show its "5".
        QTest::newRow("a line just outside shows no piece") << QList<int>{-1, 300, 600} << 0
                                                            << QList<int>{-1000, 280, -1000};
        // Lines 30 apart: the end labels, moved inwards, would cover their neighbours.
        QTest::newRow("crowded ends") << QList<int>{0, 30, 70, 530, 570, 599} << 0
                                      << QList<int>{0, -1000, 50, 510, -1000, 560};
        // The printed frame is 3 pixels wide: the end labels keep clear of it.
        QTest::newRow("inside a frame") << QList<int>{0, 300, 598} << 3 << QList<int>{3, 280, 557};
        QTest::newRow("a frame, lines near the edges") << QList<int>{22, 300, 578} << 3 << QList<int>{3, 280, 557};
        QTest::newRow("a frame, centred lines stay") << QList<int>{23, 300, 577} << 3 << QList<int>{3, 280, 557};
        QTest::newRow("a frame, crowded ends") << QList<int>{1, 40, 300, 560, 598} << 3
                                               << QList<int>{3, -1000, 280, -1000, 557};
    }

    void axisLabelsStayWhole()
    {
        QFETCH(QList<int>, lines);
        QFETCH(int, inset);
        QFETCH(QList<int>, lefts);
        std::vector<AxisLabelSpan> spans;
        for (int x : lines)
            spans.push_back({x, 40});
        const std::vector<std::optional<int>> placed = placeAxisLabels(spans, 600, inset);
        QList<int> got;
        for (const std::optional<int> &left : placed)
            got << left.value_or(-1000);
        QCOMPARE(got, lefts);
        // A label wider than the picture starts at its left edge.
        QCOMPARE(placeAxisLabels({{300, 700}}, 600).front(), std::optional<int>(0));
    }

    void gridOfACraftedHeaderIsBounded()
    {
        // RangeExp 255: a length of 10^78 m in a 3-sample window.
        const double length = 12.5 * std::ldexp(1.0, 255);
        const GridLayout grid = layoutGrid(length, 0.0, 65535, {0, 65534}, 800, 20);
        QVERIFY(grid.lines.size() <= 801);
        QVERIFY(layoutGrid(100.0, 0.0, 1001, {500, 500}, 800, 20).lines.empty());
    }

    void traceReduction()
    {
        QByteArray samples(3000, char(127));
        samples[1500] = char(255);
        samples[1501] = char(0);
        const auto *data = reinterpret_cast<const std::uint8_t *>(samples.constData());
        TracePath path = traceFor(data, 3000, {0, 2999}, 600, 256);
        QCOMPARE(path.columns.size(), size_t(600));
        QVERIFY(path.points.isEmpty());
        const QLine spike = path.columns[300];
        QCOMPARE(spike.y1(), traceY(256, 255));
        QCOMPARE(spike.y2(), traceY(256, 0));

        path = traceFor(data, 3000, {0, 500}, 600, 256);
        QVERIFY(path.columns.empty());
        QCOMPARE(path.points.size(), 501);
        QCOMPARE(path.points.back().x(), 600);

        // Past the end of the trace (zoom allows ViewLast = N): nothing is read past it.
        path = traceFor(data, 3000, {2990, 3000}, 600, 256);
        QCOMPARE(path.points.size(), 10);
    }

    // Every segment of the full polyline lies within the columns' segments, within a pixel.
    void reducedTraceCoversTheFullPolyline()
    {
        QRandomGenerator random(7);
        QByteArray samples(65535, '\0');
        for (char &c : samples)
            c = char(random.bounded(256));
        const auto *data = reinterpret_cast<const std::uint8_t *>(samples.constData());
        const ViewWindow view{1000, 60000};
        const int width = 1900;
        const TracePath path = traceFor(data, 65535, view, width, 1000);
        const SampleMapping mapping(view, width);
        for (int i = view.first; i < view.last; i += 37) {
            const int x = std::clamp(mapping.pixelOf(i), 0, width - 1);
            const QLine column = path.columns[size_t(x)];
            const int y = traceY(1000, data[i]);
            bool covered = y >= column.y1() && y <= column.y2();
            if (!covered && x > 0)
                covered = y >= path.columns[size_t(x - 1)].y1() && y <= path.columns[size_t(x - 1)].y2();
            QVERIFY2(covered, qPrintable(QStringLiteral("sample %1").arg(i)));
        }
    }

    void readouts()
    {
        TRGParams p;
        p.Count = 1001;
        p.Length = 110.0;
        p.Baseline = 127.0;
        p.Peak = 100.0;
        p.GainDb = 6;
        p.Units = 0;
        p.Marker1Dist = 20.0;
        p.Marker2Dist = 55.5;
        QCOMPARE(SampleDistance(p, 500.0), 55.0);
        QCOMPARE(dragReadout(p, 10.0, 1, 127, 500.0), QStringLiteral("Loss=40.0 дБ, M2= 45.00 м"));
        QCOMPARE(dragReadout(p, 10.0, 0, 127 + 10, 500.0), QStringLiteral("Loss=20.0 дБ, M1= 45.00 м"));
        QCOMPARE(dragReadout(p, 10.0, 0, 127 - 10, 500.0), QStringLiteral("Loss=-20.0 дБ, M1= 45.00 м"));
        QCOMPARE(hoverReadout(p, 10.0, true, 127 + 10, 500.0), QStringLiteral("26.0 дБ, X= 45.00 м"));
        QCOMPARE(hoverReadout(p, 10.0, true, 127, 500.0), QStringLiteral("40.0 дБ, X= 45.00 м"));
        QCOMPARE(hoverReadout(p, 10.0, false, 127 + 10, 500.0), QStringLiteral(" 45.00 м"));
        QCOMPARE(markerDistanceText(p, lengthUnitText(0)), QStringLiteral("Расстояние между маркерами -  35.50 м"));
        QCOMPARE(markerFieldText(-0.5), QStringLiteral("-0.50 "));
        p.Units = 1;
        QCOMPARE(hoverReadout(p, 0.0, false, 0, 0.0), QStringLiteral("  0.00 фт"));
        p.Units = 9;   // no unit text for an unknown unit
        QCOMPARE(hoverReadout(p, 0.0, false, 0, 0.0), QStringLiteral("  0.00 "));
        p.Units = 0;
        p.Peak = 0.0;   // no peak above the baseline: no loss at all
        QVERIFY(dragReadout(p, 10.0, 0, 200, 500.0).isEmpty());
        QCOMPARE(hoverReadout(p, 10.0, true, 200, 500.0), QStringLiteral(" 45.00 м"));
    }

    void levelAtFullScale()
    {
        QCOMPARE(levelOf(255, 127.0).amplitude, 128);
        QCOMPARE(levelOf(0, 127.0).amplitude, 127);
        QCOMPARE(levelOf(0, 127.0).sign, -1);
        TRGParams p;
        p.Count = 11;
        p.Length = 10.0;
        p.Peak = 50.0;
        p.Baseline = 0.0;   // old form with offset code 128
        QCOMPARE(dragReadout(p, 0.0, 0, 128, 5.0), QStringLiteral("Loss=0, M1=  5.00 м"));
        QCOMPARE(hoverReadout(p, 0.0, true, 128, 5.0), QStringLiteral("0 , X=  5.00 м"));
    }
};

QTEST_GUILESS_MAIN(RGViewTest)
#include "tst_rg_view.moc"
