#pragma once
// The visible window of a reflectogram graph and what is drawn in it, as plain arithmetic:
// zoom, scroll, wheel and area changes of the window; the one mapping between samples and
// pixel columns that the trace, the markers and the mouse share; the distance grid; and the
// trace reduced to what a picture of W columns can show.
#include <QList>
#include <QLine>
#include <QPoint>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

struct ViewWindow {
    std::int32_t first = 0;
    std::int32_t last = 0;
    std::int32_t span() const { return last - first; }
    bool operator==(const ViewWindow &) const = default;
};

// The scroll bar's state after a zoom.
struct ScrollState {
    int smallChange = 1;
    int largeChange = 1;
    int maximum = 0;
    int position = 0;
    bool operator==(const ScrollState &) const = default;
};

struct ZoomResult {
    ViewWindow view;
    ScrollState scroll;
};

// Scales the window by 2^-step around its centre; step 0 re-centres. Nothing when the new
// width would be 3 samples or less.
std::optional<ZoomResult> zoomView(ViewWindow view, int count, int step);

// The window for a scroll bar position; nothing when the bar is off (maximum < 1) or the
// position negative.
std::optional<ViewWindow> scrollView(ViewWindow view, int count, int maximum, int position);

// Wheel: with Shift a zoom step of delta / 120; without, a scroll of small change x delta / 120.
int wheelZoomStep(int delta);
int wheelScrollDelta(int smallChange, int delta);

// "Показать область": the two markers with a tenth of their distance on each side, when they
// are more than 10 samples apart.
std::optional<ViewWindow> areaAroundMarkers(double marker1, double marker2, int count);

// The window after an area selection from sample a to sample e (either order); nothing when it
// covers 10 samples or fewer.
std::optional<ViewWindow> areaFromSelection(int a, int e, int count);

// The scroll bar is shown only when it has something to scroll.
inline bool scrollBarVisible(int maximum) { return maximum >= 2; }

// Sample positions and pixel columns of a picture W pixels wide showing the window: sample
// first lies at x = 0 and sample last at x = W.
class SampleMapping
{
public:
    SampleMapping(ViewWindow view, int width) : view_(view), width_(width) {}
    // The sample under pixel x (toward zero) and the fractional position.
    std::int32_t sampleAt(int x) const;
    double positionAt(double x) const;
    // The pixel of a (fractional) sample position, held within a range that any painter can
    // take, so that a marker far outside the window still has a defined position.
    int pixelOf(double position) const;

private:
    ViewWindow view_;
    int width_;
};

// y of a sample value in a plot S pixels high (full scale 256).
inline int traceY(int plotHeight, int value) { return int(plotHeight - plotHeight * value / 256.0); }

// The trace for a picture: when the window holds more samples than the picture has columns,
// each column gets one vertical segment from the lowest to the highest of the samples it
// covers (neighbouring columns share their boundary sample, so the segments join up);
// otherwise one polyline point per sample.
struct TracePath {
    std::vector<QLine> columns;
    QList<QPoint> points;
};
TracePath traceFor(const std::uint8_t *samples, int count, ViewWindow view, int width, int plotHeight);

// The distance grid.
struct GridStep {
    double step = 0.1;
    int decimals = 1;
    bool thousands = false;   // labels in thousands, unit "км" / "кфт"
};
// The label budget m for a picture W wide whose widest label ("%5.2f" of the length) is w.
int gridLabelBudget(int width, int labelWidth);
// Whether a step's count of intervals must reach the budget (the document's graph) or exceed
// it (the comparison's graph).
enum class GridBudgetRule { Reach, Exceed };
// The first step of the table (20000 down to 0.1) whose count over the visible length reaches
// (or exceeds) the budget, else 0.1.
GridStep chooseGridStep(double visibleLength, int budget, GridBudgetRule rule = GridBudgetRule::Reach);
// A grid label: "%-4.*f" of the value, cut at its first blank (keeping that blank on request).
QString gridLabel(double value, int decimals, bool keepBlank = false);
// Where the distance labels go: each centred on its grid line (x ascending), except that a
// label stays whole inside the picture's frame (`inset` columns at each side: the frame and a
// gap), so the end labels are never cut or covered. A line outside the picture has no label (no
// value): a piece of it would read as another number. A label that a moved end label would
// run into is left out too.
struct AxisLabelSpan {
    int x = 0;
    int width = 0;
};
std::vector<std::optional<int>> placeAxisLabels(const std::vector<AxisLabelSpan> &labels, int pictureWidth,
                                                int inset = 0);

struct GridLine {
    int x = 0;
    QString label;
};
struct GridLayout {
    GridStep step;
    std::vector<GridLine> lines;
};
// Vertical grid lines and their labels (distances from the pulse edge). At most as many lines
// as the picture has columns are made, whatever the header says.
GridLayout layoutGrid(double length, double prePulse, int count, ViewWindow view, int width, int labelWidth);
