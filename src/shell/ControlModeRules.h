#pragma once
// What the control-mode panels compute without a window: the offset step of one click, the
// range and pulse list texts, the read-outs of the gain, averaging and offset fields, and the
// texts the three lists show for a stored reflectogram.
#include <QString>
#include <QStringList>

struct TRGParams;
struct TRGHeader;

namespace controlmode {
inline constexpr int OffsetLimit = 2048;     // the offset code stays within -2048 .. 2048
inline constexpr int RangeCount = 8;         // range exponents 0..7
inline constexpr int GainStepDb = 3;         // one step of the gain up-down
inline constexpr int GainCodeHighest = 20;   // 60 dB
inline constexpr int AveragingExponentHighest = 7;

// One offset click (direction +1 up, -1 down, 0 none) at a gain in dB. The step is
// k x 20.48 / d with k = 25, d = 10^(g x 0.05) up to 12 dB and k = 10, d = 10^((g - 12) x 0.05)
// above; a step that would truncate to 0 is 1, so the offset can always move. The new code is
// cut toward zero and held within -2048 .. 2048.
int offsetAfterClick(int offset, int direction, int gainDb);
// The offset code as a percentage of full scale.
double offsetPercent(int offset);

// The range list for a length unit (1 feet, anything else metres): 12.5 x 2^i metres or
// 37.5 x 2^i feet, "%5.1f %s" for the first and "%5.0f %s" for the others.
QStringList rangeListTexts(int unit);
// The pulse list: "%i %s" of each width of the pulse table and message 6 "нс".
QStringList pulseListTexts();

// The read-outs: gain "%i дБ", averaging "%2i", offset "%5.2f%%".
QString gainText(int gainDb);
QString averagingText(int averages);
QString offsetText(double offsetPct);
// The velocity factor field: "%4.3f" of the factor as the display mode shows it.
QString kukFieldText(double kuk, int kukUnit);

// A stored reflectogram's own values, each its list's only item.
QString storedCableText(const TRGHeader &header);
QString storedRangeText(const TRGParams &params);
QString storedPulseText(const TRGParams &params);
// The impedance item a stored reflectogram selects: 0 for 50 ohm, 1 for another value, -1 for
// an old-form header, which names no impedance.
int storedImpedanceItem(const TRGHeader &header);
// The impedance list's two items.
QStringList impedanceListTexts();
} // namespace controlmode
