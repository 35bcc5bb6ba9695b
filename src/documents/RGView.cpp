/*
 * Works out the graph's visible window as plain arithmetic. The zoom, scroll and area functions
 * turn the current ViewWindow and the sample count into a new window, and zoomView also returns
 * the scroll bar state. SampleMapping converts between sample positions and pixel columns.
 * traceFor and layoutGrid use it to turn that window into the segments, points and grid lines that
 * are painted. Doubles that become pixels in pixelOf and layoutGrid pass through clampedPixel, so
 * NaN and huge values still give defined integers.
 */
#include "documents/RGView.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {
// Pixel coordinates are held within this range before they become integers: far enough
// outside any picture to be clipped, near enough that a painter's arithmetic cannot overflow.
constexpr double PixelLimit = 1 << 20;

int clampedPixel(double x)
{
    // NaN passes through std::clamp unchanged and converting it to int is undefined, so it is
    // mapped to 0 first.
    if (std::isnan(x))
        return 0;
    return int(std::trunc(std::clamp(x, -PixelLimit, PixelLimit)));
}

std::int32_t clampedIndex(double value, std::int32_t low, std::int32_t high)
{
    if (std::isnan(value))
        return low;
    return std::int32_t(std::trunc(std::clamp(value, double(low), double(high))));
}
} // namespace

std::optional<ZoomResult> zoomView(ViewWindow view, int count, int step)
{
    // Step 1 halves the width, -1 doubles it and 0 keeps it: window 100..300 with step 1 gives
    // width 100, window 150..250, small change 20 and scroll position 150.
    const double factor = std::ldexp(1.0, step);
    const std::int32_t centre = (view.first + view.last) / 2;
    const double scaled = std::trunc(view.span() / factor);
    // A window wider than the trace is cut to the trace below anyway.
    const std::int32_t width = std::int32_t(std::min(scaled, 4.0 * std::max(count, 1)));
    if (width <= 3)
        return std::nullopt;
    ViewWindow v{centre - width / 2, centre + width / 2};
    // Ends that fall outside the trace are cut rather than shifted, so a zoom near either end
    // gives a narrower window.
    if (v.first < 1)
        v.first = 0;
    if (v.last > count)
        v.last = count;
    // Repairs a collapsed window: first back to sample 0, then, if still empty, last out to count.
    if (v.first >= v.last)
        v.first = 0;
    if (v.last <= v.first)
        v.last = count;
    ZoomResult result;
    result.view = v;
    result.scroll.smallChange = std::max(width / 5, 1);
    result.scroll.largeChange = result.scroll.smallChange;
    // The scroll range and position are in samples, so scrollView can take the position directly
    // as the new first sample.
    result.scroll.maximum = count - v.span();
    result.scroll.position = centre - v.span() / 2;
    return result;
}

std::optional<ViewWindow> scrollView(ViewWindow view, int count, int maximum, int position)
{
    if (maximum < 1 || position < 0)
        return std::nullopt;
    const std::int32_t width = view.span();
    ViewWindow v;
    // The position is held so the window ends at count at most: count 1000, width 100, position
    // 950 gives 900..1000.
    v.first = std::min(position, count - width);
    v.last = v.first + width;
    return v;
}

// One wheel notch is 120; integer division drops partial notches, so delta 60 gives no zoom and
// 240 gives two steps.
int wheelZoomStep(int delta) { return delta / 120; }
// Multiplying before dividing keeps partial notches: small change 20 and delta 60 scroll 10
// samples.
int wheelScrollDelta(int smallChange, int delta) { return smallChange * delta / 120; }

std::optional<ViewWindow> areaAroundMarkers(double marker1, double marker2, int count)
{
    const double distance = std::abs(marker2 - marker1);
    // Negated so NaN marker positions also give nothing.
    if (!(distance > 10.0))
        return std::nullopt;
    // Markers at 100 and 300 are 200 apart, so the window is 80..320 before it is held within
    // 0..count-1.
    const double low = std::min(marker1, marker2) - 0.1 * distance;
    const double high = std::max(marker1, marker2) + 0.1 * distance;
    return ViewWindow{clampedIndex(low, 0, std::max(count - 1, 0)), clampedIndex(high, 0, std::max(count - 1, 0))};
}

std::optional<ViewWindow> areaFromSelection(int a, int e, int count)
{
    // An end past count is pulled to the last sample; an end equal to count is kept, as in
    // zoomView.
    if (e > count)
        e = count - 1;
    if (a < 1)
        a = 0;
    if (e < a)
        std::swap(a, e);
    // Checked after the swap, so a=15, e=5 and a=5, e=15 are both 10 apart and give nothing.
    if (e - a <= 10)
        return std::nullopt;
    return ViewWindow{a, e};
}

std::int32_t SampleMapping::sampleAt(int x) const
{
    if (width_ <= 0)
        return view_.first;
    // The product is taken in 64 bits so a wide trace times a wide picture cannot overflow; view
    // 0..1000 at width 500 maps x 250 to sample 500.
    return std::int32_t(qint64(view_.span()) * x / width_ + view_.first);
}

double SampleMapping::positionAt(double x) const
{
    if (width_ <= 0)
        return view_.first;
    return x * view_.span() / width_ + view_.first;
}

int SampleMapping::pixelOf(double position) const
{
    // A zero-width window would divide by zero, so every position maps to column 0.
    if (view_.span() == 0)
        return 0;
    return clampedPixel((position - view_.first) * width_ / view_.span());
}

TracePath traceFor(const std::uint8_t *samples, int count, ViewWindow view, int width, int plotHeight)
{
    TracePath path;
    if (count <= 0 || width <= 0 || view.span() <= 0)
        return path;
    const SampleMapping mapping(view, width);
    auto at = [&](std::int32_t i) { return samples[std::clamp(i, 0, count - 1)]; };
    // With more samples than columns, each column gets one min–max segment. Column x spans
    // sampleAt(x) to sampleAt(x+1) inclusive; for view 0..1000 at width 500, column 0 covers
    // samples 0..2 and column 1 covers 2..4.
    if (view.span() > width) {
        path.columns.reserve(size_t(width));
        for (int x = 0; x < width; ++x) {
            const std::int32_t from = std::clamp(mapping.sampleAt(x), 0, count - 1);
            const std::int32_t to = std::clamp(mapping.sampleAt(x + 1), 0, count - 1);
            std::uint8_t low = at(from);
            std::uint8_t high = low;
            for (std::int32_t i = from + 1; i <= to; ++i) {
                low = std::min(low, samples[i]);
                high = std::max(high, samples[i]);
            }
            // traceY puts larger values higher, so the segment runs from the highest sample at the
            // top to the lowest at the bottom.
            path.columns.emplace_back(x, traceY(plotHeight, high), x, traceY(plotHeight, low));
        }
    } else {
        // Otherwise one point per sample in the window, held to the stored samples, placed by
        // pixelOf like the markers.
        const std::int32_t from = std::max(view.first, 0);
        const std::int32_t to = std::min(view.last, count - 1);
        for (std::int32_t i = from; i <= to; ++i)
            path.points.append(QPoint(mapping.pixelOf(i), traceY(plotHeight, samples[i])));
    }
    return path;
}

int gridLabelBudget(int width, int labelWidth)
{
    // Half the labels that fit side by side: width 800 and labels 40 wide give 20, then 10. A
    // label width of 0 counts as 1.
    return int(std::trunc(std::trunc(double(width) / std::max(labelWidth, 1)) * 0.5));
}

GridStep chooseGridStep(double visibleLength, int budget, GridBudgetRule rule)
{
    // Steps run from coarse to fine, so the first that meets the budget is the coarsest with
    // enough intervals. For length 1000 and budget 10, Reach stops at 100 (exactly 10 intervals);
    // Exceed needs more than 10 and stops at 50. Only 20000 and 10000 are labelled in thousands.
    static constexpr std::array<GridStep, 17> candidates = {{
        {20000, 0, true}, {10000, 0, true}, {5000, 0, false}, {2500, 0, false}, {1000, 0, false},
        {500, 0, false}, {250, 0, false}, {100, 0, false}, {50, 0, false}, {25, 0, false},
        {10, 0, false}, {5, 0, false}, {2.5, 1, false}, {1, 0, false}, {0.5, 1, false},
        {0.25, 2, false}, {0.1, 1, false},
    }};
    for (const GridStep &candidate : candidates) {
        const double intervals = visibleLength / candidate.step;
        if (rule == GridBudgetRule::Reach ? intervals >= budget : intervals > budget)
            return candidate;
    }
    return candidates.back();
}

std::vector<std::optional<int>> placeAxisLabels(const std::vector<AxisLabelSpan> &labels, int pictureWidth, int inset)
{
    constexpr int Gap = 2;   // between two labels that are both shown
    const size_t n = labels.size();
    std::vector<std::optional<int>> lefts(n);
    std::vector<int> moved(n, 0);   // -1 moved left, +1 moved right
    // The inset can take at most half the picture, so the two margins never cross.
    const int first = std::clamp(inset, 0, pictureWidth / 2);
    for (size_t i = 0; i < n; ++i) {
        const AxisLabelSpan &l = labels[i];
        if (l.x < 0 || l.x >= pictureWidth)
            continue;
        const int centred = l.x - l.width / 2;
        // If the label is wider than the room between the margins, the upper bound falls back to
        // the left margin.
        const int left = std::clamp(centred, first, std::max(pictureWidth - first - l.width, first));
        lefts[i] = left;
        moved[i] = left < centred ? -1 : left > centred ? 1 : 0;
    }
    // Second pass: a label pushed right drops the following labels it now overlaps (with the gap);
    // a label pushed left drops the preceding ones. Each scan stops at the first label that is
    // clear or already dropped.
    for (size_t i = 0; i < n; ++i) {
        if (!lefts[i] || moved[i] == 0)
            continue;
        const int left = *lefts[i];
        const int right = left + labels[i].width;
        if (moved[i] > 0) {
            for (size_t j = i + 1; j < n && lefts[j] && *lefts[j] < right + Gap; ++j)
                lefts[j].reset();
        } else {
            for (size_t j = i; j-- > 0 && lefts[j] && *lefts[j] + labels[j].width + Gap > left;)
                lefts[j].reset();
        }
    }
    return lefts;
}

QString gridLabel(double value, int decimals, bool keepBlank)
{
    // "%-4.*f" pads to at least four characters with blanks on the right: 5 with 0 decimals gives
    // "5   ", cut to "5" ("5 " with keepBlank); values of four or more characters have no blank.
    QString label = QString::asprintf("%-4.*f", decimals, value);
    const qsizetype blank = label.indexOf(u' ');
    if (blank >= 0)
        label.truncate(keepBlank ? blank + 1 : blank);
    return label;
}

GridLayout layoutGrid(double length, double prePulse, int count, ViewWindow view, int width, int labelWidth)
{
    GridLayout grid;
    if (count < 2 || width <= 0)
        return grid;
    // The visible length feeds only the step choice; line positions below are computed over count
    // - 1 intervals.
    const double visible = length * view.span() / count;
    grid.step = chooseGridStep(visible, gridLabelBudget(width, labelWidth));
    const double g = grid.step.step;
    const double divisor = grid.step.thousands ? 1000.0 : 1.0;
    // The number of lines beyond the first, rounded up so the window's right end is covered.
    const double intervals = std::ceil(length * view.span() / ((count - 1) * g));
    const double a = view.first * length / (count - 1);
    const double e = view.last * length / (count - 1);
    const double q = std::floor((a - prePulse) / g) * g;
    // Negated so NaN ends also stop here; equal ends would divide by zero below.
    if (!(e != a) || !std::isfinite(intervals) || !std::isfinite(q))
        return grid;
    // Caps the number of lines at the picture's width, whatever the header's length gives.
    const int lastLine = int(std::clamp(intervals, 0.0, double(width)));
    grid.lines.reserve(size_t(lastLine) + 1);
    for (int j = 0; j <= lastLine; ++j) {
        GridLine line;
        line.x = clampedPixel(((q - a + prePulse) + j * g) * (width - 2) / (e - a));
        line.label = gridLabel((j * g + q) / divisor, grid.step.decimals);
        grid.lines.push_back(line);
    }
    return grid;
}
