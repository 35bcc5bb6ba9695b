// The cable-length measurement without its window: levels and thresholds, the probe set-up per
// block, the section texts, whole scans over a synthetic cable (length, feet, attenuation, the
// hysteresis of the read-out, short replies, a pulse without level, link failures), and the
// gain steps the emulator's log shows for each block.
#include "support/CommandLog.h"
#include "support/EmulatorFixture.h"
#include "support/OnDevice.h"

#include "device/CableLengthScan.h"
#include "device/LinkRQ624.h"
#include "device/LinkRQ624Commands.h"

#include <QTest>

#include <algorithm>
#include <cstring>

namespace {

// A cable as the device holds it: the quiet line, a probe pulse and one echo whose height grows
// with the gain as the emulator's does.
struct SyntheticCable {
    int pulse = 10;
    int pulseWidth = 6;
    int echo = 1010;
    int shortReply = -1;   // bytes a read delivers; -1: all
    int failReadsFrom = -1;   // reads from this one on fail; -1: none
    QList<int> gains;
    int reads = 0;
    int gainDb = 0;

    static std::uint8_t deviceByte(int level) { return std::uint8_t(std::uint8_t(127 - level) ^ 0x80); }
    std::uint8_t sample(int i) const
    {
        if (i >= pulse && i < pulse + pulseWidth)
            return deviceByte(100);
        const int height = 3 + 2 * (gainDb / 3);
        if (i == echo || i == echo + 2)
            return deviceByte(height);
        if (i == echo + 1)
            return deviceByte(height + 2);
        return deviceByte(0);
    }
    LengthScanLink link()
    {
        LengthScanLink link;
        link.setParams = [this](std::uint8_t gain, int, std::uint8_t, std::uint8_t, std::int16_t, int &unit) {
            gains << gain;
            gainDb = gain;
            unit = unitReply;
            return true;
        };
        link.readMemory = [this](std::uint16_t address, std::uint16_t length, std::uint8_t *destination) {
            ++reads;
            if (failReadsFrom >= 0 && reads >= failReadsFrom)
                return false;
            const int delivered = shortReply >= 0 ? std::min<int>(shortReply, length) : length;
            for (int i = 0; i < delivered; ++i)
                destination[i] = sample(address + i);
            return true;
        };
        return link;
    }
    int unitReply = 0;
};

// Ticks until a scan completes (at most one scan's 27 blocks); the last outcome.
LengthTickOutcome runScan(CableLengthScan &scan, double kuk, const LengthScanLink &link, int &units)
{
    LengthTickOutcome outcome;
    for (int tick = 0; tick <= lengthscan::LastBlock; ++tick) {
        outcome = scan.tick(kuk, 50, link, units);
        if (outcome.failed || scan.ScanBlock() == 0)
            break;
    }
    return outcome;
}

} // namespace

class CableLengthScanTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cleanup() { resetLinkSelection(); }

    void levelsAndThresholds()
    {
        const QList<int> gains{0, 6, 12, 18, 24, 30};
        const QList<int> thresholds{10, 11, 12, 13, 14, 15};
        for (int i = 0; i < gains.size(); ++i)
            QCOMPARE(lengthscan::threshold(gains[i]), thresholds[i]);
        // The host form of the quiet line is 127 (level 0) or 128 (-128, level 1).
        QCOMPARE(lengthscan::level(127), 0);
        QCOMPARE(lengthscan::level(128), 1);
        QCOMPARE(lengthscan::level(0), 127);
        QCOMPARE(lengthscan::level(27), 100);
        QCOMPARE(lengthscan::level(std::uint8_t(-27)), 100);
    }

    void probePerBlock_data()
    {
        QTest::addColumn<int>("block");
        QTest::addColumn<int>("pulse");
        QTest::addColumn<QList<int>>("gains");
        QTest::newRow("0") << 0 << 7 << QList<int>{0, 6, 12, 18};
        QTest::newRow("2") << 2 << 7 << QList<int>{0, 6, 12, 18};
        QTest::newRow("3") << 3 << 25 << QList<int>{6, 12, 18, 24};
        QTest::newRow("6") << 6 << 100 << QList<int>{12, 18, 24, 30};
        QTest::newRow("9") << 9 << 100 << QList<int>{18, 24, 30};
        QTest::newRow("12") << 12 << 100 << QList<int>{24, 30};
        QTest::newRow("16") << 16 << 100 << QList<int>{30};
        QTest::newRow("26") << 26 << 100 << QList<int>{30};
    }
    void probePerBlock()
    {
        QFETCH(int, block);
        QFETCH(int, pulse);
        QFETCH(QList<int>, gains);
        QCOMPARE(lengthscan::pulseWidthFor(block), pulse);
        const std::vector<int> got = lengthscan::gainsFor(block);
        QCOMPARE(QList<int>(got.begin(), got.end()), gains);
    }

    void sectionTexts_data()
    {
        QTest::addColumn<int>("block");
        QTest::addColumn<double>("kuk");
        QTest::addColumn<int>("unit");
        QTest::addColumn<QString>("text");
        QTest::newRow("k 1.5, block 1") << 1 << 1.5 << 0 << QStringLiteral("Анализ участка 50.00-100.00 м");
        QTest::newRow("feet") << 1 << 1.5 << 1 << QStringLiteral("Анализ участка 164.10-328.19 фт");
        QTest::newRow("k 1, block 21 ends at 1600") << 21 << 1.0 << 0
                                                   << QStringLiteral("Анализ участка 1575.00-1600.00 м");
        QTest::newRow("k 1, block 22 lies beyond") << 22 << 1.0 << 0 << QString();
        QTest::newRow("unknown unit is metres") << 1 << 1.5 << 4 << QStringLiteral("Анализ участка 50.00-100.00 м");
    }
    void sectionTexts()
    {
        QFETCH(int, block);
        QFETCH(double, kuk);
        QFETCH(int, unit);
        QFETCH(QString, text);
        QCOMPARE(lengthscan::sectionText(block, kuk, unit), text);
    }

    // Block 0 leaves the section label alone; later blocks name their section.
    void firstTickLeavesTheSection()
    {
        SyntheticCable cable;
        CableLengthScan scan;
        int units = 0;
        const LengthScanLink link = cable.link();
        QVERIFY(!scan.tick(1.5, 50, link, units).section.has_value());
        QCOMPARE(scan.PulseStart(), 10);
        QCOMPARE(*scan.tick(1.5, 50, link, units).section, QStringLiteral("Анализ участка 50.00-100.00 м"));
    }

    void measuresTheCable_data()
    {
        QTest::addColumn<int>("unit");
        QTest::addColumn<QString>("length");
        QTest::addColumn<QString>("attenuation");
        // Pulse level 100, echo level 17 found at 18 dB, 100 m: (20 lg(100/17) + 18) / 200.
        QTest::newRow("metres") << 0 << QStringLiteral("100.00 м") << QStringLiteral("Затухание:   0.17 дБ/м");
        QTest::newRow("feet") << 1 << QStringLiteral("328.19 фт") << QStringLiteral("Затухание:   0.05 дБ/фт");
    }
    void measuresTheCable()
    {
        QFETCH(int, unit);
        QFETCH(QString, length);
        QFETCH(QString, attenuation);
        SyntheticCable cable;
        cable.unitReply = unit;
        CableLengthScan scan;
        int units = 0;
        const LengthTickOutcome outcome = runScan(scan, 1.5, cable.link(), units);
        QVERIFY(!outcome.failed);
        QCOMPARE(*outcome.length, length);
        QCOMPARE(*outcome.attenuation, attenuation);
        QCOMPARE(*outcome.section, QString());
        QCOMPARE(scan.ShownDelay(), 1000);
        // The echo lies in block 2 and is taken at 18 dB: three blocks of four gains each.
        QCOMPARE(cable.gains, (QList<int>{0, 6, 12, 18, 0, 6, 12, 18, 0, 6, 12, 18}));
        QCOMPARE(scan.PulseLevel(), 100.0f);
    }

    // A delay within two samples of the shown one leaves the read-out; three samples move it.
    void readoutHysteresis()
    {
        SyntheticCable cable;
        CableLengthScan scan;
        int units = 0;
        const LengthScanLink link = cable.link();
        QCOMPARE(*runScan(scan, 1.5, link, units).length, QStringLiteral("100.00 м"));
        cable.echo = 1012;
        QCOMPARE(*runScan(scan, 1.5, link, units).length, QStringLiteral("100.00 м"));
        cable.echo = 1013;
        QCOMPARE(*runScan(scan, 1.5, link, units).length, QStringLiteral("100.30 м"));
    }

    // A short reply leaves the rest of its block quiet, never an older scan's echo.
    void shortRepliesDoNotShowAnOldEcho()
    {
        SyntheticCable cable;
        CableLengthScan scan;
        int units = 0;
        const LengthScanLink link = cable.link();
        QCOMPARE(*runScan(scan, 1.5, link, units).length, QStringLiteral("100.00 м"));
        // The echo has moved beyond what the short replies deliver (20 bytes a block): the
        // first scan's echo at 1010 must not be found again.
        cable.echo = 1400;
        cable.shortReply = 20;
        const LengthTickOutcome outcome = runScan(scan, 1.5, link, units);
        QCOMPARE(*outcome.length, QStringLiteral("-.-- м"));
        QCOMPARE(*outcome.attenuation, QString());
    }

    // A pulse one sample wide has no level after its start: the length shows, the attenuation
    // line stays empty.
    void pulseWithoutLevelLeavesTheAttenuationEmpty()
    {
        SyntheticCable cable;
        cable.pulseWidth = 1;
        CableLengthScan scan;
        int units = 0;
        const LengthTickOutcome outcome = runScan(scan, 1.5, cable.link(), units);
        QCOMPARE(scan.PulseLevel(), 0.0f);
        QCOMPARE(*outcome.length, QStringLiteral("100.00 м"));
        QCOMPARE(*outcome.attenuation, QString());
    }

    // The first failure ends the tick: the read is tried twice, no further gain is tried.
    void linkFailureEndsTheTick()
    {
        SyntheticCable cable;
        cable.failReadsFrom = 1;
        CableLengthScan scan;
        int units = 0;
        const LengthTickOutcome outcome = scan.tick(1.5, 50, cable.link(), units);
        QVERIFY(outcome.failed);
        QCOMPARE(*outcome.length, QStringLiteral("Ошибка!"));
        QCOMPARE(cable.gains, QList<int>{0});
        QCOMPARE(cable.reads, 2);
        QCOMPARE(scan.ScanBlock(), 0);
        // The next tick tries the same block again.
        cable.failReadsFrom = -1;
        QVERIFY(!scan.tick(1.5, 50, cable.link(), units).failed);
        QCOMPARE(scan.ScanBlock(), 1);
    }

    // The emulator's log: per block one parameter command per gain (gain code, pulse index,
    // averaging exponent 7, 50 ohm, offset 0), each followed by the block's read.
    void gainStepsOnTheWire()
    {
        LinkedEmulator emulator(QStringLiteral("cable-echo 10 1010\n"));
        QVERIFY(emulator.started());
        CableLengthScan scan;
        int units = 0;
        const LengthTickOutcome outcome = onDevice([&] { return runScan(scan, 1.5, LengthScanLink::deviceLink(), units); });
        QCOMPARE(*outcome.length, QStringLiteral("100.00 м"));
        QStringList expected;
        for (const QString &address : {QStringLiteral("00 00"), QStringLiteral("F4 01"), QStringLiteral("E8 03")})
            for (const QString &code : {QStringLiteral("00"), QStringLiteral("02"), QStringLiteral("04"), QStringLiteral("06")})
                expected << QStringLiteral("03 %1 00 07 00 00 00").arg(code) << QStringLiteral("04 %1 F4 01").arg(address);
        QCOMPARE(commandBlocksOf(emulator.requests()), expected);
    }

    void deadDeviceOnTheWire()
    {
        LinkedEmulator emulator(QStringLiteral("cable-echo 10 1010\n"));
        QVERIFY(emulator.started());
        LinkTimeout = 300;
        emulator.kill();
        CableLengthScan scan;
        int units = 0;
        const LengthTickOutcome outcome = onDevice([&] { return scan.tick(1.5, 50, LengthScanLink::deviceLink(), units); });
        QVERIFY(outcome.failed);
        QCOMPARE(*outcome.length, QStringLiteral("Ошибка!"));
        LinkTimeout = 1000;
    }
};

QTEST_GUILESS_MAIN(CableLengthScanTest)
#include "tst_cable_length_scan.moc"
