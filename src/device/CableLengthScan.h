#pragma once
// The cable-length measurement without its window: one scan drives the reflectometer block of
// 500 trace samples by block (one block a tick), with a growing probe pulse and gain, finds the
// probe pulse in block 0 and the first echo after it, and turns the delay between them into the
// length read-out and the attenuation line. The window (MeasLengthForm) shows what a tick gives.
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

// The two commands a tick uses; by default the device link's 0x03 and 0x04.
struct LengthScanLink {
    // gain in dB, pulse width in ns, averaging count, impedance, offset; the reply's length unit.
    std::function<bool(std::uint8_t gainDb, int pulseNs, std::uint8_t averages, std::uint8_t impedance,
                       std::int16_t offset, int &unit)>
        setParams;
    std::function<bool(std::uint16_t address, std::uint16_t length, std::uint8_t *destination)> readMemory;

    static LengthScanLink deviceLink();
};

// What a tick changes on the window; a field left empty leaves its control as it is.
struct LengthTickOutcome {
    bool failed = false;                     // the link failed: the read-out shows the error
    std::optional<QString> section;          // Label1: the section being analysed
    std::optional<QString> length;           // StaticText1
    std::optional<QString> attenuation;      // Label6
    bool toggleIndicator = false;            // every fourth good tick the indicator blinks
};

namespace lengthscan {
inline constexpr int BlockSize = 500;
inline constexpr int LastBlock = 26;
inline constexpr double MetresPerSample = 0.15;   // at a velocity factor of 1
inline constexpr double LengthLimit = 1600.0;     // metres
inline constexpr double FeetPerMetre = 3.281916639;
inline constexpr std::uint8_t Averages = 128;

// The level of a sample once its device byte was turned into the host's form ((byte + 128)
// mod 256): read as a signed value s, it is | |s| - 127 |, so the quiet line (s = 127 or -128)
// is 0 or 1.
int level(std::uint8_t sample);
// The level threshold at a gain: trunc(g / 6 + 10 + 0.5).
int threshold(int gainDb);
// The probe pulse width and the gains (first to last in 6 dB steps) for a block.
int pulseWidthFor(int block);
std::vector<int> gainsFor(int block);
// The section text "Анализ участка 50.00-100.00 м" for a block, in the unit (1 feet, anything
// else metres); empty beyond 1600 metres.
QString sectionText(int block, double kuk, int unit);
// The length read-out "%4.*f %s" (2 decimals) of a distance in metres; "-.-- м" without one.
QString lengthText(std::optional<double> metres, int unit);
// The read-out after a failed exchange: message 28 "Ошибка" and "!".
QString failureText();
} // namespace lengthscan

class CableLengthScan
{
public:
    CableLengthScan();

    // Starts a new scan at block 0.
    void restart();
    // One tick: the block `ScanBlock` at every gain of its step until an echo is accepted.
    // `lengthUnits` is the program's length unit, which every parameter command overwrites
    // with the device's; `beforeExchange` runs after the section is known and before the first
    // command (the window repaints there).
    LengthTickOutcome tick(double kuk, int impedance, const LengthScanLink &link, int &lengthUnits,
                           const std::function<void(const LengthTickOutcome &)> &beforeExchange = {});

    int ScanBlock() const { return scanBlock_; }
    int PulseStart() const { return pulseStart_; }
    int EchoStart() const { return echoStart_; }
    int ShownDelay() const { return shownDelay_; }
    float PulseLevel() const { return pulseLevel_; }
    float EchoLevel() const { return echoLevel_; }

private:
    int sampleLevel(int index) const { return lengthscan::level(traceBuffer_[std::size_t(index)]); }
    void findPulse(int end, int gain, bool firstGain);
    void findEcho(int block, int end, int gain);
    LengthTickOutcome completeScan(double kuk, int lastGain, int unit);

    int scanBlock_ = 0;
    int pulseStart_ = -1;
    int echoStart_ = -1;
    int shownDelay_ = 0;
    int tickCount_ = 0;
    int searchStart_ = 0;   // where block 0's echo search begins
    float pulseLevel_ = 0.0f;
    float echoLevel_ = 0.0f;
    // Trace samples read during a scan in the host's form; block b lies at b x 500.
    // One sample beyond the last block, since the pulse search reads up to its end inclusive.
    std::vector<std::uint8_t> traceBuffer_;
};
