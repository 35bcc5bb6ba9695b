/*
 * A comparison form for copies of reflectograms. The upper view draws every copy's trace, and the
 * lower view draws one trace, the difference between a reference copy and a compared copy. Copies
 * are added with AddCopy before Setup runs, and Setup picks copy 0 as the reference and computes
 * the first difference. Two choice boxes pick the reference and the compared copy, and four arrows
 * shift and scale the compared trace's slot. Each such change recomputes data_'s difference from
 * the upper view's traces and redraws both views. Print renders both views into a TPrintCmp report
 * in print colours and fills its texts.
 */
#include "documents/RFGComp.h"

#include "ui_RFGComp.h"

#include "documents/DocumentHost.h"
#include "documents/PrintCmpForm.h"
#include "documents/RFGView.h"
#include "localisation/LocalizeForm.h"
#include "localisation/Progcontrol.h"
#include "platform/Colors.h"

#include <QComboBox>
#include <QDateTime>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScrollBar>
#include <QShowEvent>
#include <QSplitter>
#include <array>

namespace {
// Gap in pixels around the splitter and between the group boxes, used by FormResize.
constexpr int Margin = 5;
constexpr std::uint32_t FormColour = 14999516;

// The swatch of a copy's trace colour in the choice boxes: a square from (1, 2) to (8, 9).
QIcon swatch(std::uint32_t colour)
{
    QPixmap pixmap(10, 10);
    pixmap.fill(Qt::transparent);
    // The pixmap starts transparent, so only the square shows in the list.
    QPainter painter(&pixmap);
    const QColor c = fromTColor(colour);
    painter.setPen(c);
    painter.setBrush(c);
    // A pen-drawn QRect covers one pixel more in each direction, so the shrunk rectangle's outline
    // ends exactly at (8, 9).
    painter.drawRect(QRect(QPoint(1, 2), QPoint(8, 9)).adjusted(0, 0, -1, -1));
    return QIcon(pixmap);
}
} // namespace

TRFGCompForm::TRFGCompForm(QWidget *owner) : QWidget(owner), ui(std::make_unique<Ui::RFGCompForm>())
{
    ui->setupUi(this);
    MarkAsForm(this);
    // The form deletes itself when closed, which runs the destructor.
    setAttribute(Qt::WA_DeleteOnClose);
    QPalette formPalette = palette();
    formPalette.setColor(QPalette::Window, fromTColor(FormColour));
    setPalette(formPalette);
    setAutoFillBackground(true);
    // The difference block later declares 16000 points, within this reserved capacity.
    data_.Difference.reserve(16384);
    FormCreate();
}

TRFGCompForm::~TRFGCompForm()
{
    // The views read the copies: they go first.
    delete upper_;
    delete lower_;
}

void TRFGCompForm::FormCreate()
{
    // Both views are children of the splitter, upper first, so the upper view is on top.
    upper_ = new TRFGView(ui->Splitter1);
    lower_ = new TRFGView(ui->Splitter1);
    upper_->setObjectName(QStringLiteral("TRFGView"));
    lower_->setObjectName(QStringLiteral("TRFGView_1"));
    ui->Splitter1->addWidget(upper_);
    ui->Splitter1->addWidget(lower_);
    ui->Splitter1->setCursor(Qt::SplitVCursor);
    upper_->Normalise = true;
    upper_->Link(lower_);
    lower_->Link(upper_);

    buildMenus();
    for (TRFGView *view : {upper_, lower_}) {
        view->NormalMenu = PopupMenu1;
        view->PlaceMenu = PopupMenu2;
    }
    upper_->Redraw();
    // The lower view takes the upper one's gain factor as it stands after the upper view's first
    // redraw.
    lower_->GainFactor = upper_->GainFactor;
    lower_->Redraw();

    connect(ui->Splitter1, &QSplitter::splitterMoved, this, &TRFGCompForm::Splitter1Moved);
    connect(ui->ComboBox1, &QComboBox::activated, this, &TRFGCompForm::ComboBox1CloseUp);
    connect(ui->ComboBox2, &QComboBox::activated, this, &TRFGCompForm::ComboBox2CloseUp);
    for (int n = 1; n <= 4; ++n) {
        // Only the user's clicks move the compared trace; resets set the arrows quietly.
        connect(arrow(n), &QAbstractSlider::actionTriggered, this, [this, n](int action) {
            if (action != QAbstractSlider::SliderNoAction)
                UpDownClick(n);
        });
    }
    connect(ui->Button1, &QPushButton::clicked, this, &TRFGCompForm::Button1Click);
    connect(ui->Button2, &QPushButton::clicked, this, &TRFGCompForm::Button2Click);
}

void TRFGCompForm::buildMenus()
{
    // PopupMenu1 becomes each view's NormalMenu, and PopupMenu2, with its single cancel entry,
    // each view's PlaceMenu.
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    N1 = PopupMenu1->addMenu(QStringLiteral("Установить маркер..."));
    N1->setObjectName(QStringLiteral("N1"));
    N11 = N1->addAction(QStringLiteral("... маркер - 1"), this, &TRFGCompForm::N11Click);
    N11->setObjectName(QStringLiteral("N11"));
    N21 = N1->addAction(QStringLiteral("... маркер - 2"), this, &TRFGCompForm::N21Click);
    N21->setObjectName(QStringLiteral("N21"));
    N2 = PopupMenu1->addAction(QStringLiteral("Показать область"), this, &TRFGCompForm::N2Click);
    N2->setObjectName(QStringLiteral("N2"));
    N3 = PopupMenu1->addAction(QStringLiteral("Растянуть"), this, &TRFGCompForm::N3Click);
    N3->setObjectName(QStringLiteral("N3"));
    N4 = PopupMenu1->addAction(QStringLiteral("Сжать"), this, &TRFGCompForm::N4Click);
    N4->setObjectName(QStringLiteral("N4"));
    N5 = PopupMenu1->addAction(QStringLiteral("Вся рефлектограмма"), this, &TRFGCompForm::N5Click);
    N5->setObjectName(QStringLiteral("N5"));

    PopupMenu2 = new QMenu(this);
    PopupMenu2->setObjectName(QStringLiteral("PopupMenu2"));
    N6 = PopupMenu2->addAction(QStringLiteral("Отменить установку маркера"), this, &TRFGCompForm::N6Click);
    N6->setObjectName(QStringLiteral("N6"));
}

// ---- filling ----------------------------------------------------------------------------------

bool TRFGCompForm::AddCopy(const RFGCopy &copy) { return data_.add(copy); }

void TRFGCompForm::fillChoiceBox(QComboBox *box, int omitted, int selected)
{
    // Signals are blocked while the list is cleared and refilled, so rebuilding it reaches none of
    // the form's slots.
    const QSignalBlocker blocker(box);
    box->clear();
    // Items skip the omitted copy, so item and copy indices differ past it: with four copies and
    // copy 1 omitted, items 0, 1, 2 are copies 0, 2, 3.
    for (int i = 0; i < data_.DocumentCount; ++i)
        if (i != omitted)
            box->addItem(swatch(data_.Colours[size_t(i)]), data_.Params[size_t(i)].Name);
    // A selection past the end of the list leaves the box with no current item.
    box->setCurrentIndex(selected < box->count() ? selected : -1);
}

void TRFGCompForm::resetSlotsToCopyOrder()
{
    // The slots are rebuilt from data_, then each copy's trace colour is restored from
    // data_.Colours.
    data_.fillSlots(upper_->Traces);
    for (int i = 0; i < data_.DocumentCount; ++i)
        upper_->Traces.TraceColour[size_t(i)] = data_.Colours[size_t(i)];
}

void TRFGCompForm::Setup()
{
    const int n = data_.DocumentCount;
    resetSlotsToCopyOrder();
    data_.Reference = 0;
    data_.Compared = comparedIndexFor(n, 1);
    // With a single copy the reference box omits nothing and the compared box stays empty.
    fillChoiceBox(ui->ComboBox1, n > 1 ? data_.Compared : -1, 0);
    if (n > 1)
        fillChoiceBox(ui->ComboBox2, data_.Reference, itemOfCopy(data_.Compared, data_.Reference));
    else
        ui->ComboBox2->clear();

    for (TRFGView *view : {upper_, lower_}) {
        view->Host = host_;
    }
    upper_->Redraw();

    // The lower view holds one trace, the difference, at order position 0. It shares the upper
    // view's Origin so both count lengths from the same zero.
    lower_->Traces.TraceCount = 1;
    lower_->Traces.Traces[0] = data_.differenceTrace();
    lower_->Traces.Order[0] = 0;
    lower_->Origin = upper_->Origin;
    lower_->Traces.TraceColour = data_.Colours;
    // The difference's own parameter block: velocity factor 1, the upper view's maximum length,
    // and 16000 points.
    TRGParams &block = data_.Params[size_t(RFGComparisonData::DifferenceBlock)];
    block.Kuk = 1.0;
    block.Length = upper_->MaxLength;
    block.Count = 16000;

    for (TRFGView *view : {upper_, lower_}) {
        view->setFocusPolicy(Qt::StrongFocus);
    }
    lower_->LossReadout = false;
    upper_->setFocus(Qt::OtherFocusReason);

    for (int p = 0; p < n; ++p)
        searchEdge(upper_->Traces, p);
    // Running the reference box's handler with its current item follows the user's path: the boxes
    // are refilled, the difference is computed and both views are redrawn.
    ComboBox1CloseUp(ui->ComboBox1->currentIndex());

    // The compare button may sit on a floating panel, a window of its own: the focus given
    // above then reaches no view. The comparison's window and its upper view are made active
    // here, and the marker fields show this comparison's markers.
    window()->activateWindow();
    upper_->setFocus(Qt::OtherFocusReason);
    upper_->activate();
}

// ---- the choice of traces ---------------------------------------------------------------------

void TRFGCompForm::ComboBox1CloseUp(int item)
{
    const int n = data_.DocumentCount;
    const int omitted = n > 1 ? data_.Compared : -1;
    // The item is turned back into a copy index with the omitted copy taken into account.
    const int reference = copyOfItem(item, omitted);
    // No selection (-1), or an index past the copies, changes nothing.
    if (item < 0 || reference >= n)
        return;
    data_.Reference = reference;
    fillChoiceBox(ui->ComboBox1, omitted, item);
    if (n > 1)
        fillChoiceBox(ui->ComboBox2, reference, itemOfCopy(data_.Compared, reference));
    // Unlike a new compared copy, a new reference puts the slots back in copy order and restores
    // copy colours before the difference is computed.
    resetSlotsToCopyOrder();
    ComputeDifference();
}

void TRFGCompForm::ComboBox2CloseUp(int item)
{
    const int n = data_.DocumentCount;
    const int compared = copyOfItem(item, data_.Reference);
    // With fewer than two copies there is no compared copy to choose.
    if (item < 0 || n < 2 || compared >= n)
        return;
    data_.Compared = compared;
    fillChoiceBox(ui->ComboBox2, data_.Reference, item);
    // The reference box is rebuilt without the new compared copy, with the reference's item
    // selected again.
    fillChoiceBox(ui->ComboBox1, compared, itemOfCopy(data_.Reference, compared));
    ComputeDifference();
}

void TRFGCompForm::ComputeDifference()
{
    ::ComputeDifference(data_, upper_->Traces);
    // The lower view's slot 0 is reset to a default each time, so the difference itself is never
    // shifted or scaled.
    lower_->Traces.Traces[0] = data_.differenceTrace();
    lower_->Traces.Slots[0] = TraceSlot{};
    lower_->Traces.Order[0] = 0;
    redrawViews();
}

void TRFGCompForm::redrawViews()
{
    upper_->Redraw();
    lower_->Redraw();
}

// ---- the compared trace's arrows --------------------------------------------------------------

QScrollBar *TRFGCompForm::arrow(int n) const
{
    switch (n) {
    case 1: return ui->UpDown1;
    case 2: return ui->UpDown2;
    case 3: return ui->UpDown3;
    default: return ui->UpDown4;
    }
}

int TRFGCompForm::arrowPosition(int n) const
{
    const QScrollBar *bar = arrow(n);
    // A vertical bar counts down from its top; its upper arrow raises the position.
    return bar->orientation() == Qt::Vertical ? bar->maximum() - bar->sliderPosition() : bar->sliderPosition();
}

// The inverse of arrowPosition: the bar is set quietly, then applied as a click, so
// arrowPosition(n) afterwards returns position.
void TRFGCompForm::clickArrow(int n, int position)
{
    QScrollBar *bar = arrow(n);
    {
        const QSignalBlocker blocker(bar);
        bar->setValue(bar->orientation() == Qt::Vertical ? bar->maximum() - position : position);
    }
    UpDownClick(n);
}

int TRFGCompForm::comparedSlot() const
{
    // With a single copy there is no compared trace of its own to move.
    return data_.DocumentCount > 1 ? upper_->Traces.Order[1] : -1;
}

void TRFGCompForm::UpDownClick(int n)
{
    const int t = comparedSlot();
    // The bound keeps the index inside Slots. Even when no slot is changed, the difference is
    // still recomputed and redrawn.
    if (t >= 0 && t < MaxComparedTraces) {
        TraceSlot &slot = upper_->Traces.Slots[size_t(t)];
        const int position = arrowPosition(n);
        // Arrow 1 sets the vertical shift, 2 the horizontal shift, 3 the vertical scale and 4 the
        // horizontal scale, each converted from the arrow's position.
        switch (n) {
        case 1: slot.YShift = verticalShiftFor(position); break;
        case 2: slot.XShift = horizontalShiftFor(position); break;
        case 3: slot.YScale = verticalScaleFor(position); break;
        default: slot.XScale = horizontalScaleFor(position); break;
        }
    }
    ComputeDifference();
}

void TRFGCompForm::restoreFocus(TRFGView *view)
{
    if (view)
        view->setFocus(Qt::OtherFocusReason);
}

void TRFGCompForm::resetCompared(bool position)
{
    // The view active before the button took the focus is kept, so the focus can go back to it at
    // the end.
    TRFGView *had = activeView();
    const int t = comparedSlot();
    if (t >= 0 && t < MaxComparedTraces) {
        TraceSlot &slot = upper_->Traces.Slots[size_t(t)];
        if (position)
            slot.XShift = slot.YShift = 0.0;
        else
            slot.YScale = slot.XScale = 1.0;
    }
    ComputeDifference();
    // Position resets put arrows 2 and 1 back to the middle, scale resets arrows 4 and 3. The
    // blockers keep these moves from counting as clicks.
    for (int n : position ? std::array{2, 1} : std::array{4, 3}) {
        const QSignalBlocker blocker(arrow(n));
        arrow(n)->setValue(ArrowMax / 2);
    }
    restoreFocus(had);
}

void TRFGCompForm::Button1Click() { resetCompared(true); }
void TRFGCompForm::Button2Click() { resetCompared(false); }

// ---- view commands ----------------------------------------------------------------------------

TRFGView *TRFGCompForm::activeView() const
{
    // The focused view, or the one that stays active while the focus is in another control.
    QWidget *focused = focusWidget();
    if (focused == upper_ || focused == lower_)
        return static_cast<TRFGView *>(focused);
    if (upper_->Active)
        return upper_;
    if (lower_->Active)
        return lower_;
    return nullptr;
}

void TRFGCompForm::Zoom(int step)
{
    if (TRFGView *view = activeView())
        view->Zoom(step);
}

void TRFGCompForm::BeginAreaSelect()
{
    if (TRFGView *view = activeView())
        view->BeginAreaSelect();
}

void TRFGCompForm::SetMarkersFromEdits(int k)
{
    if (TRFGView *view = activeView())
        view->ApplyMarkerEdit(k);
}

void TRFGCompForm::BeginSetMarker(int k)
{
    if (TRFGView *view = activeView()) {
        // With the focus on the form, Escape reaches keyPressEvent. activeView can then find the
        // view only through its Active flag.
        setFocus(Qt::OtherFocusReason);
        view->BeginPlaceMarker(k);
    }
}

void TRFGCompForm::CancelSetMarker()
{
    if (TRFGView *view = activeView())
        view->CancelPlaceMarker();
}

void TRFGCompForm::N3Click() { Zoom(1); }
void TRFGCompForm::N4Click() { Zoom(-1); }
void TRFGCompForm::N11Click() { BeginSetMarker(0); }
void TRFGCompForm::N21Click() { BeginSetMarker(1); }
void TRFGCompForm::N6Click() { CancelSetMarker(); }

void TRFGCompForm::N2Click()
{
    TRFGView *view = activeView();
    if (!view)
        return;
    // The window spans the active view's two markers. With no window there is nothing to show, and
    // both views stay as they are.
    const std::optional<RFGWindow> window = windowAroundMarkers(view->MarkerDist[0], view->MarkerDist[1], view->MaxLength);
    if (!window)
        return;
    // Both views get the same window, so the difference lines up with the traces above it.
    upper_->setWindow(*window);
    lower_->setWindow(*window);
    FormResize();
}

void TRFGCompForm::N5Click()
{
    // A default-constructed window is applied to both views for the whole reflectogram.
    upper_->setWindow(RFGWindow{});
    lower_->setWindow(RFGWindow{});
    FormResize();
}

void TRFGCompForm::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        CancelSetMarker();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

// ---- layout -----------------------------------------------------------------------------------

void TRFGCompForm::FormResize()
{
    // The splitter takes the height the lower group boxes and two margins leave, at least 2. A
    // 600-high form with a 150-high GroupBox2 gives 440, and both boxes then sit at y 445.
    const int h = std::max(height() - ui->GroupBox2->height() - 2 * Margin, 2);
    ui->GroupBox1->move(Margin, h + Margin);
    ui->GroupBox2->move(ui->GroupBox1->geometry().right() + 1 + Margin, h + Margin);
    ui->Splitter1->setGeometry(Margin, Margin, std::max(width() - 2 * Margin, 1), h);
    // The views keep their share of the height.
    const int room = std::max(h - ui->Splitter1->handleWidth(), 2);
    // The share is clamped so neither view gets less than 1 pixel: room 436 with share 0.5 gives
    // 218 each.
    const int upperHeight = std::clamp(int(room * upperShare_), 1, room - 1);
    ui->Splitter1->setSizes({upperHeight, room - upperHeight});
    redrawViews();
}

void TRFGCompForm::Splitter1Moved()
{
    const QList<int> sizes = ui->Splitter1->sizes();
    // The share is recorded only when the splitter is moved, so later resizes keep the user's
    // proportion. A zero total keeps the previous share.
    if (sizes.size() == 2 && sizes[0] + sizes[1] > 0)
        upperShare_ = double(sizes[0]) / (sizes[0] + sizes[1]);
    redrawViews();
}

void TRFGCompForm::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    FormResize();
}

void TRFGCompForm::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, such as restoring the window. Only a
    // show from the program translates and lays out the form.
    if (event->spontaneous())
        return;
    LocalizeForm(this);
    FormResize();
}

void TRFGCompForm::FormActivate()
{
    if (host_)
        host_->setStatusText(toolTip());
}

// ---- printing ---------------------------------------------------------------------------------

namespace {
// The drawing state of a view that the printout changes for one rendering, put back as it was
// when the keeper goes.
class ViewStateKeeper
{
public:
    // The destructor puts the saved drawing state back however the scope is left. Copying is
    // deleted so the state is restored only once.
    explicit ViewStateKeeper(TRFGView &view)
        : view_(view), background_(view.Background), grid_(view.GridColour), frame_(view.FrameColour),
          markers_(view.MarkerColour), gridStyle_(view.GridPenStyle), markerStyle_(view.MarkerPenStyle),
          thick_(view.ThickFrame), traceColours_(view.Traces.TraceColour), visible_(view.Traces.TraceVisible)
    {
    }
    ~ViewStateKeeper()
    {
        view_.Background = background_;
        view_.GridColour = grid_;
        view_.FrameColour = frame_;
        view_.MarkerColour = markers_;
        view_.GridPenStyle = gridStyle_;
        view_.MarkerPenStyle = markerStyle_;
        view_.ThickFrame = thick_;
        view_.Traces.TraceColour = traceColours_;
        view_.Traces.TraceVisible = visible_;
    }
    ViewStateKeeper(const ViewStateKeeper &) = delete;
    ViewStateKeeper &operator=(const ViewStateKeeper &) = delete;

private:
    TRFGView &view_;
    std::uint32_t background_;
    std::uint32_t grid_;
    std::uint32_t frame_;
    std::array<std::uint32_t, 2> markers_;
    Qt::PenStyle gridStyle_;
    Qt::PenStyle markerStyle_;
    bool thick_;
    std::array<std::uint32_t, MaxComparedTraces> traceColours_;
    std::array<bool, MaxComparedTraces> visible_;
};

// White paper, grey dotted grid, a thick frame and solid marker lines.
void setPrintColours(TRFGView &view)
{
    view.Background = 0xFFFFFF;
    view.GridColour = 0x808080;
    view.ThickFrame = true;
    view.MarkerPenStyle = Qt::SolidLine;
    view.GridPenStyle = Qt::DotLine;
}

// Renders a view into a report picture at the picture's size.
void renderInto(TRFGView &view, ReportImage &picture)
{
    QImage rendered;
    // The view renders at the picture's current size, so the picture must be sized first.
    view.Render(&rendered, picture.Width(), picture.Height());
    picture.setPicture(rendered);
}

const TRGHeader &headerOf(const RFGTraces &traces, int slot)
{
    // Slots without parameters or a header get a static default-constructed header, so callers
    // always receive a reference.
    static const TRGHeader none;
    return traces.hasParams(slot) && traces.Traces[size_t(slot)].header ? *traces.Traces[size_t(slot)].header : none;
}
} // namespace

void TRFGCompForm::Print(TPrintCmp &report)
{
    report.label(QStringLiteral("QRLabel2"))->setCaption(comparisonPrintedText(QDateTime::currentDateTime()));

    // The pictures are sized before rendering, because renderInto draws at each picture's width
    // and height.
    const ComparisonPictures pictures = comparisonPictureHeights(upper_->height(), lower_->height(), report.Image1->Top());
    report.Image1->setHeight(pictures.upperHeight);
    report.Image2->setTop(pictures.lowerTop);
    report.Image2->setHeight(pictures.lowerHeight);

    RFGTraces &traces = upper_->Traces;
    const int reference = traces.slotAt(0);
    const int compared = traces.slotAt(1);
    {
        // Only the reference (black) and the compared trace (grey) are printed.
        const ViewStateKeeper keeper(*upper_);
        setPrintColours(*upper_);
        traces.TraceColour[size_t(traces.slotAt(0))] = 0x000000;
        traces.TraceColour[size_t(traces.slotAt(1))] = 0x7F7F7F;
        // Traces at order positions 2 onward are hidden for this rendering; the keeper restores
        // their visibility afterwards.
        for (int c = 2; c < traces.count(); ++c)
            traces.TraceVisible[size_t(traces.slotAt(c))] = false;
        renderInto(*upper_, *report.Image1);
    }
    {
        const ViewStateKeeper keeper(*lower_);
        setPrintColours(*lower_);
        // The lower view's only trace, the difference, prints in black.
        lower_->Traces.TraceColour[0] = 0x000000;
        renderInto(*lower_, *report.Image2);
    }
    // The screen shows the views in their own colours again while the preview is open.
    redrawViews();

    const TRGParams &first = traces.params(reference);
    const TRGParams &second = traces.params(compared);
    report.FillColumn(1, comparisonColumnTexts(headerOf(traces, reference), first));
    report.FillColumn(2, comparisonColumnTexts(headerOf(traces, compared), second));
    report.label(QStringLiteral("QRLabel4"))->setCaption(comparisonFileNames(first, second));

    // The marker values are in the traces' length unit, as the view holds them.
    const std::array<QString, 3> markers =
        comparisonMarkerTexts(upper_->MarkerDist[0], upper_->MarkerDist[1], upper_->Origin, first.Units);
    report.label(QStringLiteral("QRLabel36"))->setCaption(markers[0]);
    report.label(QStringLiteral("QRLabel39"))->setCaption(markers[1]);
    report.label(QStringLiteral("QRLabel42"))->setCaption(markers[2]);
    report.label(QStringLiteral("QRLabel44"))
        ->setCaption(comparisonWarning({arrowPosition(1), arrowPosition(2), arrowPosition(3), arrowPosition(4)}));

    // Translating would overwrite QRLabel28, so the velocity-factor caption is set afterwards.
    LocalizeForm(&report);
    report.label(QStringLiteral("QRLabel28"))->setCaption(kukCaption(GetKukUnit()));
    report.Report->Preview(this);
    // Once the preview call returns, both views are drawn once more.
    redrawViews();
}
