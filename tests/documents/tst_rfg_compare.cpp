// The comparison's difference trace, the order of the front traces, the pulse edges and the
// compared trace's arrows, without a window.
#include "documents/RFGCompare.h"
#include "RFGCopies.h"

#include <QTest>
#include <functional>

namespace {
using SampleFn = std::function<int(int)>;

SampleFn flat(int value)
{
    return [value](int) { return value; };
}
// A step from the baseline to `top` after sample `edge`: the pulse edge is at `edge`.
SampleFn stepAt(int edge, int top)
{
    return [edge, top](int i) { return i <= edge ? 127 : top; };
}
// A probe pulse of 20 samples after `edge` and an echo of `echoHeight` over `echoWidth`
// samples from `echo` on.
SampleFn pulseAndEcho(int edge, int echo, int echoWidth, int echoHeight)
{
    return [=](int i) {
        if (i > edge && i <= edge + 20)
            return 200;
        return i >= echo && i < echo + echoWidth ? echoHeight : 127;
    };
}
// A slow ramp (one code per four samples) that has no pulse edge.
int ramp(int i) { return i / 4 + 2; }
int noise(int i) { return 60 + int((i * 2654435761u) >> 26); }

// The compared trace's arrows, positions 0..20.
struct Arrows {
    int vShift = 10, hShift = 10, vScale = 10, hScale = 10;
};

using Probe = QList<int>;   // pairs: output index, expected difference
} // namespace

Q_DECLARE_METATYPE(RFGCopy)
Q_DECLARE_METATYPE(Arrows)

class RFGCompareTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void difference_data()
    {
        QTest::addColumn<RFGCopy>("reference");
        QTest::addColumn<RFGCopy>("compared");
        QTest::addColumn<Arrows>("arrows");
        QTest::addColumn<int>("count");       // M
        QTest::addColumn<int>("everywhere");  // -1: see the probes
        QTest::addColumn<Probe>("probes");

        const RFGCopy wave = copyOf(1000, 100.0, 0, noise);
        QTest::newRow("identical copies") << wave << wave << Arrows{} << 1000 << 127 << Probe{};
        QTest::newRow("compared 30 codes above") << wave << copyOf(1000, 100.0, 0, [](int i) { return noise(i) + 30; })
                                                << Arrows{} << 1000 << 97 << Probe{};
        QTest::newRow("saturates at 0") << copyOf(1000, 100.0, 0, flat(0)) << copyOf(1000, 100.0, 0, flat(255))
                                        << Arrows{} << 1000 << 0 << Probe{};
        QTest::newRow("saturates at 255") << copyOf(1000, 100.0, 0, flat(255)) << copyOf(1000, 100.0, 0, flat(0))
                                          << Arrows{} << 1000 << 255 << Probe{};
        // The 0 dB copy is the least amplified: the 6 dB one is scaled by 10^-0.3 (100 -> 50).
        QTest::newRow("0 dB reference, 6 dB compared") << copyOf(1000, 100.0, 0, flat(227)) << copyOf(1000, 100.0, 6, flat(227))
                                                       << Arrows{} << 1000 << 177 << Probe{};
        QTest::newRow("6 dB reference, 0 dB compared") << copyOf(1000, 100.0, 6, flat(227)) << copyOf(1000, 100.0, 0, flat(227))
                                                       << Arrows{} << 1000 << 77 << Probe{};
        // Edges at 100 and 120: the compared trace is read 20 samples on, so the steps cancel;
        // its last 20 display samples lie beyond it and count 0.
        QTest::newRow("edges at 100 and 120") << copyOf(1000, 100.0, 0, stepAt(100, 200)) << copyOf(1000, 100.0, 0, stepAt(120, 200))
                                              << Arrows{} << 1000 << -1
                                              << Probe{0, 127, 50, 127, 101, 127, 110, 127, 970, 127, 990, 200, 999, 200};
        QTest::newRow("edges at 120 and 100") << copyOf(1000, 100.0, 0, stepAt(120, 200)) << copyOf(1000, 100.0, 0, stepAt(100, 200))
                                              << Arrows{} << 1000 << -1 << Probe{50, 127, 110, 127, 970, 127, 990, 54, 999, 54};
        const RFGCopy slope = copyOf(1000, 100.0, 0, ramp);   // sample 500 is 127 + (-2)
        QTest::newRow("UpDown1 at 12 lifts by 4") << wave << wave << Arrows{12, 10, 10, 10} << 1000 << 123 << Probe{};
        QTest::newRow("UpDown1 at 8 lowers by 4") << wave << wave << Arrows{8, 10, 10, 10} << 1000 << 131 << Probe{};
        QTest::newRow("UpDown2 at 8 reads 4 samples on") << slope << slope << Arrows{10, 8, 10, 10} << 1000 << -1 << Probe{500, 126};
        QTest::newRow("UpDown2 at 12 reads 4 samples back") << slope << slope << Arrows{10, 12, 10, 10} << 1000 << -1 << Probe{500, 128, 0, 2};
        QTest::newRow("UpDown3 at 12 scales by 1.2") << copyOf(1000, 100.0, 0, flat(227)) << copyOf(1000, 100.0, 0, flat(227))
                                                     << Arrows{10, 10, 12, 10} << 1000 << 107 << Probe{};
        QTest::newRow("UpDown3 at 8 scales by 1/1.2") << copyOf(1000, 100.0, 0, flat(227)) << copyOf(1000, 100.0, 0, flat(227))
                                                      << Arrows{10, 10, 8, 10} << 1000 << 144 << Probe{};
        QTest::newRow("UpDown4 at 5 stretches by 1.1") << slope << slope << Arrows{10, 10, 10, 5} << 1000 << -1
                                                       << Probe{500, 115, 999, ramp(999)};
        QTest::newRow("UpDown4 at 15 shrinks by 1/1.1") << slope << slope << Arrows{10, 10, 10, 15} << 1000 << -1 << Probe{553, 140};
        // The longer trace sets M; beyond the shorter one only the other counts.
        QTest::newRow("different lengths") << copyOf(1000, 100.0, 0, flat(150)) << copyOf(2000, 200.0, 0, flat(140))
                                           << Arrows{} << 2000 << -1 << Probe{0, 137, 500, 137, 999, 137, 1000, 114, 1999, 114};
        const RFGCopy longTrace = copyOf(40000, 4000.0, 0, noise);
        QTest::newRow("40000 samples") << longTrace << longTrace << Arrows{} << 40000 << 127 << Probe{};
    }

    void difference()
    {
        QFETCH(RFGCopy, reference);
        QFETCH(RFGCopy, compared);
        QFETCH(Arrows, arrows);
        QFETCH(int, count);
        QFETCH(int, everywhere);
        QFETCH(Probe, probes);

        RFGComparisonData data;
        QVERIFY(data.add(reference));
        QVERIFY(data.add(compared));
        RFGTraces upper;
        data.fillSlots(upper);
        TraceSlot &slot = upper.Slots[1];
        slot.YShift = verticalShiftFor(arrows.vShift);
        slot.XShift = horizontalShiftFor(arrows.hShift);
        slot.YScale = verticalScaleFor(arrows.vScale);
        slot.XScale = horizontalScaleFor(arrows.hScale);
        data.Reference = 0;
        data.Compared = 1;
        ComputeDifference(data, upper);

        QCOMPARE(data.Difference.size(), count);
        QCOMPARE(data.Params[RFGComparisonData::DifferenceBlock].Count, count);
        if (everywhere >= 0) {
            for (int i = 0; i < count; ++i)
                if (std::uint8_t(data.Difference[i]) != everywhere)
                    QFAIL(qPrintable(QStringLiteral("sample %1 is %2").arg(i).arg(std::uint8_t(data.Difference[i]))));
        }
        for (int p = 0; p + 1 < probes.size(); p += 2)
            QCOMPARE(int(std::uint8_t(data.Difference[probes[p]])), probes[p + 1]);
    }

    // Traces of different sample spacing: each edge lies at its own distance, and the echoes
    // 10 m past the edges must meet on the comparison's distance axis, in the drawing, the
    // read-outs and the difference alike.
    void tracesOfDifferentSpacingLineUp_data()
    {
        QTest::addColumn<RFGCopy>("reference");
        QTest::addColumn<RFGCopy>("compared");
        QTest::addColumn<QList<int>>("shifts");
        // 25 m in 1000 samples: edge at 1.0 m, echo at 11.0 m; 50 m in 1000 samples: edge at
        // 2.5 m, echo at 12.5 m. Both echoes are 1 m wide.
        const RFGCopy fine = copyOf(1000, 25.0, 0, pulseAndEcho(40, 440, 40, 180));
        const RFGCopy coarse = copyOf(1000, 50.0, 0, pulseAndEcho(50, 250, 20, 180));
        QTest::newRow("fine reference") << fine << coarse << QList<int>{0, 30};
        QTest::newRow("coarse reference") << coarse << fine << QList<int>{30, 0};
        // 12.5 m against 25 m, as a device gives them (edges 0.3 m and 0.5 m into the trace).
        QTest::newRow("12.5 m and 25 m") << copyOf(1000, 12.5, 0, pulseAndEcho(24, 824, 80, 180))
                                         << copyOf(1000, 25.0, 0, pulseAndEcho(20, 420, 40, 180)) << QList<int>{0, 8};
    }

    void tracesOfDifferentSpacingLineUp()
    {
        QFETCH(RFGCopy, reference);
        QFETCH(RFGCopy, compared);
        QFETCH(QList<int>, shifts);
        RFGComparisonData data;
        QVERIFY(data.add(reference));
        QVERIFY(data.add(compared));
        RFGTraces upper;
        data.fillSlots(upper);
        for (int p = 0; p < 2; ++p)
            searchEdge(upper, p);
        ComputeDifference(data, upper);
        QCOMPARE(upper.edgeShift(0), shifts[0]);
        QCOMPARE(upper.edgeShift(1), shifts[1]);

        // Where each echo starts on the axis: its first display index past the pulse, in metres.
        std::array<double, 2> echoAt{};
        for (int t = 0; t < 2; ++t) {
            const TRGParams &p = upper.params(t);
            int i = 0;
            while (i < p.Count && upper.drawnSample(t, i) != 180)
                ++i;
            QVERIFY(i < p.Count);
            echoAt[size_t(t)] = i * p.Length / p.Count;
        }
        const double coarser = std::max(reference.params.Length / reference.params.Count,
                                        compared.params.Length / compared.params.Count);
        QVERIFY2(std::abs(echoAt[0] - echoAt[1]) <= coarser,
                 qPrintable(QStringLiteral("echoes at %1 m and %2 m").arg(echoAt[0]).arg(echoAt[1])));

        // The equal echoes cancel in the difference across their middle half.
        const TRGParams &block = data.Params[RFGComparisonData::DifferenceBlock];
        const double echoWidth = 1.0;
        const double from = std::max(echoAt[0], echoAt[1]);
        for (double d = from + echoWidth / 4; d < from + echoWidth * 3 / 4; d += coarser) {
            const int s = int(d * block.Count / block.Length);
            QCOMPARE(int(std::uint8_t(data.Difference[s])), 127);
        }
    }

    // Spacings that differ too little to move an edge by half a sample keep the shift of
    // equal spacings: TraceEdge - FirstEdge.
    void nearlyEqualSpacingsShiftAsBefore()
    {
        RFGComparisonData data;
        QVERIFY(data.add(copyOf(1000, 100.0, 0, stepAt(100, 200))));
        QVERIFY(data.add(copyOf(1000, 100.03, 0, stepAt(120, 200))));
        QVERIFY(data.add(copyOf(2000, 200.0, 0, stepAt(300, 200))));
        RFGTraces upper;
        data.fillSlots(upper);
        for (int p = 0; p < 3; ++p)
            searchEdge(upper, p);
        QCOMPARE(upper.FirstEdge, 100);
        for (int t = 0; t < 3; ++t)
            QCOMPARE(upper.edgeShift(t), upper.TraceEdge[size_t(t)] - upper.FirstEdge);
    }

    void singleCopyIsComparedWithItself()
    {
        RFGComparisonData data;
        QVERIFY(data.add(copyOf(800, 80.0, 9, noise)));
        RFGTraces upper;
        data.fillSlots(upper);
        data.Compared = 1;   // as after setting up: there is no copy 1
        ComputeDifference(data, upper);
        QCOMPARE(data.Difference, QByteArray(800, char(127)));
        QCOMPARE(upper.Order[0], 0);
    }

    void orderPutsReferenceThenComparedInFront()
    {
        RFGComparisonData data;
        for (int i = 0; i < 4; ++i)
            QVERIFY(data.add(copyOf(500, 50.0, 3 * i, stepAt(40 + 10 * i, 200), 0, i == 2 ? 1 : 0)));
        RFGTraces upper;
        data.fillSlots(upper);
        data.Reference = 2;
        data.Compared = 3;
        ComputeDifference(data, upper);
        QCOMPARE(upper.Order[0], 2);
        QCOMPARE(upper.Order[1], 3);
        QVERIFY(std::is_permutation(upper.Order.begin(), upper.Order.begin() + 4, std::array{0, 1, 2, 3}.begin()));
        // Every edge was searched on the way; the earliest one is the first edge.
        QCOMPARE(upper.TraceEdge, (std::array<int, 10>{40, 50, 60, 70, 0, 0, 0, 0, 0, 0}));
        QCOMPARE(upper.FirstEdge, 40);
        // The difference block takes the reference's gain, peak and unit (feet here).
        const TRGParams &block = data.Params[RFGComparisonData::DifferenceBlock];
        QCOMPARE(block.GainDb, 6);
        QCOMPARE(block.Units, 1);
        QCOMPARE(block.Baseline, 127.0);
        QCOMPARE(block.Length, 50.0);
    }

    void edges_data()
    {
        QTest::addColumn<RFGCopy>("copy");
        QTest::addColumn<int>("edge");
        QTest::addColumn<double>("origin");
        QTest::newRow("rise after sample 100") << copyOf(1000, 100.0, 0, stepAt(100, 200)) << 100 << 10.0;
        QTest::newRow("no rise of more than 5") << copyOf(1000, 100.0, 0, ramp) << 0 << 0.0;
        QTest::newRow("rise of exactly 5 is none") << copyOf(100, 10.0, 0, stepAt(50, 132)) << 0 << 0.0;
        QTest::newRow("rise at sample 0 counts for the edge, not the origin")
            << copyOf(100, 10.0, 0, [](int i) { return i == 0 ? 127 : 140; }) << 0 << 0.0;
        QTest::newRow("two samples hold no edge") << copyOf(2, 1.0, 0, [](int i) { return i * 100; }) << 0 << 0.0;
    }

    void edges()
    {
        QFETCH(RFGCopy, copy);
        RFGComparisonData data;
        QVERIFY(data.add(copy));
        QVERIFY(data.add(copyOf(1000, 100.0, 0, stepAt(120, 200))));
        RFGTraces traces;
        data.fillSlots(traces);
        searchEdge(traces, 0);
        QTEST(traces.TraceEdge[0], "edge");
        // Origin: the smallest i x L / N over the traces; a trace without a rise counts 0.
        QTEST(originOf(traces), "origin");
    }

    void outsideSamplesAreZeroSignal()
    {
        RFGComparisonData data;
        QVERIFY(data.add(copyOf(300, 30.0, 0, stepAt(120, 200))));
        QVERIFY(data.add(copyOf(300, 30.0, 0, stepAt(100, 200))));
        RFGTraces traces;
        data.fillSlots(traces);
        searchEdge(traces, 0);
        searchEdge(traces, 1);
        QCOMPARE(traces.FirstEdge, 100);
        QCOMPARE(traces.drawnSample(0, 279), 200);   // sample 299
        QCOMPARE(traces.drawnSample(0, 280), 127);   // beyond the last sample
        QCOMPARE(traces.displaySample(0, 280), -1);
        traces.TraceEdge[0] = 0;                      // an edge before the first one
        QCOMPARE(traces.drawnSample(0, 50), 127);
        QCOMPARE(traces.drawnSample(0, 221), 200);
    }

    void arrows_data()
    {
        QTest::addColumn<int>("position");
        QTest::addColumn<double>("yShift");
        QTest::addColumn<double>("xShift");
        QTest::addColumn<double>("yScale");
        QTest::addColumn<double>("xScale");
        QTest::newRow("middle") << 10 << 0.0 << 0.0 << 1.0 << 1.0;
        QTest::newRow("12") << 12 << 4.0 << -4.0 << 1.2 << 1.0 / 1.04;
        QTest::newRow("8") << 8 << -4.0 << 4.0 << 1.0 / 1.2 << 1.04;
        QTest::newRow("15") << 15 << 10.0 << -10.0 << 1.5 << 1.0 / 1.1;
        QTest::newRow("5") << 5 << -10.0 << 10.0 << 1.0 / 1.5 << 1.1;
        QTest::newRow("0") << 0 << -20.0 << 20.0 << 0.5 << 1.2;
        QTest::newRow("20") << 20 << 20.0 << -20.0 << 2.0 << 1.0 / 1.2;
    }

    void arrows()
    {
        QFETCH(int, position);
        QTEST(verticalShiftFor(position), "yShift");
        QTEST(horizontalShiftFor(position), "xShift");
        QTEST(verticalScaleFor(position), "yScale");
        QTEST(horizontalScaleFor(position), "xScale");
    }

    void copiesAreTheComparisonsOwn()
    {
        RFGComparisonData data;
        RFGCopy copy = copyOf(100, 10.0, 0, flat(130));
        copy.samples.append(QByteArray(50, char(1)));   // the document's buffer is longer than N
        QVERIFY(data.add(copy));
        copy.samples.fill(char(0));
        QCOMPARE(data.Samples[0], QByteArray(100, char(130)));
        for (int i = 1; i < MaxComparedTraces; ++i)
            QVERIFY(data.add(copy));
        QVERIFY(!data.add(copy));
        QCOMPARE(data.DocumentCount, MaxComparedTraces);
        // A block whose count exceeds its samples reads only the samples there are.
        RFGCopy shortCopy = copyOf(100, 10.0, 0, flat(130));
        shortCopy.params.Count = 5000;
        RFGComparisonData other;
        QVERIFY(other.add(shortCopy));
        QCOMPARE(other.Params[0].Count, 100);
        QCOMPARE(other.trace(0).sample(100), -1);
    }

    void choiceBoxItems()
    {
        // Each box omits the other's copy: item i stands for copy i, or i + 1 from there on.
        QCOMPARE(copyOfItem(0, 1), 0);
        QCOMPARE(copyOfItem(1, 1), 2);
        QCOMPARE(copyOfItem(2, 0), 3);
        QCOMPARE(itemOfCopy(2, 1), 1);
        QCOMPARE(itemOfCopy(0, 1), 0);
        QCOMPARE(copyOfItem(0, -1), 0);   // nothing omitted
        QCOMPARE(comparedIndexFor(1, 1), 0);
        QCOMPARE(comparedIndexFor(3, 2), 2);
    }
};

QTEST_GUILESS_MAIN(RFGCompareTest)
#include "tst_rfg_compare.moc"
