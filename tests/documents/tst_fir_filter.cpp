// FIR smoothing of a reflectogram's samples: the values the definition gives on small traces
// worked out by hand, the fast sums against the term-by-term sums, and the raw samples left alone.
#include "documents/FirFilter.h"

#include <QRandomGenerator>
#include <QTest>
#include <limits>

namespace {
TFirFilter filterOf(const QList<float> &coefficients)
{
    TFirFilter filter;
    filter.TapCount = qint32(coefficients.size());
    std::copy(coefficients.begin(), coefficients.end(), filter.Coef.begin());
    filter.FilterName = QStringLiteral("test");
    return filter;
}

QByteArray repeated(int value, int count) { return QByteArray(count, char(value)); }

// A trace as the device records it: a flat start, a pulse, a slow decay and noise.
QByteArray noisyTrace(int count, quint32 seed)
{
    QRandomGenerator random(seed);
    QByteArray trace(count, Qt::Uninitialized);
    for (int i = 0; i < count; ++i) {
        int value = 127 + random.bounded(-3, 4);
        if (i % 1000 >= 20 && i % 1000 < 40)
            value = 250;
        else if (i % 1000 >= 40 && i % 1000 < 300)
            value -= (300 - i % 1000) / 3;
        trace[i] = char(std::clamp(value, 0, 255));
    }
    return trace;
}

std::span<const quint8> bytesOf(const QByteArray &bytes)
{
    return {reinterpret_cast<const quint8 *>(bytes.constData()), size_t(bytes.size())};
}

QByteArray toBytes(const std::vector<quint8> &samples)
{
    return QByteArray(reinterpret_cast<const char *>(samples.data()), qsizetype(samples.size()));
}
} // namespace

class TestFirFilter : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void definition_data()
    {
        QTest::addColumn<QByteArray>("samples");
        QTest::addColumn<double>("baseline");
        QTest::addColumn<QList<float>>("coefficients");
        QTest::addColumn<QByteArray>("expected");

        const QList<float> box3(3, 1.0f);
        // Sums 0, 10, 20, 30, 30 around the step; P = 10, Y = 30.
        QTest::newRow("box-3 over a step from 127 to 137")
            << repeated(127, 10) + repeated(137, 10) << 127.0 << box3
            << repeated(127, 10) + QByteArray("\x82\x85") + repeated(137, 8);
        // Before the first sample the sum takes zeros, not copies of the first sample.
        QTest::newRow("zero padding at the start")
            << repeated(137, 6) << 127.0 << box3 << QByteArray("\x82\x85") + repeated(137, 4);
        // An old-form baseline of 0.5: the padding is trunc(0 - 0.5) = 0, d = trunc(9.5) = 9.
        QTest::newRow("padding with a fractional baseline")
            << repeated(10, 4) << 0.5 << QList<float>(2, 1.0f) << QByteArray("\x05\x09\x09\x09");
        QTest::newRow("one tap of 1.0 gives the raw trace")
            << QByteArray("\x7f\x90\xa0\x30\x00\xff\x7f", 7) << 127.0 << QList<float>{1.0f}
            << QByteArray("\x7f\x90\xa0\x30\x00\xff\x7f", 7);
        QTest::newRow("a negative tap mirrors the trace at the baseline")
            << QByteArray("\x7f\x89") << 127.0 << QList<float>{-1.0f} << QByteArray("\x7f\x75");
        // Baseline 0: the values below it come back as their absolute value.
        QTest::newRow("values below zero show their magnitude")
            << QByteArray("\x05\x0a") << 0.0 << QList<float>{-1.0f} << QByteArray("\x05\x0a");
        // Baseline 200: P = 200, the mirrored 0 would be 400 and is held at 255.
        QTest::newRow("values above 255 are held at 255")
            << QByteArray("\x00\xff", 2) << 200.0 << QList<float>{-1.0f} << QByteArray("\xff\x91");

        QByteArray step500 = repeated(227, 1000);
        QByteArray ramp500;
        for (int i = 0; i < 1000; ++i)
            ramp500 += char(i < 500 ? 127 + (i + 1) / 5 : 227); // 100 * 100 (i + 1) / 50000
        QTest::newRow("500-tap box over a step at the first sample")
            << step500 << 127.0 << QList<float>(500, 1.0f) << ramp500;

        const QByteArray step = repeated(127, 10) + repeated(137, 10);
        QTest::newRow("a trace on the baseline shows the baseline")
            << repeated(127, 8) << 127.0 << box3 << repeated(127, 8);
        QTest::newRow("all-zero coefficients show the baseline")
            << step << 127.0 << QList<float>(3, 0.0f) << repeated(127, 20);
        QTest::newRow("zero output with an old-form baseline of 63.5")
            << repeated(63, 5) << 63.5 << box3 << repeated(63, 5);
        const float huge = std::numeric_limits<float>::max();
        QTest::newRow("overflowing sums show the baseline")
            << step << 127.0 << QList<float>(3, huge) << repeated(127, 20);
        QTest::newRow("an infinite coefficient shows the baseline")
            << step << 127.0 << QList<float>{std::numeric_limits<float>::infinity(), 1.0f}
            << repeated(127, 20);
        QTest::newRow("no samples") << QByteArray() << 127.0 << box3 << QByteArray();
    }

    void definition()
    {
        QFETCH(QByteArray, samples);
        QFETCH(double, baseline);
        QFETCH(QList<float>, coefficients);
        QFETCH(QByteArray, expected);
        const TFirFilter filter = filterOf(coefficients);

        QCOMPARE(ApplyFirFilter(filter, samples, baseline), expected);
        QCOMPARE(toBytes(ApplyFirFilterDirect(filter, bytesOf(samples), baseline)), expected);
    }

    // The running sum of the box filters and the side-by-side sums of other filters give
    // exactly the bytes of the term-by-term definition.
    void fastSumsEqualTheDefinition_data()
    {
        QTest::addColumn<QList<float>>("coefficients");
        QTest::addColumn<double>("baseline");
        QTest::addColumn<int>("count");

        QRandomGenerator random(8);
        QList<float> arbitrary513;
        for (int k = 0; k < FirMaxTaps; ++k)
            arbitrary513.append(float(random.generateDouble() * 2.0 - 0.7));
        const QList<float> mixed7{0.25f, -1.5f, 3.0f, 0.1f, 2.0f, -0.3f, 1.0f / 3.0f};

        for (const int taps : {1, 3, 13, 50, 500, 513}) {
            for (const int count : {1, 255, 256, 257, 32010}) {
                QTest::addRow("box %d, %d samples", taps, count) << QList<float>(taps, 1.0f) << 127.0 << count;
            }
        }
        for (const int count : {1, 255, 256, 257, 32010})
            QTest::addRow("arbitrary 513, %d samples", count) << arbitrary513 << 127.0 << count;
        QTest::newRow("arbitrary 7, old-form baseline") << mixed7 << 38.1 << 5000;
        QTest::newRow("box 500, old-form baseline") << QList<float>(500, 1.0f) << -126.2 << 5000;
        // Deviations of 40000 over 513 taps leave the range where single precision holds every
        // sum exactly: the box takes the general sums and still matches.
        QTest::newRow("box beyond the exact range") << QList<float>(513, 1.0f) << -40000.0 << 3000;
        QList<float> almostBox(13, 1.0f);
        almostBox[5] = 2.0f;
        QTest::newRow("box with one tap of 2.0") << almostBox << 127.0 << 3000;
    }

    void fastSumsEqualTheDefinition()
    {
        QFETCH(QList<float>, coefficients);
        QFETCH(double, baseline);
        QFETCH(int, count);
        const TFirFilter filter = filterOf(coefficients);
        const QByteArray samples = noisyTrace(count, quint32(count));

        const std::vector<quint8> fast = ApplyFirFilter(filter, bytesOf(samples), baseline);
        const std::vector<quint8> direct = ApplyFirFilterDirect(filter, bytesOf(samples), baseline);
        QCOMPARE(fast.size(), size_t(count));
        QVERIFY(fast == direct);
        // With a baseline inside the sample range the smoothed trace is not flat: the
        // comparison above compared real work.
        if (count > 1 && baseline >= 0.0 && baseline <= 255.0)
            QVERIFY(std::adjacent_find(fast.begin(), fast.end(), std::not_equal_to<>()) != fast.end());
    }

    void samplesNeverChanged()
    {
        const QByteArray original = noisyTrace(4000, 3);
        QByteArray samples = original;
        const QByteArray view = ApplyFirFilter(BoxFirFilter(QStringLiteral("b"), 50), samples, 127.0);
        QCOMPARE(samples, original);
        QCOMPARE(view.size(), samples.size());
        QVERIFY(view != samples);

        std::vector<quint8> raw(original.begin(), original.end());
        const std::vector<quint8> rawCopy = raw;
        TFirFilter arbitrary = filterOf({0.5f, -0.25f, 2.0f});
        ApplyFirFilter(arbitrary, raw, 127.0);
        ApplyFirFilterDirect(arbitrary, raw, 127.0);
        QVERIFY(raw == rawCopy);
    }

    void boxFilterRecord()
    {
        const TFirFilter box = BoxFirFilter(QStringLiteral("a name longer than nineteen"), 600);
        QCOMPARE(box.TapCount, FirMaxTaps);
        QCOMPARE(box.FilterName, QStringLiteral("a name longer than "));
        QVERIFY(std::all_of(box.taps().begin(), box.taps().end(), [](float c) { return c == 1.0f; }));
        TFirFilter copy = box;
        QVERIFY(copy == box);
        copy.Coef[3] = 0.5f;
        QVERIFY(!(copy == box));
    }
};

QTEST_GUILESS_MAIN(TestFirFilter)
#include "tst_fir_filter.moc"
