/*
 * Runs a cable-length scan one block per tick. For the current block, each tick tries every gain
 * in turn: it sets the parameters, reads 500 samples into traceBuffer_ and converts them to the
 * host's form. Block 0 looks for the probe pulse, and every block then looks for an echo. The
 * pulse and echo positions, their levels and searchStart_ carry over between ticks. Accepting an
 * echo jumps to the last block, so that same tick finishes the scan with completeScan, which turns
 * the delay into the read-out and then restarts at block 0.
 */
#include "device/CableLengthScan.h"

#include "device/LinkRQ624Commands.h"
#include "localisation/Localize.h"
#include "platform/Numbers.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace lengthscan {

int level(std::uint8_t sample)
{
    // Worked example: byte 200 reads as s = -56, giving | 56 - 127 | = 71; byte 0 gives 127, the
    // loudest level.
    const int s = std::int8_t(sample);
    return std::abs(std::abs(s) - 127);
}

// For example, gain 0 gives threshold 10, and gain 12 gives trunc(12.5) = 12.
int threshold(int gainDb) { return int(std::trunc(gainDb / 6.0 + 10.0 + 0.5)); }

// Blocks 0 to 2 use 7 ns, blocks 3 to 5 use 25 ns, and all later blocks use 100 ns.
int pulseWidthFor(int block) { return block < 3 ? 7 : block < 6 ? 25 : 100; }

std::vector<int> gainsFor(int block)
{
    // Block 0 tries 0, 6, 12 and 18 dB, block 4 tries 6 to 24, block 13 tries 24 and 30, and from
    // block 15 on only 30 remains.
    const int first = block < 3 ? 0 : block < 6 ? 6 : block < 9 ? 12 : block < 12 ? 18 : block < 15 ? 24 : 30;
    const int last = block < 3 ? 18 : block < 6 ? 24 : 30;
    std::vector<int> gains;
    for (int g = first; g <= last; g += 6)
        gains.push_back(g);
    return gains;
}

namespace {
QString unitText(int unit) { return LinkUnitTextOf(unit == 1 ? 1 : 0); }
} // namespace

QString sectionText(int block, double kuk, int unit)
{
    // With kuk 1, block 2 covers 2 x 500 x 0.15 = 150 m up to 225 m; the end is clipped to 1600 m.
    float from = float(block * BlockSize * MetresPerSample / kuk);
    float to = std::min(float((block + 1) * BlockSize * MetresPerSample / kuk), float(LengthLimit));
    // Written as a negated test, so a NaN start also yields the empty text.
    if (!(from < float(LengthLimit)))
        return QString();
    if (unit == 1) {
        from = float(from * FeetPerMetre);
        to = float(to * FeetPerMetre);
    }
    return QStringLiteral("%1 %2-%3 %4")
        .arg(GetMsg(QStringLiteral("Анализ участка"), 41), QString::asprintf("%4.*f", 2, double(from)),
             QString::asprintf("%4.*f", 2, double(to)), unitText(unit));
}

QString lengthText(std::optional<double> metres, int unit)
{
    if (!metres)
        return QStringLiteral("-.-- ") + unitText(unit);
    const double shown = unit == 1 ? *metres * FeetPerMetre : *metres;
    return QString::asprintf("%4.*f", 2, shown) + QLatin1Char(' ') + unitText(unit);
}

QString failureText() { return GetMsg(QStringLiteral("Ошибка"), 28) + QLatin1Char('!'); }

} // namespace lengthscan

using namespace lengthscan;

LengthScanLink LengthScanLink::deviceLink()
{
    return {LinkSetParams, LinkReadMemory};
}

CableLengthScan::CableLengthScan()
    : traceBuffer_(std::size_t((LastBlock + 1) * BlockSize + 1), 0)
{
}

void CableLengthScan::restart()
{
    scanBlock_ = 0;
    pulseStart_ = -1;
    echoStart_ = -1;
}

LengthTickOutcome CableLengthScan::tick(double kuk, int impedance, const LengthScanLink &link, int &lengthUnits,
                                        const std::function<void(const LengthTickOutcome &)> &beforeExchange)
{
    const int b = scanBlock_;
    // This is the trace index at which 1600 m is reached for the given factor (1600 / 0.15 x kuk);
    // with kuk 1.5 it is 16000.
    const int sampleLimit = int(std::trunc(kuk * LengthLimit * 20.0 / 3.0));
    const int pulseWidth = pulseWidthFor(b);
    const std::vector<int> gains = gainsFor(b);

    LengthTickOutcome outcome;
    if (b > 0)
        outcome.section = sectionText(b, kuk, lengthUnits);
    if (beforeExchange)
        beforeExchange(outcome);

    int end = b * BlockSize + BlockSize;
    // Holds the gain of the last attempt, which the attenuation adds back.
    int lastGain = gains.front();
    for (const int g : gains) {
        lastGain = g;
        // A dead device answers no command: the first failure ends the tick rather than
        // trying every gain against it.
        int unit = lengthUnits;
        // The unit goes into a copy and is written back only after the command succeeds.
        if (!link.setParams(std::uint8_t(g), pulseWidth, Averages, std::uint8_t(impedance), 0, unit)) {
            outcome.failed = true;
            break;
        }
        lengthUnits = unit;
        // A short reply fills only part of the block: the rest must not keep an older scan's
        // samples.
        std::uint8_t *block = traceBuffer_.data() + b * BlockSize;
        std::fill_n(block, BlockSize, std::uint8_t(0));
        // A failed read is retried once before the tick fails.
        if (!link.readMemory(std::uint16_t(b * BlockSize), BlockSize, block)
            && !link.readMemory(std::uint16_t(b * BlockSize), BlockSize, block)) {
            outcome.failed = true;
            break;
        }
        std::transform(block, block + BlockSize, block, [](std::uint8_t byte) { return std::uint8_t(byte + 128); });
        // Keeps the searches short of the 1600 m limit.
        end = std::min(end, sampleLimit);
        // Only the first gain's pulse keeps its level, so the attenuation always compares against
        // the lowest-gain pulse.
        if (b == 0)
            findPulse(end, g, g == gains.front());
        findEcho(b, end, g);
        // A peak of exactly 127 is not accepted, and the next gain is tried instead. An accepted
        // echo sets the block to the last one, so the increment below completes the scan in this
        // tick.
        if (echoStart_ > 0 && echoLevel_ > 0.0f && echoLevel_ != 127.0f) {
            scanBlock_ = LastBlock;
            break;
        }
        echoStart_ = -1;
        echoLevel_ = 0.0f;
    }
    if (outcome.failed) {
        outcome.length = failureText();
        return outcome;
    }

    ++tickCount_;
    // Counts only ticks that did not fail.
    outcome.toggleIndicator = tickCount_ % 4 == 0;
    ++scanBlock_;
    if (scanBlock_ > LastBlock) {
        const LengthTickOutcome complete = completeScan(kuk, lastGain, lengthUnits);
        outcome.length = complete.length;
        outcome.attenuation = complete.attenuation;
        if (complete.section)
            outcome.section = complete.section;
    }
    searchStart_ = end;
    return outcome;
}

void CableLengthScan::findPulse(int end, int gain, bool firstGain)
{
    // Scans from 0 to end inclusive. On the rising crossing, peak restarts at 0. On the falling
    // crossing, the echo search is set to begin 2, 8 or 16 samples later, depending on gain. If
    // the pulse never falls below the threshold, pulseStart_ is set but searchStart_ keeps its old
    // value.
    const int thr = threshold(gain);
    int peak = -999;
    bool inside = false;
    for (int i = 0; i <= end; ++i) {
        const int a = sampleLevel(i);
        if (a > peak)
            peak = a;
        if (inside && a < thr) {
            if (firstGain)
                pulseLevel_ = float(peak);
            searchStart_ = i + (gain < 6 ? 2 : gain < 12 ? 8 : 16);
            return;
        }
        if (!inside && a >= thr) {
            inside = true;
            pulseStart_ = i;
            peak = 0;
        }
    }
}

void CableLengthScan::findEcho(int block, int end, int gain)
{
    const int thr = threshold(gain);
    int candidate = -1;
    bool seen = false;
    int peak = -99;
    // A candidate starts at a rising sample at or above the threshold. It is accepted only once
    // the level drops below the threshold again. Index 0 can never be a candidate, and an echo
    // still high at end - 1 is not recorded.
    for (int i = block == 0 ? searchStart_ : block * BlockSize; i < end - 1; ++i) {
        const int a = sampleLevel(i);
        const int a1 = sampleLevel(i + 1);
        if (!seen && a < a1 && a >= thr) {
            candidate = i;
            seen = true;
            peak = 0;
        } else if (a < thr && candidate > 0) {
            echoLevel_ = float(peak);
            echoStart_ = candidate;
            return;
        }
        if (a > peak)
            peak = a;
    }
}

LengthTickOutcome CableLengthScan::completeScan(double kuk, int lastGain, int unit)
{
    if (echoStart_ > 0 && pulseStart_ > 0) {
        const int n = echoStart_ - pulseStart_;
        // The shown delay moves only when it changes by more than 2 samples: from 400, a new 402
        // keeps 400, while 403 replaces it.
        if (std::abs(n - shownDelay_) > 2)
            shownDelay_ = n;
    } else {
        shownDelay_ = 0;
    }
    // For example, 400 samples x 0.15 / 1.5 gives 40 m.
    const double dist = shownDelay_ * MetresPerSample / kuk;

    LengthTickOutcome outcome;
    // Without a pulse level the ratio has no logarithm: the line stays empty.
    if (dist > 0.0 && echoLevel_ > 0.0f) {
        if (pulseLevel_ > 0.0f) {
            const bool feet = unit == 1;
            // This is the two-way loss over the path 2 x dist. With pulse 120, echo 12 and gain
            // 12, the loss is 20 + 12 = 32 dB; over 80 m that gives 0.4 dB per metre.
            const double perUnit = (20.0 * std::log10(double(pulseLevel_) / double(echoLevel_)) + lastGain)
                                   / (2.0 * dist * (feet ? FeetPerMetre : 1.0));
            outcome.attenuation = QStringLiteral("%1:   %2 %3/%4")
                                      .arg(GetMsg(QStringLiteral("Затухание"), 42), formatC("%3.2f", perUnit),
                                           GetMsg(QStringLiteral("дБ"), 7),
                                           LinkUnitTextOf(feet ? 1 : 0));
        } else {
            outcome.attenuation = QString();
        }
        outcome.section = QString();
        outcome.length = lengthText(dist, unit);
    } else {
        outcome.attenuation = QString();
        outcome.length = lengthText(std::nullopt, unit);
    }
    // The next tick begins again at block 0, with the pulse and echo forgotten.
    restart();
    return outcome;
}
