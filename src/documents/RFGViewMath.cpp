/*
 * Pure helpers behind the comparison view. They turn zoom steps, scroll positions, dragged areas
 * and marker pairs into visible windows of the distance axis, map columns to distances and back,
 * size the grid, and format the marker, distance and level read-outs. Divisions go through ratio,
 * so an empty trace or a one-pixel view yields 0 instead of infinity or NaN. Values that become
 * ints pass through guardedTrunc with explicit bounds.
 */
#include "documents/RFGViewMath.h"

#include "documents/RFGCompare.h"
#include "documents/RGParams.h"
#include "localisation/Localize.h"

#include <algorithm>
#include <cmath>

namespace {
// Far outside any picture, near enough that a painter's arithmetic cannot overflow.
constexpr double PixelLimit = 1 << 20;

int pixel(double x) { return int(guardedTrunc(x, -PixelLimit, PixelLimit)); }

int scrollPosition(double value) { return int(guardedTrunc(value, 0.0, RFGScrollMax)); }

// A quotient whose divisor may be 0 (an empty trace, a one-pixel view): 0 then.
double ratio(double numerator, double denominator)
{
    const double q = numerator / denominator;
    // Both x/0 (infinite) and 0/0 (NaN) fail isfinite and collapse to 0.
    return std::isfinite(q) ? q : 0.0;
}

QString decibels() { return GetMsg(QStringLiteral("дБ"), 7); }

// 20 x lg|v|.
double decibelsOf(double v) { return 20.0 * std::log10(std::abs(v)); }
} // namespace

std::optional<RFGWindow> zoomWindow(RFGWindow window, double maxLength, int step)
{
    // Step is clamped to ±60 so that 2^step stays finite. With step 1 and window 0..1000, the
    // centre is 500 and the width 500, giving 250..750.
    const double f = std::ldexp(1.0, std::clamp(step, -60, 60));
    const double e = window.end(maxLength);
    const double centre = (e + window.ViewStart) / 2.0;
    const double width = (e - window.ViewStart) / f;
    // Written as a negation so that a NaN width is rejected as well.
    if (!(width >= RFGNarrowestZoom))
        return std::nullopt;
    RFGWindow w;
    w.ViewStart = std::max(centre - width / 2.0, 0.0);
    w.ViewEnd = std::min(centre + width / 2.0, maxLength);
    // A centre past maxLength can push the start beyond the end; the start then falls back to 0. A
    // window covering the whole length is stored with ViewEnd -1.
    if (w.ViewStart > w.ViewEnd)
        w.ViewStart = 0.0;
    if (w.ViewStart <= 0.0 && w.ViewEnd == maxLength)
        w.ViewEnd = -1.0;
    // The scroll is the centre's share of maxLength: centre 500 with maxLength 2000 gives
    // RFGScrollMax/4.
    w.scroll = scrollPosition(ratio(centre * RFGScrollMax, maxLength));
    return w;
}

RFGWindow scrollWindow(RFGWindow window, double maxLength, int position)
{
    const double width = window.end(maxLength) - window.ViewStart;
    RFGWindow w;
    w.scroll = std::clamp(position, 0, RFGScrollMax);
    // The width is kept, and the start sits at the position's share of the free length. With
    // maxLength 1000, width 200 and a half-way position, the window is 400..600.
    w.ViewStart = (maxLength - width) * w.scroll / RFGScrollMax;
    w.ViewEnd = w.ViewStart + width;
    if (w.ViewStart > w.ViewEnd)
        w.ViewEnd = -1.0;
    w.ViewStart = std::max(w.ViewStart, 0.0);
    w.ViewEnd = std::min(w.ViewEnd, maxLength);
    return w;
}

int rfgWheelSteps(int delta) { return delta / 120; }

std::optional<RFGWindow> selectAreaWindow(RFGWindow window, double maxLength, int anchor, int x, int width)
{
    // The drag may run either way. A drag with no width, or a view with no columns, selects
    // nothing.
    const int lo = std::min(anchor, x);
    const int hi = std::max(anchor, x);
    if (hi == lo || width <= 0)
        return std::nullopt;
    const double span = window.end(maxLength) - window.ViewStart;
    // Columns are scaled by width, as in dropDistance. With a span of 1000 over 500 columns,
    // column 100 lies 200 past ViewStart.
    double a = double(lo) * span / width + window.ViewStart;
    double b = double(hi) * span / width + window.ViewStart;
    if (!(b - a >= RFGNarrowestArea))
        return std::nullopt;
    RFGWindow w;
    w.ViewStart = std::max(a, 0.0);
    w.ViewEnd = b > maxLength ? -1.0 : b;
    w.scroll = scrollPosition(std::floor(ratio(w.ViewStart * 100.0, maxLength - (w.ViewEnd - w.ViewStart))));
    return w;
}

std::optional<RFGWindow> windowAroundMarkers(double marker1, double marker2, double maxLength)
{
    // Markers less than 1 unit apart give no window; otherwise a tenth of their gap pads each
    // side. Markers 100 and 300 give 80..320.
    const double d = std::abs(marker2 - marker1);
    if (!(d > 1.0))
        return std::nullopt;
    RFGWindow w;
    w.ViewStart = std::max(std::min(marker1, marker2) - 0.1 * d, 0.0);
    w.ViewEnd = std::max(marker1, marker2) + 0.1 * d;
    if (w.ViewEnd >= maxLength)
        w.ViewEnd = -1.0;
    // The scroll follows the markers' midpoint as a share of maxLength.
    w.scroll = scrollPosition(ratio((marker1 + marker2) * RFGScrollMax, maxLength * 2.0));
    return w;
}

double mouseDistance(const RFGWindow &window, double maxLength, int x, int width)
{
    // Dividing by width-1 puts the last column exactly on the window's end.
    return ratio(x * (window.end(maxLength) - window.ViewStart), width - 1) + window.ViewStart;
}

double dropDistance(const RFGWindow &window, double maxLength, int x, int width)
{
    // Dividing by width matches markerColumn, so a dropped marker is drawn back in the column it
    // was dropped at. With 101 columns over a span of 100, column 100 gives about 99.01 here but
    // 100 in mouseDistance.
    return ratio(x * (window.end(maxLength) - window.ViewStart), width) + window.ViewStart;
}

int markerColumn(const RFGWindow &window, double maxLength, double distance, int width)
{
    const double e = window.end(maxLength);
    if (!(window.ViewStart <= distance && distance <= e))
        return MarkerOutside;
    return pixel(ratio((distance - window.ViewStart) * width, e - window.ViewStart));
}

int comparisonLabelBudget(int width, int labelWidth)
{
    const int perLabel = std::max(labelWidth, 1);
    // Budget is half the labels that fit, at most 15: width 800 with labels 40 wide gives 10.
    return std::min(15, int(0.5 * (width / perLabel)));
}

RFGGrid comparisonGrid(double visibleRange, int budget)
{
    RFGGrid grid;
    grid.step = chooseGridStep(visibleRange, budget, GridBudgetRule::Exceed);
    // At least 5 intervals, even when the step covers the range fewer times.
    grid.intervals = std::max(int(guardedTrunc(visibleRange / grid.step.step, 0.0, PixelLimit)), 5);
    return grid;
}

QString comparisonGridUnitText(int units, bool thousands)
{
    if (thousands)
        return units == 1 ? GetMsg(QStringLiteral("кфт"), 86) : GetMsg(QStringLiteral("км"), 23);
    return units == 1 ? GetMsg(QStringLiteral("фт"), 85) : GetMsg(QStringLiteral("м"), 5);
}

QString comparisonMarkerText(double distanceFromOrigin) { return QString::asprintf("%-4.*f", 2, distanceFromOrigin); }

QString comparisonDistanceText(double distance, const QString &unitText)
{
    return QStringLiteral("Расстояние между маркерами ") + QString::asprintf("%-4.*f ", 2, distance) + unitText;
}

QString lossReadout(double peak, double gainDb, int level, int marker, double distanceFromOrigin)
{
    const double sign = level < 0 ? -1.0 : 1.0;
    // A zero level is read as 1 to keep the logarithm finite; the sign comes from the level. With
    // peak 1000, gain 0 and level 100, loss is 60 − 40 = 20.
    const double shown = level == 0 ? 1.0 : level;
    // A trace without a peak above its baseline would read an infinite loss.
    const double top = peak == 0.0 ? 1.0 : peak;
    const double loss = sign * (std::abs(decibelsOf(top) + gainDb) - std::abs(decibelsOf(shown) + gainDb));
    return QString::asprintf("Loss=%2.1f ", loss) + decibels()
           + QString::asprintf(" M%i=%2.*f", marker + 1, 2, distanceFromOrigin);
}

QString levelReadout(double gainDb, int level, int marker, double distanceFromOrigin)
{
    const double sign = level < 0 ? -1.0 : 1.0;
    const double shown = level == 0 ? 1.0 : level;
    const double value = sign * std::abs(decibelsOf(shown) + gainDb);
    return QString::asprintf("dA=%2.1f ", value) + decibels()
           + QString::asprintf(" M%i=%2.*f", marker + 1, 2, distanceFromOrigin);
}

QString markerHoverReadout(int markerLevel, double gainDb, double peak, int marker, double distanceFromOrigin,
                           const QString &unitText)
{
    // The level is divided by the linear gain and by the peak. Levels beyond ±120 read 0, and a
    // zero ratio reads as gain+42 (42.0 at gain 0).
    double r = peak > 0.0 ? std::abs(markerLevel / std::pow(10.0, gainDb / 20.0) / peak) : 0.0;
    if (std::abs(markerLevel) > 120)
        r = 1.0;
    if (r == 0.0)
        r = std::pow(10.0, (gainDb + 42.0) / 20.0);
    return QString::asprintf("%2.1f ", std::abs(20.0 * std::log10(r))) + decibels()
           + QString::asprintf(" M%i=%2.*f ", marker + 1, 2, distanceFromOrigin) + unitText;
}

QString distanceHoverReadout(double distanceFromOrigin, const QString &unitText)
{
    return QString::asprintf("%2.*f ", 2, distanceFromOrigin) + unitText;
}
