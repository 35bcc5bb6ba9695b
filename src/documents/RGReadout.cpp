/*
 * Builds the marker and mouse read-out texts from a decoded parameter block. Distances come from
 * SampleDistance minus the pre-pulse extension, so they are measured from the pulse edge. Levels
 * come from levelOf against the baseline. Losses are the peak-to-level ratio in decibels, using
 * the unit text from readoutUnitText and the decibel label from message 7.
 */
#include "documents/RGReadout.h"

#include "localisation/Localize.h"

#include <cmath>

namespace {
QString decibels() { return GetMsg(QStringLiteral("дБ"), 7); }
// Returns a pointer into holder, so holder must outlive the asprintf call; each text in one format
// gets its own QByteArray so the second conversion cannot overwrite the first.
const char *utf8(const QString &text, QByteArray &holder)
{
    holder = text.toUtf8();
    return holder.constData();
}
} // namespace

double SampleDistance(const TRGParams &params, double position)
{
    // Linear over Count - 1 intervals: Count 1001, Length 1000, position 250 gives 250. A
    // one-sample block has span 0 and gives 0 rather than dividing by zero.
    const double span = double(params.Count - 1);
    return span != 0.0 ? params.Length * position / span : 0.0;
}

QString markerFieldText(double distanceFromEdge) { return QString::asprintf("%-6.2f", distanceFromEdge); }

QString markerDistanceText(const TRGParams &params, const QString &unitText)
{
    QByteArray a, b;
    return QString::asprintf("%s - %6.2f %s",
                             utf8(GetMsg(QStringLiteral("Расстояние между маркерами"), 33), a),
                             std::abs(params.Marker2Dist - params.Marker1Dist), utf8(unitText, b));
}

SampleLevel levelOf(std::uint8_t sample, double baseline)
{
    // Truncates toward zero: sample 100 against baseline 120.5 gives -20.5, then -20, so amplitude
    // 20 and sign -1; a sample equal to the baseline gives amplitude 0 with sign +1.
    const int level = int(std::trunc(sample - baseline));
    return {std::abs(level), level < 0 ? -1 : 1};
}

QString dragReadout(const TRGParams &params, double prePulse, int marker, std::uint8_t sample, double position)
{
    const double peak = params.Peak;
    // Written as a negated comparison so a NaN peak also yields the empty text.
    if (!(peak > 0.0))
        return QString();
    const SampleLevel level = levelOf(sample, params.Baseline);
    const double distance = SampleDistance(params, position) - prePulse;
    QByteArray db, unit;
    const char *unitText = utf8(readoutUnitText(params.Units), unit);
    if (level.amplitude == 128)
        return QString::asprintf("Loss=0, M%i=%6.2f %s", marker + 1, distance, unitText);
    // Amplitude 0 would make log10 infinite, so the peak alone is used; otherwise peak 64 and
    // amplitude 8 above the baseline give 20·log10(64) − 20·log10(8) ≈ 18.1.
    const double loss = level.amplitude == 0
                            ? std::abs(20.0 * std::log10(peak))
                            : level.sign * (20.0 * std::log10(peak) - 20.0 * std::log10(double(level.amplitude)));
    return QString::asprintf("Loss=%2.1f %s, M%i=%6.2f %s", loss, utf8(decibels(), db), marker + 1, distance, unitText);
}

QString hoverReadout(const TRGParams &params, double prePulse, bool nearMarker, std::uint8_t sample, double sampleIndex)
{
    const double distance = SampleDistance(params, sampleIndex) - prePulse;
    QByteArray db, unit;
    const char *unitText = utf8(readoutUnitText(params.Units), unit);
    if (nearMarker && params.Peak > 0.0) {
        const SampleLevel level = levelOf(sample, params.Baseline);
        if (level.amplitude == 128)
            return QString::asprintf("0 , X=%6.2f %s", distance, unitText);
        const double peakDb = 20.0 * std::log10(params.Peak);
        // Unlike the drag read-out, the receiver gain is added back and the result is always shown
        // positive.
        const double loss = level.amplitude == 0
                                ? std::abs(peakDb)
                                : std::abs(peakDb - 20.0 * std::log10(double(level.amplitude)) + params.GainDb);
        return QString::asprintf("%2.1f %s, X=%6.2f %s", loss, utf8(decibels(), db), distance, unitText);
    }
    return QString::asprintf("%6.2f %s", distance, unitText);
}
