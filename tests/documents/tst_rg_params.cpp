// Decoding a header and its samples into the parameter block, and the stored marker formulas.
#include "documents/RGParams.h"
#include "documents/RGReadout.h"
#include "localisation/Progcontrol.h"

#include <QTest>
#include <cmath>

namespace {
// Builds a loaded document of count samples, every one at 127, so the trace is flat: no sample
// rises above its neighbour, and tests that want an edge or a peak overwrite single samples
// afterwards. The view is a copy of the samples, and ViewLast is the index of the last sample.
RGDocData flatDocument(int count, const TRGHeader &header)
{
    RGDocData doc;
    doc.Header = header;
    doc.Samples = QByteArray(count, char(127));
    doc.ViewSamples = doc.Samples;
    doc.N = count;
    doc.ViewLast = count - 1;
    doc.Loaded = true;
    return doc;
}

// A new-form header that the decoding rows start from. With RangeExp 3 the decoding test expects
// RangeMul 8 and a length of 100 in metres; ScaleExp 16 is the coarse marker exponent used by the
// marker tests.
TRGHeader newForm()
{
    TRGHeader h;
    h.Flags = TRGHeader::NewFormFlag;
    h.RangeExp = 3;   // 100 m
    h.ScaleExp = 16;
    return h;
}
} // namespace

class RGParamsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt runs cleanup after every test function. decoding sets the global kuk unit per row, so it
    // is put back to 0 here; otherwise a later test would read reciprocal shown factors.
    void cleanup() { SetKukUnit(0); }

    // The rows fit these rules. Old-form pulse is code × 3.90625 ns (32 gives 125, 8 gives 31.25).
    // Old offset is (code − 256) / 128 × 100 % (128 gives −100, 0xFF gives −0.78125), with
    // baseline 127 × (1 + pct / 100), giving 126.0078125. New-form offset is code / 2048 × 100 %
    // and the baseline stays 127. Gain is 6 dB per code in the old form and 3 dB in the new form.
    void decoding_data()
    {
        QTest::addColumn<int>("flags");
        QTest::addColumn<int>("pulse");
        QTest::addColumn<int>("oldOffset");
        QTest::addColumn<int>("offset");
        QTest::addColumn<int>("gainCode");
        QTest::addColumn<int>("kukCode");
        QTest::addColumn<int>("units");
        QTest::addColumn<int>("kukMode");
        QTest::addColumn<double>("pulseNs");
        QTest::addColumn<double>("offsetPct");
        QTest::addColumn<int>("gainDb");
        QTest::addColumn<double>("baseline");
        QTest::addColumn<double>("kuk");
        QTest::addColumn<double>("shownKuk");
        QTest::addColumn<double>("length");

        //                                 flags pulse old  offset gain kuk units mode   ns      pct   dB  base   kuk     shown   length
        QTest::newRow("old form") << 0x00 << 32 << 128 << 0 << 2 << 0 << 0 << 0 << 125.0 << -100.0 << 12 << 0.0 << 1.0 << 1.0 << 100.0;
        QTest::newRow("old form, offset 0xFF") << 0x00 << 8 << 0xFF << 0 << 1 << 0 << 0 << 0 << 31.25 << -0.78125 << 6 << 126.0078125 << 1.0 << 1.0 << 100.0;
        QTest::newRow("new form") << 0x80 << 1 << 128 << 0 << 2 << 0 << 0 << 0 << 25.0 << 0.0 << 6 << 127.0 << 1.0 << 1.0 << 100.0;
        QTest::newRow("new form, offset -2048") << 0x80 << 3 << 0 << -2048 << 0 << 0 << 0 << 0 << 500.0 << -100.0 << 0 << 127.0 << 1.0 << 1.0 << 100.0;
        QTest::newRow("new form, offset 1024") << 0x80 << 0 << 0 << 1024 << 0 << 0 << 0 << 0 << 7.0 << 50.0 << 0 << 127.0 << 1.0 << 1.0 << 100.0;
        // The factor is 1 + KukCode / 1000, so 500 gives 1.5. In the mode set by SetKukUnit(1) the
        // shown value is its reciprocal, 1 / 1.5 ≈ 0.6667.
        QTest::newRow("KukCode 500, PVF") << 0x80 << 2 << 0 << 0 << 0 << 500 << 0 << 0 << 100.0 << 0.0 << 0 << 127.0 << 1.5 << 1.5 << 100.0;
        QTest::newRow("KukCode 500, VOP") << 0x80 << 2 << 0 << 0 << 0 << 500 << 0 << 1 << 100.0 << 0.0 << 0 << 127.0 << 1.5 << 0.6667 << 100.0;
        // Units 1 triples the length from 100 to 300, while an unlisted unit such as 7 keeps the
        // metre length.
        QTest::newRow("feet") << 0x80 << 1 << 0 << 0 << 0 << 0 << 1 << 0 << 25.0 << 0.0 << 0 << 127.0 << 1.0 << 1.0 << 300.0;
        QTest::newRow("unknown unit is metres") << 0x80 << 1 << 0 << 0 << 0 << 0 << 7 << 0 << 25.0 << 0.0 << 0 << 127.0 << 1.0 << 1.0 << 100.0;
        // New-form pulse codes 0 to 3 give 7, 25, 100 and 500 ns. Any code past them, up to
        // 0xFFFF, gives 0 rather than reading past the table.
        QTest::newRow("pulse code past the table") << 0x80 << 4 << 0 << 0 << 0 << 0 << 0 << 0 << 0.0 << 0.0 << 0 << 127.0 << 1.0 << 1.0 << 100.0;
        QTest::newRow("pulse code 0xFFFF") << 0x80 << 0xFFFF << 0 << 0 << 0 << 0 << 0 << 0 << 0.0 << 0.0 << 0 << 127.0 << 1.0 << 1.0 << 100.0;
        // 90 codes × 3 dB = 270, and 270 mod 256 = 14: the gain is kept in eight bits.
        QTest::newRow("gain wraps at 8 bits") << 0x80 << 1 << 0 << 0 << 90 << 0 << 0 << 0 << 25.0 << 0.0 << 14 << 127.0 << 1.0 << 1.0 << 100.0;
    }

    void decoding()
    {
        QFETCH(int, flags);
        QFETCH(int, pulse);
        QFETCH(int, oldOffset);
        QFETCH(int, offset);
        QFETCH(int, gainCode);
        QFETCH(int, kukCode);
        QFETCH(int, units);
        QFETCH(int, kukMode);
        // Every row starts from newForm, so RangeExp stays 3. That is why RangeMul is always 8 and
        // the length is 100 whenever the unit is metres.
        TRGHeader h = newForm();
        h.Flags = std::uint8_t(flags);
        h.Pulse = std::uint16_t(pulse);
        h.OldOffset = std::uint8_t(oldOffset);
        h.Offset = std::int16_t(offset);
        h.GainCode = std::uint8_t(gainCode);
        h.KukCode = std::uint16_t(kukCode);
        h.Units = std::uint8_t(units);
        h.Averages = 16;
        SetKukUnit(kukMode);
        RGDocData doc = flatDocument(1200, h);
        TRGParams p;
        GetParams(doc, p);
        QTEST(p.PulseNs, "pulseNs");
        QTEST(p.OffsetPct, "offsetPct");
        QTEST(int(p.GainDb), "gainDb");
        QTEST(p.Baseline, "baseline");
        QTEST(p.Kuk, "kuk");
        QFETCH(double, shownKuk);
        // Compared within 5e-5 because the row holds 0.6667 while 1 / 1.5 is 0.666…; they differ
        // by about 3.3e-5.
        QVERIFY2(std::abs(p.ShownKuk - shownKuk) < 5e-5, qPrintable(QString::number(p.ShownKuk)));
        QTEST(p.Length, "length");
        QCOMPARE(int(p.RangeMul), 8);
        QCOMPARE(int(p.Averages), 16);
        QCOMPARE(p.Count, 1200);
        QCOMPARE(int(p.Units), units);
    }

    // In every row the length is 100 plus the pre-pulse. A rise must be more than 5 above 127 to
    // count, and an edge at sample 0 is never examined.
    void prePulse_data()
    {
        QTest::addColumn<int>("edgeAt");
        QTest::addColumn<int>("rise");
        QTest::addColumn<double>("prePulse");
        QTest::addColumn<double>("length");
        QTest::newRow("rise of 6 at 100") << 100 << 6 << 10.0 << 110.0;
        QTest::newRow("rise of exactly 5") << 100 << 5 << 0.0 << 100.0;
        QTest::newRow("rise at sample 0 is not looked at") << 0 << 50 << 0.0 << 100.0;
        QTest::newRow("rise into the last sample") << 1099 << 50 << 1099 * 100.0 / 1.0 << 1099 * 100.0 + 100.0;
    }

    void prePulse()
    {
        QFETCH(int, edgeAt);
        QFETCH(int, rise);
        RGDocData doc = flatDocument(1101, newForm());
        // Every sample after edgeAt is raised, so the step from edgeAt to edgeAt + 1 is the only
        // rise in the trace.
        for (int i = edgeAt + 1; i < doc.N; ++i)
            doc.Samples[i] = char(127 + rise);
        TRGParams p;
        GetParams(doc, p);
        QTEST(doc.PrePulse, "prePulse");
        QTEST(p.Length, "length");
        // Once found it belongs to the document; a later call adds it once, not twice.
        GetParams(doc, p);
        QTEST(p.Length, "length");
    }

    // Sample 999 is the last one examined, so 250 at index 1000 is ignored and the peak is 200 −
    // 127 = 73. The value is written to the document and to the header as well as to the
    // parameters.
    void peakOverTheFirstThousandSamples()
    {
        RGDocData doc = flatDocument(3000, newForm());
        doc.Samples[999] = char(200);
        doc.Samples[1000] = char(250);
        TRGParams p;
        GetParams(doc, p);
        QCOMPARE(p.Peak, 73.0);
        QCOMPARE(doc.PeakValue, 73);
        QCOMPARE(int(doc.Header.Peak), 73);

        // Fewer than 1000 samples: all of them, and nothing past them (the sanitizer watches).
        RGDocData small = flatDocument(3, newForm());
        small.Samples = QByteArray("\x10\x20\x30", 3);
        GetParams(small, p);
        // The peak is measured from 127, so the largest sample 0x30 gives −79. The header keeps
        // only its low byte.
        QCOMPARE(p.Peak, double(0x30 - 127));
        QCOMPARE(int(small.Header.Peak), (0x30 - 127) & 0xFF);
    }

    // With N = 1001 and E = 16, stored 256 reads as sample 1000 and stored 64 as sample 250. Their
    // distances are position / (N − 1) × Length: 1000 gives 100 and 250 gives 25.
    void storedMarkersReadOnce()
    {
        TRGHeader h = newForm();
        h.Marker1 = 256;   // (N - 1) x 256 / 2^(16 - 8) = N - 1
        h.Marker2 = 64;
        RGDocData doc = flatDocument(1001, h);
        TRGParams p;
        GetParams(doc, p);
        QCOMPARE(doc.MarkerPos[0], 1000.0);
        QCOMPARE(doc.MarkerPos[1], 250.0);
        QCOMPARE(p.Marker1Dist, 100.0);
        QCOMPARE(p.Marker2Dist, 25.0);
        // The header marker is changed after the first decode, but MarkerPos must keep 250. The
        // stored markers are turned into positions only on the first call.
        doc.Header.Marker2 = 128;
        GetParams(doc, p);
        QCOMPARE(doc.MarkerPos[1], 250.0);
    }

    void markerFormulas_data()
    {
        QTest::addColumn<double>("position");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("scaleExp");
        QTest::addColumn<int>("stored");
        // N = 1001, E = 16: one stored step is 1000 / 256 samples; the whole sample is stored
        // rounded up, so that the reading's rounding down gives it back where the step allows.
        QTest::newRow("coarse: up from the whole sample") << 501.9 << 1001 << 16 << 129;   // 128.26
        QTest::newRow("coarse: exact step") << 500.0 << 1001 << 16 << 128;
        QTest::newRow("the far end") << 1000.0 << 1001 << 16 << 256;
        // 388 × 512 / 2200 = 90.30 rounds up to 91, even though 2200 is not a power of two.
        QTest::newRow("N - 1 = 2^(n+7) no longer needed") << 388.0 << 2201 << 17 << 91;   // 90.30
        // At E = 23 the scale is 32768 / 1000, and 501 × 32.768 = 16416.77 rounds up to 16417.
        QTest::newRow("fine: the fraction is dropped") << 501.9 << 1001 << 23 << 16417;   // 16416.77
        QTest::newRow("fine: N - 1 = 2^15") << 12345.6 << 32769 << 23 << 12345;
        QTest::newRow("fine: the far end of the largest trace") << 65534.0 << 65535 << 23 << 32768;
        QTest::newRow("before the start: 0") << -7.9 << 1001 << 16 << 0;
        // 1000 × 2^18 / 1000 = 262144 exceeds 16 bits, so it is clamped to 65535. The same clamp
        // catches E = 255.
        QTest::newRow("beyond the stored range: 65535") << 1000.0 << 1001 << 26 << 65535;
        QTest::newRow("crafted exponent: 65535") << 1000.0 << 1001 << 255 << 65535;
        // 2^−8 × 1000 / 1000 = 0.0039, which rounds up to 1.
        QTest::newRow("crafted exponent 0") << 1000.0 << 1001 << 0 << 1;   // 0.0039
        // With one sample N − 1 is 0, and both this row and the NaN row must give 0 rather than
        // divide or convert a NaN.
        QTest::newRow("one sample: 0") << 0.0 << 1 << 16 << 0;
        QTest::newRow("not a number: 0") << std::nan("") << 1001 << 16 << 0;
    }

    void markerFormulas()
    {
        QFETCH(double, position);
        QFETCH(int, count);
        QFETCH(int, scaleExp);
        QFETCH(int, stored);
        QCOMPARE(storedMarkerFromPosition(position, count, scaleExp), std::uint16_t(stored));
    }

    // Every trace length the format holds: a marker stored at the fine exponent reads back as
    // its whole sample, within a sample of its fractional place (two samples above N = 32769).
    void fineStoredMarkersReadBackTheirSample()
    {
        // Covers about half a million store and read-back pairs, one set of positions for each
        // count the 16-bit count allows.
        for (int count = 2; count <= 65535; ++count) {
            const double last = double(count - 1);
            const double tolerance = count <= 32769 ? 1.0 : 2.0;
            for (const double position : {0.0, 0.9, 1.5, std::floor(last / 3) + 0.7, std::floor(last / 2) + 0.25,
                                          last - 1.1, last - 0.5, last}) {
                // For small counts some of the listed positions fall outside 0..last (for count 2,
                // 1.5 and last − 1.1), so they are skipped.
                if (position > last || position < 0.0)
                    continue;
                const std::uint16_t stored = storedMarkerFromPosition(position, count, FineScaleExp);
                const double back = markerFromStored(stored, count, FineScaleExp);
                // Exact read-back of the whole sample is required only up to 32769 samples. Beyond
                // that, 32768 fine steps span more than N − 1 samples, so one step can skip a
                // sample.
                if (count <= 32769 && back != std::floor(position))
                    QFAIL(qPrintable(QStringLiteral("N %1: %2 reads back as %3").arg(count).arg(position).arg(back)));
                // The negated comparison also fails when the read-back is NaN. The stored value
                // must never exceed 32768, which is the far end at the fine exponent.
                if (!(std::abs(back - position) < tolerance) || stored > 32768)
                    QFAIL(qPrintable(QStringLiteral("N %1: %2 stored as %3 reads back as %4").arg(count).arg(position).arg(stored).arg(back)));
            }
        }
    }

    void restatingStoredMarkers_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("scaleExp");
        QTest::addColumn<double>("marker1");
        QTest::addColumn<double>("marker2");
        QTest::addColumn<int>("savedExp");
        // 25 m as the control-mode formula put it: a step of (N - 1) / 64 samples.
        QTest::newRow("coarse exponent moves marker 2: both restated") << 1001 << 14 << 0.0 << 650.3 << 23;
        // 125 and 250 are exactly 8 and 16 steps of 15.625 samples, so they read back within a
        // sample and the coarse exponent is kept. 650.3 is not on a step, so both markers move to
        // exponent 23.
        QTest::newRow("coarse exponent, markers on its steps: kept") << 1001 << 14 << 125.0 << 250.0 << 14;
        // At E = 18 the step is 2^10 / 1024 = 1 sample, so any position reads back as its whole
        // sample and nothing needs restating.
        QTest::newRow("a sample per step: kept") << 1025 << 18 << 3.5 << 1000.9 << 18;
        // At E = 30 both stored values clamp to 65535 and read back wrongly, so they are restated
        // at 23.
        QTest::newRow("crafted fine exponent: restated") << 1001 << 30 << 400.0 << 500.0 << 23;
        QTest::newRow("fine exponent stays") << 60000 << 23 << 12345.5 << 59998.2 << 23;
    }

    void restatingStoredMarkers()
    {
        QFETCH(int, count);
        QFETCH(int, scaleExp);
        QFETCH(double, marker1);
        QFETCH(double, marker2);
        QFETCH(int, savedExp);
        TRGHeader h;
        h.ScaleExp = std::uint8_t(scaleExp);
        h.Marker1 = storedMarkerFromPosition(marker1, count, scaleExp);
        h.Marker2 = storedMarkerFromPosition(marker2, count, scaleExp);
        const TRGHeader before = h;
        // The exact positions are passed in, so when a restatement happens the markers are encoded
        // again from them and not from the coarse stored values.
        restateStoredMarkers(h, {marker1, marker2}, count);
        QCOMPARE(int(h.ScaleExp), savedExp);
        // When the exponent is kept, the stored values must be left bit for bit, not re-encoded.
        if (savedExp == scaleExp) {
            QCOMPARE(h.Marker1, before.Marker1);
            QCOMPARE(h.Marker2, before.Marker2);
        }
        const double tolerance = count <= 32769 ? 1.0 : 2.0;
        QVERIFY(std::abs(markerFromStored(h.Marker1, count, h.ScaleExp) - marker1) < tolerance);
        QVERIFY(std::abs(markerFromStored(h.Marker2, count, h.ScaleExp) - marker2) < tolerance);
    }

    void storedMarkerReading()
    {
        // The reading is floor((N − 1) × stored / 2^(E − 8)): 1000 × 125 / 256 = 488.28 gives 488,
        // and 128 gives exactly 500.
        QCOMPARE(markerFromStored(125, 1001, 16), 488.0);   // floor(1000 x 125 / 256)
        QCOMPARE(markerFromStored(128, 1001, 16), 500.0);
        // NaN and values below the int32 range both give the minimum. −2147483647.5 truncates
        // toward zero, so it is not clamped.
        QCOMPARE(truncToInt32(std::nan("")), std::numeric_limits<std::int32_t>::min());
        QCOMPARE(truncToInt32(-2147483648.5), std::numeric_limits<std::int32_t>::min());
        QCOMPARE(truncToInt32(-2147483647.5), -2147483647);
    }

    // The code is (kuk − 1) × 1000 with the fraction dropped, so 1.0249 gives 24. Yet 1.025, which
    // a double cannot hold exactly, must still give 25.
    void kukCodeFromFactor_data()
    {
        QTest::addColumn<double>("kuk");
        QTest::addColumn<int>("code");
        QTest::newRow("1.025") << 1.025 << 25;
        QTest::newRow("1.5") << 1.5 << 500;
        QTest::newRow("1.0") << 1.0 << 0;
        QTest::newRow("2.999") << 2.999 << 1999;
        QTest::newRow("1.0249") << 1.0249 << 24;
    }

    void kukCodeFromFactor()
    {
        QFETCH(double, kuk);
        QTEST(int(KukCodeFromKuk(kuk)), "code");
    }

    void titles_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("title");
        // The folder is stripped for both separator styles, and the name ends at its first dot, so
        // "line.3.tdr" becomes "line".
        QTest::newRow("windows folder, two dots") << "C:\\data\\line.3.tdr" << "line";
        QTest::newRow("posix folder") << "/home/u/feeder 2.tdr" << "feeder 2";
        QTest::newRow("no folder, no dot") << "trace" << "trace";
    }

    void titles()
    {
        QFETCH(QString, fileName);
        RGDocData doc = flatDocument(200, newForm());
        doc.FileName = fileName;
        TRGParams p;
        GetParams(doc, p);
        QTEST(p.Title, "title");
        // Path keeps the full file name, folder and extension included.
        QCOMPARE(p.Path, fileName);
    }

    void liveDocumentTakesTheLink()
    {
        TRGHeader h = newForm();
        // A live document with a 32768-sample buffer and feet units. After decoding with the link
        // facts, N is cut to 135, the unit is forced to 0, and the title names the port given in
        // the link.
        h.RangeExp = 0;
        h.KukCode = 500;
        h.Units = 1;
        RGDocData doc = flatDocument(32768, h);
        doc.Live = true;
        TRGParams p;
        GetParams(doc, p, LinkFacts{0, QStringLiteral("/dev/ttyUSB0")});
        QCOMPARE(doc.N, 135);
        QCOMPARE(int(p.Units), 0);
        QCOMPARE(p.Title, QStringLiteral("DO-624 -> /dev/ttyUSB0"));
        QCOMPARE(p.Path, p.Title);
    }

    // name() returns at most NameLen characters and stops earlier where the stored text ends. "ab"
    // under NameLen 6 stays "ab", and 20 letters under NameLen 15 give the first 15.
    void nameStopsAtNul()
    {
        TRGHeader h;
        h.NameLen = 6;
        h.setNameText(QStringLiteral("ab"));
        QCOMPARE(h.name(), QStringLiteral("ab"));
        h.setNameText(QStringLiteral("ABCDEFGHIJKLMNOPQRST"));
        h.NameLen = 15;
        QCOMPARE(h.name(), QStringLiteral("ABCDEFGHIJKLMNO"));
    }
};

// Provides main with a QCoreApplication and no GUI. The moc include is needed because the Q_OBJECT
// class is declared in this .cpp file.
QTEST_GUILESS_MAIN(RGParamsTest)
#include "tst_rg_params.moc"
