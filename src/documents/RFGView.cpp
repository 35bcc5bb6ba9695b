/*
 * A graph view that renders its RFGTraces into an offscreen image and paints that image. Render
 * runs in a fixed order: grid and labels, optional gain normalisation, traces from back to front,
 * marker lines and boxes, then the frame. The zoom window and the two marker distances are copied
 * to every linked view, so the upper and lower graphs stay in step. Markers are XOR lines on the
 * image, so a drag moves a line by drawing over it twice and needs no new render. The mouse is
 * grabbed while a marker is armed or being dragged, or an area is being selected, and hints go to
 * both the tooltip and the status tip.
 */
#include "documents/RFGView.h"

#include "documents/DocumentHost.h"
#include "documents/RGPainter.h"
#include "documents/RGParams.h"
#include "platform/AppCursors.h"
#include "platform/Colors.h"
#include "platform/Numbers.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QFont>
#include <QFontMetrics>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStatusTipEvent>
#include <QToolTip>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {
constexpr int ScrollBarHeight = 17;
constexpr int MarkerGrabDistance = 10;   // pixels around a marker line that grab it
// Link ignores any view beyond this many.
constexpr int MaxLinkedViews = 10;
// Far outside any picture, near enough that a painter's arithmetic cannot overflow.
constexpr double PixelLimit = 1 << 20;

// Holds coordinates to about ±one million pixels and turns NaN into 0, so the int conversion and
// the painter's arithmetic never overflow.
int pixel(double x) { return int(guardedTrunc(x, -PixelLimit, PixelLimit)); }

QColor colourOf(std::uint32_t value) { return schemeColour(value); }

// 10^((Gmin - G) / 20): brings a trace to the gain of the least amplified one.
double gainToCommon(double minGain, double gain) { return std::pow(10.0, (minGain - gain) / 20.0); }
} // namespace

// The front trace's slot, block, gain factor to the common gain, and arrow scales, gathered once
// for the readouts.
struct TRFGView::FrontTrace {
    int slot = 0;
    const TRGParams *params = nullptr;
    double g = 1.0;
    TraceSlot scale;
};

// Strong focus lets a click or a Tab make this the active view, and mouse tracking makes MouseMove
// run without a button held, for the hover readouts.
TRFGView::TRFGView(QWidget *owner) : QWidget(owner)
{
    setObjectName(QStringLiteral("TRFGView"));
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    // paintEvent covers every pixel, either with the image or with the background, so Qt need not
    // clear first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setToolTipDuration(-1);
    // Identity order: slot c is drawn at position c until a comparison reorders it.
    Traces.Order = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};

    ScrollBar = new QScrollBar(Qt::Horizontal, this);
    ScrollBar->setObjectName(QStringLiteral("ScrollBar"));
    ScrollBar->setRange(0, RFGScrollMax);
    ScrollBar->setSingleStep(1);
    ScrollBar->setFocusPolicy(Qt::NoFocus);
    // Hidden until a zoomed window needs it (see Render).
    ScrollBar->hide();
    // Only the user's actions move the window; positions the program sets are not scrolls.
    connect(ScrollBar, &QAbstractSlider::actionTriggered, this, [this](int action) {
        // SliderNoAction carries no user movement, so it never scrolls.
        if (action != QAbstractSlider::SliderNoAction)
            Scrolled(ScrollBar->sliderPosition());
    });
}

TRFGView::~TRFGView() = default;

// The link is one-way: only this view records the other. Null and self are ignored.
void TRFGView::Link(TRFGView *view)
{
    if (view && view != this && int(linked_.size()) < MaxLinkedViews)
        linked_.emplace_back(view);
}

// QPointer turns null when a linked view is destroyed, so a closed view simply drops out of the
// list.
std::vector<TRFGView *> TRFGView::linkedViews() const
{
    std::vector<TRFGView *> views;
    for (const QPointer<TRFGView> &view : linked_)
        if (view)
            views.push_back(view.data());
    return views;
}

// ---- rendering ------------------------------------------------------------------------------

void TRFGView::Redraw() { Render(nullptr, width(), height()); }

QString TRFGView::unitText() const { return readoutUnitText(Traces.params(0).Units); }

// With no target the view draws for the screen: it places the scroll bar and schedules a repaint.
// With a target the image is copied out (for printing) and the scroll bar is left alone. The image
// is rebuilt at W × H on every call.
void TRFGView::Render(QImage *Target, int Width, int Height)
{
    const int W = std::max(Width, 1);
    const int H = std::max(Height, 1);
    Image = QImage(W, H, QImage::Format_RGB32);
    ImageWidth = W;
    ImageHeight = H;
    // Zooming takes 20 more rows from the bottom for the scroll bar and its gap.
    PlotBottom = H - 2;
    MaxLength = Traces.maxLength();

    if (Window.zoomed()) {
        PlotBottom -= ScrollBarHeight + 3;
        if (!Target) {
            ScrollBar->setGeometry(1, PlotBottom + 3, W - 2, ScrollBarHeight);
            ScrollBar->setValue(Window.scroll);
            ScrollBar->show();
        }
    } else if (!Target) {
        ScrollBar->hide();
    }

    // Scales the font with width: W 322 gives 0.5 and a 9-pixel font; from W 642 up the scale is
    // capped at 1.
    FontScale = std::min((W - 2) / 640.0, 1.0);
    BottomMargin = 18;
    const int M = BottomMargin;
    QFont font(QStringLiteral("Times New Roman"));
    font.setPixelSize(std::max(int(18 * FontScale), 1));
    const QFontMetrics metrics(font);

    Image.fill(colourOf(Background));
    QPainter painter(&Image);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setFont(font);

    const double end = Window.end(MaxLength);
    const int budget = comparisonLabelBudget(W, metrics.horizontalAdvance(QString::asprintf("%5.2f", MaxLength)));
    const RFGGrid grid = comparisonGrid(end - Window.ViewStart, budget);
    // With a single trace, Origin keeps the value it last had.
    if (Traces.count() > 1)
        Origin = originOf(Traces);

    // Vertical grid lines with their labels, counted from the origin.
    const QColor text = colourOf(textColour());
    painter.setBackground(colourOf(Background));
    const double step = grid.step.step;
    // Grid lines fall on multiples of the step counted from Origin. Example: ViewStart 3.3, Origin
    // 0.8, step 1 → start 2. W 642 over a 10-unit window → px 64, x0 = (2 − 3.3 + 0.8) × 64 = −32.
    const double start = std::floor((Window.ViewStart - Origin) / step) * step;
    const double px = (W - 2) * step / (end - Window.ViewStart);
    const int x0 = pixel((start - Window.ViewStart + Origin) * px / step);
    // Caps the count at W + 1, so a tiny step cannot produce more lines than columns.
    const int lines = std::min(grid.intervals + 1, W + 1);
    QStringList labels;
    std::vector<AxisLabelSpan> spans;
    painter.setPen(cosmeticPen(colourOf(GridColour), GridPenStyle));
    painter.setBackgroundMode(Qt::TransparentMode);
    // A window of zero span makes px non-finite, and then no line or label is drawn.
    for (int j = 0; j <= lines && std::isfinite(px); ++j) {
        const int x = pixel(x0 + 1 + j * px);
        painter.drawLine(x, 1, x, PlotBottom - M);
        labels << gridLabel((j * step + start) / grid.divisor(), grid.step.decimals, true);
        spans.push_back({x, metrics.horizontalAdvance(labels.last())});
    }
    painter.setPen(text);
    painter.setBackgroundMode(Qt::OpaqueMode);
    // The frame below runs along columns 1 and W - 1, two pixels wide at most; the end labels
    // keep a column clear of it.
    constexpr int FrameRoom = 4;
    // Labels that do not fit next to their neighbours or the frame come back empty and are
    // skipped.
    const std::vector<std::optional<int>> lefts = placeAxisLabels(spans, W, FrameRoom);
    for (size_t j = 0; j < spans.size(); ++j)
        if (lefts[j])
            painter.drawText(*lefts[j], PlotBottom - M + metrics.ascent(), labels[qsizetype(j)]);
    painter.setBackgroundMode(Qt::TransparentMode);

    // Horizontal grid lines.
    painter.setPen(cosmeticPen(colourOf(GridColour), GridPenStyle));
    // Ten horizontal lines spaced evenly over the plot height above the label margin.
    const int sp = (PlotBottom - 2 - M) / 10;
    for (int k = 0; k < 10; ++k) {
        const int y = PlotBottom - M - (k * sp + 1);
        painter.drawLine(1, y, W - 2, y);
    }
    painter.setPen(cosmeticPen(QColor(Qt::white)));
    painter.drawLine(0, PlotBottom - M, W, PlotBottom - M);

    // Must come before the traces are drawn, because the y mapping in renderTraces multiplies by
    // GainFactor.
    if (Normalise)
        normalise();
    renderTraces(painter, W, H, end);
    renderMarkers(painter, W, end);

    // Frame: thick while this view is the active one (or for the printout).
    const bool thick = Active || ThickFrame;
    painter.setBrush(Qt::NoBrush);
    painter.setPen(cosmeticPen(colourOf(thick ? FrameColour : GridColour), Qt::SolidLine, thick ? 2 : 1));
    const QPoint frame[] = {{1, 1}, {W - 1, 1}, {W - 1, PlotBottom + 1}, {1, PlotBottom + 1}, {1, 1}};
    painter.drawPolyline(frame, 5);
    // The strip below the plot follows keyboard focus, while the frame above it follows Active.
    painter.setPen(cosmeticPen(colourOf(hasFocus() ? FrameColour : GridColour)));
    const QPoint strip[] = {{1, PlotBottom + 1}, {1, H - 1}, {W - 1, H - 1}, {W - 1, PlotBottom + 1}};
    painter.drawPolyline(strip, 4);

    const QString unit = comparisonGridUnitText(Traces.params(0).Units, grid.step.thousands);
    painter.setPen(text);
    painter.drawText(int(W - 15 * FontScale) - metrics.horizontalAdvance(unit) / 2,
                     int(PlotBottom - M - 18 * FontScale) + metrics.ascent(), unit);
    painter.end();

    // A printout gets a copy of the image, while the screen gets a repaint of it.
    if (Target)
        *Target = Image;
    else
        update();
    ShowDistanceText();
}

void TRFGView::ShowDistanceText()
{
    // Only the active view reports the distance between its markers, and only when the gap exceeds
    // 0.1.
    const double distance = std::abs(MarkerDist[0] - MarkerDist[1]);
    if (Active && distance > 0.1 && Host)
        Host->setStatusText(comparisonDistanceText(distance, unitText()));
}

// Picks the slot whose highest sample rises furthest above its baseline; on a tie, the earlier
// drawing position wins. GainFactor becomes 10^((G − Gmin)/20): a best slot at 26 dB with Gmin 20
// gives about 1.995, which cancels that slot's own gainToCommon factor. A peak of 1 or less leaves
// GainFactor unchanged.
void TRFGView::normalise()
{
    const double gmin = Traces.minGain();
    int best = 0;
    int bestSlot = -1;
    for (int c = 0; c < Traces.count(); ++c) {
        const int t = Traces.slotAt(c);
        const RFGTrace &trace = Traces.Traces[size_t(t)];
        const double baseline = Traces.params(t).Baseline;
        // Display index 0 shows sample edgeShift; samples before the trace's first one do not
        // count.
        const int first = std::max(Traces.edgeShift(t), 0);
        // A trace with no readable samples keeps INT_MIN, so it can only be chosen when it is the
        // first one looked at.
        int peak = std::numeric_limits<int>::min();
        for (int j = first; j < trace.available(); ++j)
            peak = std::max(peak, int(guardedTrunc(trace.sample(j) - baseline, -PixelLimit, PixelLimit)));
        if (bestSlot < 0 || peak > best) {
            best = peak;
            bestSlot = t;
        }
    }
    if (bestSlot >= 0 && best > 1)
        GainFactor = std::pow(10.0, (Traces.params(bestSlot).GainDb - gmin) / 20.0);
}

// Walks positions from last to first, so position 0 is drawn last, on top, and with a 2-pixel pen.
void TRFGView::renderTraces(QPainter &painter, int W, int H, double end)
{
    const int M = BottomMargin;
    const double gmin = Traces.minGain();
    const int half = (H - M) / 2;
    std::vector<QPoint> points;
    for (int c = Traces.count() - 1; c >= 0; --c) {
        const int t = Traces.slotAt(c);
        if (!Traces.hasParams(t))
            continue;
        const TRGParams &p = Traces.params(t);
        const TraceSlot &slot = Traces.Slots[size_t(t)];
        const int N = p.Count;
        const double perDistance = N / p.Length;   // samples per distance unit
        // a and b are the window's start and end as display indexes of this slot, stretched by
        // XScale.
        const double a = double(guardedTrunc(slot.XScale * Window.ViewStart * perDistance, -PixelLimit * 64, PixelLimit * 64));
        const double b = double(guardedTrunc(slot.XScale * end * perDistance, -PixelLimit * 64, PixelLimit * 64));
        // Display indexes beyond this one read no sample. A trace whose first visible index is
        // already past this point is skipped entirely.
        const int displayed = N - Traces.edgeShift(t);   // display indexes with a sample
        if (displayed <= a)
            continue;
        const double g = gainToCommon(gmin, p.GainDb);
        // 308 sample units fill the plot height. Example: H − M 308, so half is 154; a sample 100
        // above baseline with unit factors lands at y 54.
        auto y = [&](int v) {
            return pixel(half - ((v - p.Baseline) * GainFactor + slot.YShift) * slot.YScale * g * (H - M) / 308.0);
        };

        points.clear();
        // More samples than columns: column x covers the indexes since column x − 1 and draws a
        // vertical segment from their lowest to their highest value. Column 0 starts at index −1
        // and so is skipped.
        if (b - a > W) {
            // More samples than columns: one segment from the lowest to the highest per column.
            points.reserve(size_t(2 * W));
            const double columns = std::max(W - 1, 1);
            for (int x = 0; x < W; ++x) {
                const std::int64_t from = guardedTrunc(a + slot.XShift + (b - a) * (x - 1) / columns, -1, N);
                const std::int64_t to = guardedTrunc(a + slot.XShift + (b - a) * x / columns, -1, N);
                if (!(from < to && from >= 0 && to <= N - 1))
                    continue;
                int low = 255;
                int high = 0;
                for (std::int64_t i = from; i <= to; ++i) {
                    const int v = Traces.drawnSample(t, i);
                    low = std::min(low, v);
                    high = std::max(high, v);
                }
                points.emplace_back(x, y(low));
                points.emplace_back(x, y(high));
            }
        } else {
            // Few samples: one point per display index, spread over W − 1 columns. Example: first
            // 100, last 150, W 501 → index 125 lands at x 250.
            const std::int64_t first = guardedTrunc(a + slot.XShift, -PixelLimit * 64, PixelLimit * 64);
            const std::int64_t last = guardedTrunc(b + slot.XShift, -PixelLimit * 64, PixelLimit * 64);
            // A window of a single display index has no width to spread it over.
            const std::int64_t span = std::max<std::int64_t>(last - first, 1);
            for (std::int64_t i = std::max<std::int64_t>(first, 0); i <= last && i < displayed; ++i)
                points.emplace_back(int((i - first) * (W - 1) / span), y(Traces.drawnSample(t, i)));
        }
        // Hidden traces are still computed but not drawn. A trace needs at least two points to
        // make a line.
        if (Traces.TraceVisible[size_t(t)] && points.size() > 1) {
            painter.setPen(cosmeticPen(fromTColor(Traces.TraceColour[size_t(t)]), Qt::SolidLine, c == 0 ? 2 : 1));
            painter.drawPolyline(points.data(), int(points.size()));
        }
    }
}

// The line stops one pixel short of its end point, as the platform's lines do, so that it
// never touches the marker's box below it.
int TRFGView::markerLineBottom() const { return int(PlotBottom - BottomMargin - 5 * FontScale) - 1; }

// Both markers get a column, and markers beyond MarkerCount get MarkerOutside. A line is drawn
// only for columns 1..W − 3. xorVerticalLine writes to the image directly, so the painter is ended
// first and started again afterwards. XOR with colour ^ Background shows the marker colour over
// the background, and drawing the same line again removes it. lineDrawn_ tells a later drag
// whether there is a line to remove.
void TRFGView::renderMarkers(QPainter &painter, int W, double end)
{
    const RFGWindow window{Window.ViewStart, end, Window.scroll};
    const double r = 5 * FontScale;
    const int yb = PlotBottom - BottomMargin;
    for (int k = 0; k < 2; ++k) {
        lineDrawn_[size_t(k)] = false;
        MarkerX[size_t(k)] = k < MarkerCount ? markerColumn(window, MaxLength, MarkerDist[size_t(k)], W) : MarkerOutside;
        const int x = MarkerX[size_t(k)];
        if (!(x > 0 && x < W - 2))
            continue;
        painter.end();
        xorVerticalLine(Image, x, 1, markerLineBottom(), MarkerColour[size_t(k)] ^ Background, MarkerPenStyle);
        lineDrawn_[size_t(k)] = true;
        painter.begin(&Image);
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setPen(cosmeticPen(colourOf(FrameColour)));
        painter.setBrush(colourOf(MarkerColour[size_t(k)]));
        const int corner = int(r);
        // The box is 4r/3 wide and 2r high, centred on the marker column at the plot's bottom
        // edge.
        painter.drawRoundedRect(QRect(QPoint(int(x - 2 * r / 3), int(yb - r)), QPoint(int(x + 2 * r / 3), int(yb + r))),
                                corner / 2.0, corner / 2.0);
    }
    painter.setBrush(Qt::NoBrush);
}

void TRFGView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (Image.isNull())
        painter.fillRect(rect(), colourOf(Background));
    else
        painter.drawImage(0, 0, Image);
}

// The image has to match the new size, so it is rebuilt.
void TRFGView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    Redraw();
}

// ---- window: zoom, scroll, wheel ------------------------------------------------------------

void TRFGView::setWindow(const RFGWindow &window)
{
    // The blocker keeps setValue from emitting signals, so the program's own positioning never
    // counts as a scroll.
    Window = window;
    const QSignalBlocker blocker(ScrollBar);
    ScrollBar->setValue(window.scroll);
}

// With no trace, or when zoomWindow has no new window, the window stays as it was, yet every view
// is still redrawn. Linked views get exactly this view's window.
void TRFGView::Zoom(int Step)
{
    if (Traces.count() >= 1) {
        if (const std::optional<RFGWindow> zoomed = zoomWindow(Window, MaxLength, Step)) {
            setWindow(*zoomed);
            for (TRFGView *view : linkedViews())
                view->setWindow(*zoomed);
        }
    }
    Redraw();
    for (TRFGView *view : linkedViews())
        view->Redraw();
}

// Linked views take over this view's resulting window rather than working out their own from the
// position.
void TRFGView::Scrolled(int position)
{
    setWindow(scrollWindow(Window, MaxLength, position));
    Redraw();
    for (TRFGView *view : linkedViews()) {
        view->setWindow(Window);
        view->Redraw();
    }
}

// Only Shift on its own zooms; any other key combination scrolls, and scrolling works only while
// the scroll bar is shown, that is, while zoomed.
void TRFGView::Wheel(int delta, Qt::KeyboardModifiers keys)
{
    if (keys == Qt::ShiftModifier) {
        Zoom(rfgWheelSteps(delta));
        return;
    }
    if (!ScrollBar->isVisibleTo(this))
        return;
    ScrollBar->setValue(ScrollBar->value() + rfgWheelSteps(ScrollBar->singleStep() * delta));
    Scrolled(ScrollBar->value());
}

void TRFGView::wheelEvent(QWheelEvent *event)
{
    const QPoint angle = event->angleDelta();
    const int delta = angle.y() != 0 ? angle.y() : angle.x();   // Shift turns the wheel sideways on some systems
    Wheel(delta, event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    event->accept();
}

// ---- focus ----------------------------------------------------------------------------------

void TRFGView::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    activate();
}

// Only sibling views under the same parent are deactivated; each one is redrawn with a thin frame
// before this view takes over.
void TRFGView::activate()
{
    if (QWidget *parent = parentWidget()) {
        for (TRFGView *other : parent->findChildren<TRFGView *>(Qt::FindDirectChildrenOnly)) {
            if (other != this && other->Active) {
                other->Active = false;
                other->Redraw();
            }
        }
    }
    Active = true;
    Redraw();
    ShowMarkerEdits();
}

// Redrawn either way, because the strip colour depends on hasFocus().
void TRFGView::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    // The main window's fields and the comparison's buttons leave the view active; only
    // another graph view takes that over.
    if (qobject_cast<TRFGView *>(QApplication::focusWidget()))
        Active = false;
    Redraw();
}

// A view that already has focus receives no focus-in event, so it is marked active here directly.
// Otherwise setFocus triggers focusInEvent, which in turn calls activate.
void TRFGView::gainFocus()
{
    if (hasFocus()) {
        Active = true;
        ShowMarkerEdits();
    } else {
        setFocus(Qt::MouseFocusReason);
    }
}

// ---- markers --------------------------------------------------------------------------------

TRFGView::FrontTrace TRFGView::frontTrace() const
{
    // The slot at position 0. When it has no block, params() supplies the shared empty block, so
    // the pointer is never null.
    FrontTrace front;
    front.slot = Traces.slotAt(0);
    front.params = &Traces.params(front.slot);
    front.g = gainToCommon(Traces.minGain(), front.params->GainDb);
    if (front.slot >= 0 && front.slot < MaxComparedTraces)
        front.scale = Traces.Slots[size_t(front.slot)];
    return front;
}

// distanceAt maps against the rendered image width, while dropDistanceAt clamps x into the widget
// and maps against its current width.
double TRFGView::distanceAt(int x) const { return mouseDistance(Window, MaxLength, x, ImageWidth); }

double TRFGView::dropDistanceAt(int x) const
{
    return dropDistance(Window, MaxLength, std::clamp(x, 0, std::max(width() - 1, 0)), width());
}

// Example: Count 1000, Length 10, distance 2.5 → index 250, read edge-aligned. An index outside
// the trace reads 0. The slot's arrows enter only the level, not the index.
int TRFGView::displayValue(double distance) const
{
    const FrontTrace front = frontTrace();
    const TRGParams &p = *front.params;
    const std::int64_t index = guardedTrunc(p.Count * distance / p.Length, -1, double(p.Count));
    if (index < 0 || index >= p.Count)
        return 0;
    const int s = Traces.drawnSample(front.slot, index);
    return int(guardedTrunc(((s - p.Baseline) * GainFactor + front.scale.YShift) * front.scale.YScale * front.g,
                            -PixelLimit, PixelLimit));
}

// The same vertical mapping as the trace lines, for a value that is already scaled.
int TRFGView::levelY(int value) const
{
    const int M = BottomMargin;
    return pixel((ImageHeight - M) / 2 - value * double(ImageHeight - M) / 308.0);
}

// Grabs a marker within 9 pixels of its column.
int TRFGView::markerNear(int x) const
{
    int found = -1;
    for (int k = 0; k < std::min(MarkerCount, 2); ++k)
        if (std::abs(x - MarkerX[size_t(k)]) < MarkerGrabDistance)
            found = k;   // the higher marker wins when both are that near
    return found;
}

// k & 1 maps any k to marker 0 or 1. The result is -1 when that marker's line was not drawn.
int TRFGView::drawnLineOf(int k) const { return lineDrawn_[size_t(k & 1)] ? MarkerX[size_t(k & 1)] : -1; }

// Draws the line over itself at DragX to erase it, then draws it again at x, all on the image;
// nothing is rendered again.
void TRFGView::MoveMarkerLine(int k, int x)
{
    const std::uint32_t colour = MarkerColour[size_t(k & 1)] ^ Background;
    // DragX -1: no line is standing (the marker's line was not drawn), nothing to remove.
    if (DragX >= 0)
        xorVerticalLine(Image, DragX, 1, markerLineBottom(), colour, MarkerPenStyle);
    xorVerticalLine(Image, x, 1, markerLineBottom(), colour, MarkerPenStyle);
    DragX = x;
    update();
}

// The mouse is grabbed only while the view is shown.
void TRFGView::grabIfShown()
{
    if (isVisible())
        grabMouse();
}

// Arms marker k: the release places it, the place menu replaces the normal one, and the grab sends
// the release here wherever it happens.
void TRFGView::BeginPlaceMarker(int k)
{
    DragMarker = k & 1;
    DragX = drawnLineOf(k);
    currentMenu_ = PlaceMenu;
    setCursor(ApplicationCursor(MarkerCursorNumber, Qt::CrossCursor));
    setFocus(Qt::OtherFocusReason);
    grabIfShown();
}

// The parent takes the focus. The view stays active unless focus moves to another graph view (see
// focusOutEvent).
void TRFGView::CancelPlaceMarker()
{
    DragMarker = -1;
    DragX = -1;
    currentMenu_ = NormalMenu;
    releaseMouse();
    unsetCursor();
    Redraw();
    ShowMarkerEdits();
    if (QWidget *parent = parentWidget())
        parent->setFocus(Qt::OtherFocusReason);
}

void TRFGView::BeginAreaSelect()
{
    AreaSelect = true;
    AreaAnchor = -1;
    if (Host)
        Host->showAreaSelecting(true);
    grabIfShown();
}

// The typed value is read relative to Origin: with Origin 0.8, typing 2 gives 2.8, which is
// accepted only when it lies strictly between 0 and MaxLength. Linked views then take the same
// distance.
void TRFGView::ApplyMarkerEdit(int k)
{
    if (k != 0 && k != 1)
        return;
    if (!Host)
        return;
    // A text that is no number leaves the marker where it was.
    const std::optional<double> typed = leadingNumberIfAny(Host->markerField(k));
    const double w = typed ? *typed + Origin : 0.0;
    if (typed && w > 0.0 && w < MaxLength) {
        MarkerDist[size_t(k)] = w;
        Redraw();
        for (TRFGView *view : linkedViews()) {
            view->MarkerDist[size_t(k)] = w;
            view->Redraw();
        }
    }
    // A refused value is replaced by where the marker is.
    Host->setMarkerField(k, comparisonMarkerText(MarkerDist[size_t(k)] - Origin));
}

void TRFGView::ShowMarkerEdits()
{
    if (!Host)
        return;
    for (int k = 0; k < 2; ++k)
        Host->setMarkerField(k, comparisonMarkerText(MarkerDist[size_t(k)] - Origin));
}

// ---- mouse ----------------------------------------------------------------------------------

void TRFGView::showHint(const QString &text, QPoint at)
{
    // An unchanged text does nothing, so the tooltip does not flicker on every move. An empty text
    // hides the tooltip and clears the status tip.
    if (text == toolTip())
        return;
    QToolTip::hideText();
    setToolTip(text);
    // The hint is also the application's hint: the main window's hint panel shows it.
    QStatusTipEvent tip(text);
    QCoreApplication::sendEvent(this, &tip);
    if (!text.isEmpty() && isVisible())
        QToolTip::showText(mapToGlobal(at), text, this);
}

// XOR with white inverts RGB and keeps alpha, so inverting a band twice restores it. The image is
// RGB32, so each scanline is an array of QRgb; the right edge is exclusive.
void TRFGView::invertBand(int from, int to)
{
    // The band covers the plot region: columns 1..W-2, rows 1..H-3-M.
    const int left = std::clamp(std::min(from, to), 1, ImageWidth - 1);
    const int right = std::clamp(std::max(from, to), 1, ImageWidth - 1);
    const int bottom = std::clamp(ImageHeight - 2 - BottomMargin, 1, ImageHeight);
    for (int y = 1; y < bottom; ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(Image.scanLine(y));
        for (int x = left; x < right; ++x)
            line[x] ^= 0x00FFFFFFu;
    }
}

// The cases are checked in order: a press outside the view or on the scroll bar, the area anchor,
// an armed marker, grabbing a marker nearby, and finally a plain click that activates the view.
void TRFGView::LButtonDown(int x, int y)
{
    if (!rect().contains(x, y) || (ScrollBar->isVisibleTo(this) && ScrollBar->geometry().contains(x, y))) {
        // A press outside the view only lets the mouse go.
        releaseMouse();
        // The release that follows this press is then ignored.
        ignoreRelease_ = true;
        return;
    }
    ignoreRelease_ = false;
    if (AreaSelect) {
        // DragX starts at the anchor, so the first move's undo inverts an empty band.
        AreaAnchor = x;
        DragX = x;
        return;
    }
    if (DragMarker >= 0)
        return;   // an armed marker is placed at the release
    const int k = markerNear(x);
    if (k >= 0) {
        setCursor(ApplicationCursor(MarkerCursorNumber, Qt::CrossCursor));
        // Each linked view starts from the line it has drawn itself, so its first MoveMarkerLine
        // erases that line.
        DragMarker = k;
        DragX = drawnLineOf(k);
        for (TRFGView *view : linkedViews())
            view->DragX = view->drawnLineOf(k);
        return;
    }
    DragMarker = -1;
    gainFocus();
    Active = true;
    Redraw();
}

void TRFGView::MouseMove(int x, int y)
{
    // Inverting the previous band again removes it, then the new band is inverted.
    if (AreaSelect) {
        if (AreaAnchor >= 0) {
            const int held = std::max(x, 0);
            invertBand(AreaAnchor, DragX);
            invertBand(AreaAnchor, held);
            DragX = held;
            update();
        }
        return;
    }
    const FrontTrace front = frontTrace();
    const TRGParams &p = *front.params;
    const double G = p.GainDb;
    const QString unit = unitText();

    if (DragMarker >= 0) {
        const int k = DragMarker;
        // Outside the plot the cursor refuses the move, and the line stays where it was.
        if (x < 0 || y < 0 || x >= width() || y >= PlotBottom - 2) {
            setCursor(Qt::ForbiddenCursor);
            return;
        }
        // Keeps the dragged line two columns clear of both frame edges.
        const int held = std::clamp(x, 2, std::max(ImageWidth - 4, 2));
        // The front trace's peak over the samples it holds.
        int peak = 0;
        bool any = false;
        const int shift = Traces.edgeShift(front.slot);
        const RFGTrace &trace = Traces.Traces[size_t(front.slot)];
        // Scans from the same first sample as normalise. With LossReadout the result is written
        // into the front trace's block, which the window owns, so the loss readout reads it as
        // Peak.
        for (int j = std::max(shift, 0); j < trace.available(); ++j) {
            const int v = int(guardedTrunc(((trace.sample(j) - p.Baseline) * GainFactor + front.scale.YShift)
                                               * front.scale.YScale * front.g,
                                           -PixelLimit, PixelLimit));
            peak = any ? std::max(peak, v) : v;
            any = true;
        }
        if (LossReadout && any && trace.params)
            trace.params->Peak = peak;
        const double d = dropDistanceAt(x);
        const int level = displayValue(d);
        const QString readout = LossReadout ? lossReadout(p.Peak, G, level, k, d - Origin)
                                            : levelReadout(G, level, k, d - Origin);
        showHint(readout, QPoint(x, std::max(0, levelY(level) - BottomMargin)));
        setCursor(ApplicationCursor(MarkerCursorNumber, Qt::CrossCursor));
        // Linked views draw the line at the same column.
        MoveMarkerLine(k, held);
        for (TRFGView *view : linkedViews())
            view->MoveMarkerLine(k, held);
        return;
    }

    const int h = markerNear(x);
    QString readout;
    // The hover readout is shown only for Units 0 and 1. Otherwise the hint text is empty, which
    // hides any hint.
    if (p.Units == 0 || p.Units == 1) {
        if (h >= 0) {
            const double dm = distanceAt(MarkerX[size_t(h)]);
            const std::int64_t index = guardedTrunc(p.Count * dm / p.Length, -1, double(p.Count));
            int m = 0;
            if (index >= 0 && index < p.Count) {
                const int s = Traces.drawnSample(front.slot, index);
                m = int(guardedTrunc((s + front.scale.YShift - p.Baseline) * front.scale.YScale * front.g,
                                     -PixelLimit, PixelLimit));
            }
            readout = markerHoverReadout(m, G, p.Peak, h, dm - Origin, unit);
        } else {
            readout = distanceHoverReadout(distanceAt(x) - Origin, unit);
        }
    }
    showHint(readout, QPoint(x, std::max(0, y)));
    if (h >= 0)
        setCursor(Qt::SplitHCursor);
    else
        unsetCursor();
}

// The drop position is clamped into the widget before it is used.
void TRFGView::LButtonUp(int x, int)
{
    if (ignoreRelease_) {
        ignoreRelease_ = false;
        return;
    }
    const int held = std::clamp(x, 0, std::max(width() - 1, 0));
    if (AreaSelect) {
        if (AreaAnchor >= 0) {
            // Without an area window from selectAreaWindow, the window stays as it was, but the
            // selection still ends and all views redraw.
            if (const std::optional<RFGWindow> area = selectAreaWindow(Window, MaxLength, AreaAnchor, held, width())) {
                setWindow(*area);
                for (TRFGView *view : linkedViews())
                    view->setWindow(*area);
            }
        }
        AreaAnchor = -1;
        AreaSelect = false;
        releaseMouse();
        if (Host)
            Host->showAreaSelecting(false);
        Redraw();
        for (TRFGView *view : linkedViews())
            view->Redraw();
        return;
    }
    if (DragMarker < 0)
        return;
    const int k = DragMarker;
    currentMenu_ = NormalMenu;
    // The marker's new distance is copied to the linked views after this view has been redrawn.
    MarkerDist[size_t(k)] = dropDistanceAt(x);
    DragMarker = -1;
    DragX = -1;
    for (TRFGView *view : linkedViews())
        view->DragX = -1;
    releaseMouse();
    unsetCursor();
    Redraw();
    ShowMarkerEdits();
    gainFocus();
    for (TRFGView *view : linkedViews()) {
        view->MarkerDist[size_t(k)] = MarkerDist[size_t(k)];
        view->Redraw();
    }
}

void TRFGView::mousePressEvent(QMouseEvent *event)
{
    const QPoint p = event->position().toPoint();
    if (event->button() == Qt::LeftButton)
        LButtonDown(p.x(), p.y());
    // The base class handles the press as well.
    QWidget::mousePressEvent(event);
}

void TRFGView::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint p = event->position().toPoint();
    MouseMove(p.x(), p.y());
}

void TRFGView::mouseReleaseEvent(QMouseEvent *event)
{
    const QPoint p = event->position().toPoint();
    if (event->button() == Qt::LeftButton)
        LButtonUp(p.x(), p.y());
}

// The menu is shown only while a menu is set. The grab is released so the menu can use the mouse,
// and taken again afterwards only while a marker is still armed.
void TRFGView::contextMenuEvent(QContextMenuEvent *event)
{
    // The menu's commands act on the focused view: the clicked one takes the focus first.
    setFocus(Qt::PopupFocusReason);
    if (!currentMenu_)
        currentMenu_ = NormalMenu;
    if (currentMenu_) {
        const bool held = DragMarker >= 0 || AreaSelect;
        if (held)
            releaseMouse();   // the menu needs the mouse
        currentMenu_->exec(event->globalPos());
        if (DragMarker >= 0 && isVisible())
            grabMouse();
    }
    event->accept();
}

// The cursor is kept while a marker is being dragged or an area is being selected.
void TRFGView::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    if (DragMarker < 0 && !AreaSelect)
        unsetCursor();
}
