#pragma once
// The graph control of the comparison window: up to ten reflectograms over one distance axis,
// aligned at their pulse edges and brought to a common gain, with a dotted grid, distance
// labels, two markers and a scroll bar while zoomed. Everything is rendered into a back buffer
// that painting only copies; marker lines and the area band are drawn on it by XOR, so drawing
// them again removes them. Two views of one comparison are linked: zoom, scroll, area selection
// and marker moves in one are repeated in the other.
#include "documents/RFGCompare.h"
#include "documents/RFGViewMath.h"

#include <QImage>
#include <QPointer>
#include <QWidget>
#include <array>
#include <cstdint>
#include <vector>

class DocumentHost;
class QMenu;
class QScrollBar;

class TRFGView : public QWidget
{
    Q_OBJECT
public:
    explicit TRFGView(QWidget *owner = nullptr);
    ~TRFGView() override;

    // 1: the view of the compared traces (its drag read-out gives the loss against the front
    // trace's peak, which it records); 0: the difference view.
    bool LossReadout = true;
    // The traces: slots, order, edges, colours.
    RFGTraces Traces;

    QScrollBar *ScrollBar = nullptr;
    // The last rendering.
    QImage Image;
    int ImageWidth = 0;
    int ImageHeight = 0;

    // The colours that are drawn with (the others of the colour set are not).
    std::uint32_t Background = 0x000000;
    std::uint32_t GridColour = 0x3E3E20;
    std::uint32_t FrameColour = 0x3E3E20;
    std::array<std::uint32_t, 2> MarkerColour{0x0000FF, 0x008000};
    Qt::PenStyle GridPenStyle = Qt::DotLine;
    Qt::PenStyle MarkerPenStyle = Qt::DotLine;
    std::uint32_t textColour() const { return 0xFFFFFFu - Background; }

    // The visible window (ViewStart, ViewEnd) and the scroll position that goes with it.
    RFGWindow Window;
    int BottomMargin = 18;
    double FontScale = 1.0;
    double MaxLength = -1.0;
    double Origin = 0.0;
    std::array<double, 2> MarkerDist{0.0, 0.0};
    int MarkerCount = 2;
    int DragMarker = -1;
    std::array<int, 2> MarkerX{MarkerOutside, MarkerOutside};
    bool AreaSelect = false;
    bool Active = false;
    bool ThickFrame = false;
    bool Normalise = false;
    double GainFactor = 1.0;
    int AreaAnchor = -1;
    int DragX = -1;
    int PlotBottom = 0;

    // The main window's controls and the comparison window's menus.
    DocumentHost *Host = nullptr;   // marker fields, status text, area-selection button
    QPointer<QMenu> NormalMenu;
    QPointer<QMenu> PlaceMenu;

    // Views that follow this one (at most ten).
    void Link(TRFGView *view);
    std::vector<TRFGView *> linkedViews() const;

    // Renders at the view's own size and shows it.
    void Redraw();
    // Renders a picture Width x Height into Image; with a target the picture is copied there
    // too (the printout), else it is shown in the view.
    void Render(QImage *Target, int Width, int Height);
    // Zoom by 2^Step about the centre of the window, in this view and the linked ones.
    void Zoom(int Step);

    // Markers and the mouse.
    void BeginPlaceMarker(int k);
    void CancelPlaceMarker();
    void BeginAreaSelect();
    void ApplyMarkerEdit(int k);
    void ShowMarkerEdits();
    void MoveMarkerLine(int k, int x);

    // The mouse messages, in view pixels (the Qt events call them).
    void LButtonDown(int x, int y);
    void MouseMove(int x, int y);
    void LButtonUp(int x, int y);
    // The wheel: exactly Shift zooms, otherwise the scroll bar moves while it shows.
    void Wheel(int delta, Qt::KeyboardModifiers keys);
    // A scroll bar position chosen by the user.
    void Scrolled(int position);
    // Takes a window (and its scroll position) without rendering.
    void setWindow(const RFGWindow &window);

    // The pop-up menu the view shows now.
    QMenu *currentMenu() const { return currentMenu_; }
    // The front trace's level at a distance, as the read-outs and the drag use it.
    int displayValue(double distance) const;
    // The distance under the mouse at column x.
    double distanceAt(int x) const;
    // Where a marker dropped at column x lands (x held within the view): the drag read-out
    // shows the same number, and the drawn marker stays under the cursor.
    double dropDistanceAt(int x) const;
    // Makes this the active view of its comparison, as gaining the focus does: the other view
    // lets go, the frame thickens and the marker fields show this view's markers.
    void activate();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    struct FrontTrace;
    FrontTrace frontTrace() const;
    int markerNear(int x) const;
    // The column where marker k's line was drawn in the last rendering, or -1 (no line).
    int drawnLineOf(int k) const;
    int markerLineBottom() const;
    int levelY(int value) const;
    QString unitText() const;
    void showHint(const QString &text, QPoint at);
    void invertBand(int from, int to);
    void gainFocus();
    void grabIfShown();
    void ShowDistanceText();
    void renderGrid(class QPainter &painter, double end, int gridUnits);
    void renderTraces(class QPainter &painter, int width, int height, double end);
    void renderMarkers(class QPainter &painter, int width, double end);
    void normalise();

    QMenu *currentMenu_ = nullptr;
    std::vector<QPointer<TRFGView>> linked_;
    std::array<bool, 2> lineDrawn_{false, false};
    // A press that let the mouse go (it fell outside the view): its release is not a drop.
    bool ignoreRelease_ = false;
};
