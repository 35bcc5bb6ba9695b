#pragma once
// The arithmetic of a comparison graph view, which counts in distance units rather than
// samples: the visible window with zoom, scroll, wheel and area selection, the distance grid,
// the mapping between distances and pixels, and the read-out texts of the markers.
#include "documents/RGView.h"

#include <QString>
#include <optional>

// The visible window in distance units. ViewEnd 0 or less: not zoomed, the window ends at the
// longest trace's length. `scroll` is the scroll bar's position (0..99) that goes with it.
struct RFGWindow {
    double ViewStart = 0.0;
    double ViewEnd = -1.0;
    int scroll = 0;

    bool zoomed() const { return ViewEnd > 0.0; }
    // E: the distance at the right edge.
    double end(double maxLength) const { return zoomed() ? ViewEnd : maxLength; }
    bool operator==(const RFGWindow &) const = default;
};

inline constexpr int RFGScrollMax = 99;
// The narrowest window a zoom makes, in distance units.
inline constexpr double RFGNarrowestZoom = 1.0;
// The narrowest area selection that zooms, in distance units.
inline constexpr double RFGNarrowestArea = 2.5;

// Zoom by 2^step about the window's centre; nothing when the window would be narrower than one
// distance unit. Zooming back to the whole length returns to not zoomed.
std::optional<RFGWindow> zoomWindow(RFGWindow window, double maxLength, int step);
// The window that the scroll bar's position shows, of the same width.
RFGWindow scrollWindow(RFGWindow window, double maxLength, int position);
// Wheel steps: with exactly Shift held a zoom of delta / 120, else a scroll of delta / 120.
int rfgWheelSteps(int delta);
// The window after an area selection between two columns of a picture `width` wide; nothing
// when the selection is empty or narrower than 2.5 distance units.
std::optional<RFGWindow> selectAreaWindow(RFGWindow window, double maxLength, int anchor, int x, int width);
// "Показать область": both markers with a tenth of their distance on each side; nothing when
// they are one distance unit apart or closer.
std::optional<RFGWindow> windowAroundMarkers(double marker1, double marker2, double maxLength);

// Distance <-> pixel of a view `width` wide.
// The distance under the mouse at column x: x x (E - ViewStart) / (width - 1) + ViewStart.
double mouseDistance(const RFGWindow &window, double maxLength, int x, int width);
// The distance where a marker is dropped at column x: x x (E - ViewStart) / width + ViewStart.
double dropDistance(const RFGWindow &window, double maxLength, int x, int width);
// A marker's column: trunc((d - ViewStart) x width / (E - ViewStart)); -100 when the marker
// lies outside the window.
inline constexpr int MarkerOutside = -100;
int markerColumn(const RFGWindow &window, double maxLength, double distance, int width);

// The label budget: min(15, trunc(0.5 x (width div labelWidth))).
int comparisonLabelBudget(int width, int labelWidth);
// The grid of a visible range: the step (exceeding the budget) and the number of intervals,
// at least 5.
struct RFGGrid {
    GridStep step;
    int intervals = 5;
    double divisor() const { return step.thousands ? 1000.0 : 1.0; }
};
RFGGrid comparisonGrid(double visibleRange, int budget);

// Unit texts: the grid's ("км"/"кфт" for steps in thousands, else "м"/"фт"; metres for any unit
// but feet) and the read-outs' ("м"/"фт", empty for a unit that is neither).
QString comparisonGridUnitText(int units, bool thousands);

// The marker field text of a distance from the origin: "%-4.*f" with 2 decimals.
QString comparisonMarkerText(double distanceFromOrigin);
// "Расстояние между маркерами %-4.*f %s".
QString comparisonDistanceText(double distance, const QString &unitText);

// The read-outs. `level` is the display value of the front trace under the mouse (0 where it
// has no sample), `gainDb` the front trace's gain.
// While a marker is dragged over the traces: the loss against the trace peak. A peak of 0
// counts as 1, and so does a level of 0.
QString lossReadout(double peak, double gainDb, int level, int marker, double distanceFromOrigin);
// While a marker is dragged over the difference trace: the level in dB.
QString levelReadout(double gainDb, int level, int marker, double distanceFromOrigin);
// Hovering near a marker: the marker's level against the peak in dB.
QString markerHoverReadout(int markerLevel, double gainDb, double peak, int marker, double distanceFromOrigin,
                           const QString &unitText);
// Hovering elsewhere: the distance alone.
QString distanceHoverReadout(double distanceFromOrigin, const QString &unitText);
