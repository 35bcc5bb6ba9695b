/*
 * Computes the control-mode panels' values and texts without any widget: the offset code after one
 * click, the range, pulse and impedance lists, the gain, averaging, offset and velocity-factor
 * read-outs, and the single-item texts that show a stored reflectogram's cable, range and pulse.
 * No function here keeps state between calls, so the panels may call them in any order.
 */
#include "shell/ControlModeRules.h"

#include "device/CableChoice.h"
#include "device/LinkRQ624Commands.h"
#include "device/PulseTable.h"
#include "documents/RGHeader.h"
#include "documents/RGParams.h"
#include "localisation/Localize.h"
#include "platform/Numbers.h"

#include <algorithm>
#include <cmath>

namespace controlmode {

// Worked example: at 6 dB, d = 10^0.3 ≈ 1.995 and the step is 25 x 20.48 / 1.995 ≈ 256.6, so a
// click up from 0 gives 256. At 60 dB, d = 10^2.4 ≈ 251.2 and the step is about 0.815.
int offsetAfterClick(int offset, int direction, int gainDb)
{
    const bool low = gainDb <= 12;
    const double k = low ? 25.0 : 10.0;
    const double d = std::pow(10.0, (low ? gainDb : gainDb - 12) * 0.05);
    double step = k * 20.48 / d;
    // At high gain the step can fall below 1 (0.815 at 60 dB). Without this floor, the truncation
    // below would leave the offset stuck.
    if (std::trunc(step) == 0.0)
        step = 1.0;
    // The fractional step is kept until after the addition, and only the sum is truncated toward
    // zero. For example, 100 minus 256.6 gives -156, not -157.
    const double moved = std::trunc(double(offset) + direction * step);
    return int(std::clamp(moved, double(-OffsetLimit), double(OffsetLimit)));
}

double offsetPercent(int offset) { return offset * 100.0 / OffsetLimit; }

QStringList rangeListTexts(int unit)
{
    const double first = unit == 1 ? 37.5 : 12.5;
    const QString unitText = LinkUnitTextOf(unit);
    QStringList texts;
    for (int i = 0; i < RangeCount; ++i) {
        // i = 0 gives 12.5 m shown as "12.5"; i = 3 gives 12.5 x 8 = 100 m shown as "100", through
        // the "%5.0f" format.
        const double length = first * double(1 << i);
        texts << QStringLiteral("%1 %2").arg(formatC(i == 0 ? "%5.1f" : "%5.0f", length), unitText);
    }
    return texts;
}

QStringList pulseListTexts()
{
    QStringList texts;
    for (const int width : PulseTable)
        texts << QStringLiteral("%1 %2").arg(width).arg(GetMsg(QStringLiteral("нс"), 6));
    return texts;
}

QString gainText(int gainDb) { return QStringLiteral("%1 %2").arg(gainDb).arg(GetMsg(QStringLiteral("дБ"), 7)); }

QString averagingText(int averages) { return formatC("%2i", averages); }

QString offsetText(double offsetPct) { return formatC("%5.2f", offsetPct) + QLatin1Char('%'); }

QString kukFieldText(double kuk, int kukUnit) { return cablechoice::shownKukText(kuk, kukUnit, 3); }

QString storedCableText(const TRGHeader &header)
{
    if (!header.isNewForm())
        return GetMsg(QStringLiteral("Неизвестный тип"), 8);
    return header.cableName().leftJustified(16, QLatin1Char(' '));
}

QString storedRangeText(const TRGParams &params)
{
    // RangeMul here is the multiplier itself, not an exponent. For example, RangeMul 4 in feet
    // gives 4 x 37.5 = 150, and only a multiplier of 1 keeps a decimal.
    const double length = params.RangeMul * (params.Units == 1 ? 37.5 : 12.5);
    return QStringLiteral("%1 %2").arg(formatC(params.RangeMul == 1 ? "%6.1f" : "%6.0f", length),
                                       LinkUnitTextOf(params.Units));
}

QString storedPulseText(const TRGParams &params)
{
    return QStringLiteral("%1 %2").arg(formatC("%4.0f", params.PulseNs), GetMsg(QStringLiteral("нс"), 6));
}

int storedImpedanceItem(const TRGHeader &header)
{
    if (!header.isNewForm())
        return -1;
    // Every impedance other than 50, not only 75, selects the second item.
    return header.Impedance == 50 ? 0 : 1;
}

QStringList impedanceListTexts()
{
    const QString ohm = GetMsg(QStringLiteral("Ом"), 3);
    return {QStringLiteral("50 ") + ohm, QStringLiteral("75 ") + ohm};
}

} // namespace controlmode
