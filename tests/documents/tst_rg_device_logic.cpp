// The pure parts of loading from the device and of the live trace: the trimming at the pulse
// edge, the signed-to-unsigned conversion, the header mapping, the live sizes and the rolling
// block scheme against a memory that records what is read.
#include "documents/RGDeviceLoad.h"
#include "documents/RGLive.h"
#include "documents/RGParams.h"

#include <QTest>

#include <cstring>

namespace {

// Builds a device header with a distinct value in each field, so each field that headerFromDevice
// copies can be matched to its source; the name is copied with strncpy, bounded by the array's
// size.
TRGDeviceHeader deviceHeader(const char *name)
{
    TRGDeviceHeader h;
    h.RangeExp = 5;
    h.GainCode = 7;
    h.PulseIndex = 2;
    h.Minute = 31;
    h.Hour = 14;
    h.Day = 9;
    h.Month = 11;
    h.Year = 26;
    std::strncpy(h.Name.data(), name, h.Name.size());
    // Count 2000 and edge 300 are the K = 300 trimming row, and the header test passes on that
    // row's kept count of 1870.
    h.Count = 2000;
    h.EdgeIndex = 300;
    h.Units = 1;
    return h;
}

// A device memory of `size` bytes whose byte i is i modulo 251, recording each read.
struct RecordingMemory {
    // Bytes from this address on are missing: a read that starts there fails and writes nothing
    // into the destination.
    int size = 0;
    QStringList reads;
    // Has the shape of the reader that readLiveBlocks calls: an address, a length and a buffer,
    // returning false when the read fails.
    bool operator()(std::uint16_t address, std::uint16_t length, std::uint8_t *destination)
    {
        // Logs each request as "address+length" before filling it, so a failed read is recorded
        // too.
        reads << QStringLiteral("%1+%2").arg(address).arg(length);
        for (int i = 0; i < length && address + i < size; ++i)
            destination[i] = std::uint8_t((address + i) % 251);
        // Only the start address is checked: a read that starts inside the memory but runs past
        // its end still succeeds, and the bytes past the end are left as they were.
        return address < size;
    }
};

} // namespace

class RGDeviceLogicTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Each row gives the sample count N, the pulse edge K, and the expected first kept sample and
    // kept count.
    void trimming_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("edge");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("kept");
        // After K = 300 come 1700 samples, and a tenth of them is 170, so the trace starts at 300
        // - 170 = 130 and keeps 2000 - 130 = 1870.
        QTest::newRow("K = 300: a tenth of the 1700 after it") << 2000 << 300 << 130 << 1870;
        QTest::newRow("K = 100: fewer before than a tenth, so 50") << 2000 << 100 << 50 << 1950;
        QTest::newRow("K = 20: never more than K") << 2000 << 20 << 0 << 2000;
        QTest::newRow("K = 0") << 500 << 0 << 0 << 500;
        // No samples follow the edge, so a tenth of them is zero: the trace starts at the edge
        // itself, 499, and keeps one sample.
        QTest::newRow("K = N - 1") << 500 << 499 << 499 << 1;
    }
    void trimming()
    {
        QFETCH(int, count);
        QFETCH(int, edge);
        QFETCH(int, first);
        QFETCH(int, kept);
        // Each row is first checked as loadable, so the trim is only tried on inputs that pass
        // deviceEntryLoadable.
        QVERIFY(deviceEntryLoadable(count, edge));
        const EdgeTrim trim = trimAtPulseEdge(count, edge);
        QCOMPARE(trim.first, first);
        QCOMPARE(trim.count, kept);
    }

    void loadable_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("edge");
        QTest::addColumn<bool>("loadable");
        // An entry loads only with at least two samples and an edge below the count; an edge of
        // 65535 lies far past N = 100.
        QTest::newRow("no samples") << 0 << 0 << false;
        QTest::newRow("one sample") << 1 << 0 << false;
        QTest::newRow("two samples") << 2 << 1 << true;
        QTest::newRow("edge at N") << 100 << 100 << false;
        QTest::newRow("edge beyond N") << 100 << 65535 << false;
    }
    void loadable()
    {
        QFETCH(int, count);
        QFETCH(int, edge);
        QFETCH(bool, loadable);
        QCOMPARE(deviceEntryLoadable(count, edge), loadable);
    }

    void conversion()
    {
        const QByteArray raw = QByteArray::fromHex("0011 7F80 FFAA 1234");
        // Keeps raw bytes 1 to 5 (11 7F 80 FF AA) and flips each top bit, turning signed into
        // unsigned: 0x11 becomes 0x91 and 0x80 becomes 0x00. One 0x7F byte follows the kept
        // samples.
        const QByteArray samples = deviceSamplesToDocument(raw, EdgeTrim{1, 5});
        QCOMPARE(samples, QByteArray::fromHex("91FF007F2A 7F"));
        // Samples the device did not send read as 0 and show as 0x80.
        QCOMPARE(deviceSamplesToDocument(QByteArray::fromHex("05"), EdgeTrim{0, 3}), QByteArray::fromHex("858080 7F"));
    }

    void headerMapping()
    {
        TCableInfo cable;
        cable.k = 1.52;
        cable.R = 75.0;
        cable.name = QStringLiteral("RG59");
        // The 16-letter name is cut to 15; the count 1870 is the kept count of the K = 300 trim.
        const TRGHeader h = headerFromDevice(deviceHeader("ABCDEFGHIJKLMNOP"), cable, 1870);
        QCOMPARE(h.NameLen, std::uint8_t(15));
        QCOMPARE(h.name(), QStringLiteral("ABCDEFGHIJKLMNO"));
        QCOMPARE(h.cableName(), QStringLiteral("RG59"));
        QCOMPARE(h.Flags, std::uint8_t(0x80));
        QCOMPARE(h.Marker1, std::uint16_t(0));
        QCOMPARE(h.Pulse, std::uint16_t(2));
        QCOMPARE(h.Averages, std::uint8_t(1));
        QCOMPARE(h.OldOffset, std::uint8_t(0xFF));
        QCOMPARE(h.Offset, std::int16_t(0));
        QCOMPARE(h.GainCode, std::uint8_t(7));
        QCOMPARE(h.RangeExp, std::uint8_t(5));
        QCOMPARE(h.Units, std::uint8_t(1));
        // As in the live size rows, where 1.5 is code 500 and 3.0 is code 2000, the factor k gives
        // (k - 1) x 1000, so 1.52 gives 520.
        QCOMPARE(h.KukCode, std::uint16_t(520));
        QCOMPARE(h.Impedance, std::uint8_t(75));
        QCOMPARE(h.Year, std::uint8_t(26));
        QCOMPARE(h.Month, std::uint8_t(11));
        QCOMPARE(h.Day, std::uint8_t(9));
        QCOMPARE(h.Hour, std::uint8_t(14));
        QCOMPARE(h.Minute, std::uint8_t(31));
        QCOMPARE(h.Count, std::uint16_t(1870));
        // The edge index is passed through as 300 and is not moved by the trim.
        QCOMPARE(h.EdgeIndex, std::uint16_t(300));
        // The program's own header: the finest marker exponent, whatever the range.
        QCOMPARE(h.ScaleExp, std::uint8_t(23));

        const TRGHeader shortName = headerFromDevice(deviceHeader("LINE"), cable, 10);
        // A shorter name keeps its own length, 4.
        QCOMPARE(shortName.NameLen, std::uint8_t(4));
        QCOMPARE(shortName.name(), QStringLiteral("LINE"));
    }

    void fileName()
    {
        QCOMPARE(deviceDocumentFileName(7), QStringLiteral("Рефлектограмма - 7.tdr"));
    }

    void liveSizesAreHeld_data()
    {
        // Each row gives the range exponent, the cable code, the unit and the expected live sample
        // count.
        QTest::addColumn<int>("rangeExp");
        QTest::addColumn<int>("kukCode");
        QTest::addColumn<int>("units");
        QTest::addColumn<int>("count");
        QTest::newRow("12.5 m at 1.5") << 0 << 500 << 0 << 135;
        QTest::newRow("200 m at 1.5") << 4 << 500 << 0 << 2010;
        QTest::newRow("largest: 1600 m at 3.0") << 7 << 2000 << 0 << 32010;
        // Range exponents above 7 and factors above 3.0 are held at the largest size, 32010
        // samples; feet give fewer samples, 29261.
        QTest::newRow("range 9 is held at 7") << 9 << 2000 << 0 << 32010;
        QTest::newRow("factor 6.0 is held at 3.0") << 7 << 5000 << 0 << 32010;
        QTest::newRow("feet") << 7 << 2000 << 1 << 29261;
    }
    void liveSizesAreHeld()
    {
        QFETCH(int, rangeExp);
        QFETCH(int, kukCode);
        QFETCH(int, units);
        QFETCH(int, count);
        TRGHeader h;
        h.RangeExp = std::uint8_t(rangeExp);
        h.KukCode = std::uint16_t(kukCode);
        QCOMPARE(liveSampleCount(h, units), count);
    }

    void rollingBlocks_data()
    {
        // Each row lists, for each tick, the reads expected in order and how many frames complete
        // in that tick.
        QTest::addColumn<int>("count");
        QTest::addColumn<QList<QStringList>>("ticks");
        QTest::addColumn<QList<int>>("frames");
        QTest::newRow("N = 135: one read completes each frame")
            << 135 << QList<QStringList>{{"0+500"}, {"0+500"}} << QList<int>{1, 1};
        // The reads use 500-byte blocks. The first tick reads four full blocks and a 160-byte
        // rest; each later tick reads four blocks, going on from where the last tick stopped and
        // wrapping to address 0.
        QTest::newRow("N = 2010: four blocks, then the rest; the blocks roll on")
            << 2010
            << QList<QStringList>{{"0+500", "500+500", "1000+500", "1500+500", "2000+160"},
                                  {"2000+500", "0+500", "500+500", "1000+500"},
                                  {"1500+500", "2000+500", "0+500", "500+500"}}
            << QList<int>{1, 1, 1};
    }
    void rollingBlocks()
    {
        QFETCH(int, count);
        QFETCH(QList<QStringList>, ticks);
        QFETCH(QList<int>, frames);
        const int frameLength = liveFrameLength(count);
        // The same frame is reused for every tick, so its state carries the block position from
        // one tick to the next.
        RGLiveFrame frame;
        frame.blockLimit = liveInitialBlockLimit(count);
        // 32768 bytes, so every read in these rows starts inside the memory and succeeds.
        RecordingMemory memory{32768, {}};
        for (qsizetype t = 0; t < ticks.size(); ++t) {
            memory.reads.clear();
            int completed = 0;
            LiveBlockHooks hooks;
            hooks.frameComplete = [&completed] { ++completed; };
            // std::ref passes the memory by reference, so the reads it records stay visible here.
            QVERIFY(readLiveBlocks(frame, frameLength, std::ref(memory), hooks));
            // Each tick closes with endLiveBlocks before the next readLiveBlocks.
            endLiveBlocks(frame);
            QCOMPARE(memory.reads, ticks[t]);
            QCOMPARE(completed, frames[t]);
        }
    }

    void failedReadStopsTheTick()
    {
        RGLiveFrame frame;
        RecordingMemory memory{1000, {}};   // nothing beyond address 1000
        int completed = 0;
        LiveBlockHooks hooks;
        hooks.frameComplete = [&completed] { ++completed; };
        // The memory ends at 1000: the reads at 0 and 500 succeed and the read at 1000 fails, so
        // the tick stops there and no frame completes.
        QVERIFY(!readLiveBlocks(frame, liveFrameLength(2010), std::ref(memory), hooks));
        QCOMPARE(memory.reads, (QStringList{"0+500", "500+500", "1000+500"}));
        QCOMPARE(completed, 0);
    }

    void frameAlignment()
    {
        // A frame of F bytes in the device's signed form: flat at 0x90, rising at 60.
        const int count = 135;
        const int frameLength = liveFrameLength(count);
        RGLiveFrame frame;
        frame.sizeFor(frameLength);
        std::fill(frame.raw.begin(), frame.raw.end(), std::uint8_t(0x90));
        for (int i = 61; i < frameLength; ++i)
            frame.raw[std::size_t(i)] = std::uint8_t(0x90 + std::min(i - 60, 5) * 10);
        const QByteArray samples = liveSamplesFromFrame(frame, frameLength, count);
        QCOMPARE(frame.alignmentEdge, 60);
        QCOMPARE(samples.size(), frameLength);
        // The edge at 60 lands on output 10: raw 60 (0x90) flipped gives 0x10, raw 61 (0x9A) gives
        // 0x1A, and output 9 takes raw 59.
        QCOMPARE(std::uint8_t(samples[10]), std::uint8_t(0x10));
        QCOMPARE(std::uint8_t(samples[11]), std::uint8_t(0x1A));
        QCOMPARE(std::uint8_t(samples[9]), std::uint8_t(0x10));
        // Past what the frame holds, the baseline.
        QCOMPARE(samples.back(), LiveBaseline);

        // The edge is kept for later frames; a frame without a rise keeps looking.
        std::fill(frame.raw.begin(), frame.raw.end(), std::uint8_t(0x90));
        // With the edge kept at 60, output 0 takes raw 50 of the now flat frame, 0x90 flipped to
        // 0x10.
        QCOMPARE(std::uint8_t(liveSamplesFromFrame(frame, frameLength, count)[0]), std::uint8_t(0x10));
        RGLiveFrame flat;
        flat.sizeFor(frameLength);
        std::fill(flat.raw.begin(), flat.raw.end(), std::uint8_t(0x90));
        liveSamplesFromFrame(flat, frameLength, count);
        QCOMPARE(flat.alignmentEdge, 0);
    }

    void lateEdgeStaysInsideTheFrame()
    {
        // An edge near the frame's end: the samples after the frame show the baseline.
        const int count = 135;
        const int frameLength = liveFrameLength(count);
        RGLiveFrame frame;
        frame.sizeFor(frameLength);
        std::fill(frame.raw.begin(), frame.raw.end(), std::uint8_t(0x00));
        frame.raw[std::size_t(frameLength - 1)] = 0x40;
        const QByteArray samples = liveSamplesFromFrame(frame, frameLength, count);
        // The raw bytes are all zero except 0x40 in the last byte, so the edge is the sample
        // before it, frameLength - 2, which is placed at output 10.
        QCOMPARE(frame.alignmentEdge, frameLength - 2);
        // The last byte, 0x40, flipped to 0xC0, lands on output 11; every later output would read
        // past the frame.
        QCOMPARE(std::uint8_t(samples[11]), std::uint8_t(0xC0));
        QCOMPARE(samples.mid(12, count - 12), QByteArray(count - 12, LiveBaseline));
    }
};

// QTEST_GUILESS_MAIN runs the slots under a QCoreApplication, since none of them needs widgets.
QTEST_GUILESS_MAIN(RGDeviceLogicTest)
#include "tst_rg_device_logic.moc"
