/*
 * A reflectogram document window that loads a .tdr file or holds data filled from elsewhere,
 * paints it into its picture through paintReflectogram, and handles zoom, scrolling, the wheel,
 * area selection and marker placement with the mouse. All actions share data_, and each derives
 * fresh TRGParams from it through GetParams. The main window's marker, name and status fields are
 * reached through host_ and only written while they show this document. Pop-up menus, marker
 * placement and area selection each hold an ExchangePause from gate_ for as long as they run. A
 * dragged marker line is drawn with XOR, so lastLineX_ must always name the line currently on the
 * picture.
 */
#include "documents/RGForm.h"

#include "ui_RGForm.h"

#include "documents/CsvExport.h"
#include "documents/RGReadout.h"
#include "documents/RGView.h"
#include "documents/SaveAsTarget.h"
#include "documents/TdrFile.h"
#include "localisation/Localize.h"
#include "localisation/LocalizeForm.h"
#include "platform/AppCursors.h"
#include "localisation/Progcontrol.h"
#include "platform/CodePage.h"
#include "platform/Colors.h"
#include "platform/Numbers.h"
#include "platform/Prompter.h"
#include "platform/SafeSave.h"
#include "platform/SettingsStore.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QScrollBar>
#include <QTimer>
#include <QToolTip>
#include <cmath>

namespace {
// Used by nearMarker: a column closer than this to a marker line picks that marker.
constexpr int MarkerGrabDistance = 10;   // pixels around a marker line that grab it
// ORed into each marker's colour to tint its field in the main window.
constexpr int MarkerFieldTint = 0x606060;
} // namespace

TRGDoc::TRGDoc(QWidget *owner) : QWidget(owner), ui(std::make_unique<Ui::RGDoc>())
{
    ui->setupUi(this);
    MarkAsForm(this);
    setAttribute(Qt::WA_DeleteOnClose);
    QPalette formPalette = palette();
    formPalette.setColor(QPalette::Window, fromTColor(Scheme.formColour));
    setPalette(formPalette);
    setAutoFillBackground(true);
    ui->DocImage->setToolTipDuration(-1);

    buildMenus();
    // A zero-interval single-shot timer runs once the pending resize events are handled;
    // PaintGraph clears resized_, so the refresh only runs when nothing has painted since the last
    // resize.
    resizeRefresh_ = new QTimer(this);
    resizeRefresh_->setSingleShot(true);
    resizeRefresh_->setInterval(0);
    connect(resizeRefresh_, &QTimer::timeout, this, [this] {
        if (resized_) {
            resized_ = false;
            FormActivate();
        }
    });

    connect(ui->DocScroll, &QScrollBar::valueChanged, this, &TRGDoc::DocScrollChange);
    connect(ui->DocImage, &RGImage::mouseDown, this, &TRGDoc::DocImageMouseDown);
    connect(ui->DocImage, &RGImage::mouseMove, this, &TRGDoc::DocImageMouseMove);
    connect(ui->DocImage, &RGImage::mouseUp, this, &TRGDoc::DocImageMouseUp);
    connect(ui->DocImage, &QWidget::customContextMenuRequested, this, &TRGDoc::DocImageContextMenu);
    // Lays out picture and scroll bar before the window is first shown.
    FormResize();
}

// Lets holders of this document drop their pointer to it.
TRGDoc::~TRGDoc() { Q_EMIT documentDestroyed(this); }

void TRGDoc::buildMenus()
{
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    N1 = PopupMenu1->addMenu(QStringLiteral("Установить маркер..."));
    N1->setObjectName(QStringLiteral("N1"));
    N11 = N1->addAction(QStringLiteral("...маркер - 1"), this, &TRGDoc::N11Click);
    N11->setObjectName(QStringLiteral("N11"));
    N21 = N1->addAction(QStringLiteral("...маркер - 2"), this, &TRGDoc::N21Click);
    N21->setObjectName(QStringLiteral("N21"));
    N2 = PopupMenu1->addAction(QStringLiteral("Показать область"), this, &TRGDoc::N2Click);
    N2->setObjectName(QStringLiteral("N2"));
    N3 = PopupMenu1->addAction(QStringLiteral("Растянуть"), this, &TRGDoc::N3Click);
    N3->setObjectName(QStringLiteral("N3"));
    N4 = PopupMenu1->addAction(QStringLiteral("Сжать"), this, &TRGDoc::N4Click);
    N4->setObjectName(QStringLiteral("N4"));
    N5 = PopupMenu1->addAction(QStringLiteral("Вся рефлектограмма"), this, &TRGDoc::N5Click);
    N5->setObjectName(QStringLiteral("N5"));

    PopupMenu2 = new QMenu(this);
    PopupMenu2->setObjectName(QStringLiteral("PopupMenu2"));
    N6 = PopupMenu2->addAction(QStringLiteral("Отменить установку маркера"), this, &TRGDoc::N6Click);
    N6->setObjectName(QStringLiteral("N6"));

    // A pop-up menu runs its own loop: no device exchange while it is open.
    for (QMenu *menu : {PopupMenu1, PopupMenu2}) {
        // Each menu gets its own holder, shared by its show and hide handlers, so that hiding ends
        // exactly the pause that showing started.
        auto pause = std::make_shared<std::optional<ExchangePause>>();
        connect(menu, &QMenu::aboutToShow, this, [this, pause] { pauseInto(*pause); });
        connect(menu, &QMenu::aboutToHide, this, [pause] { pause->reset(); });
    }
    // BeginSetMarker switches to PopupMenu2, whose one entry cancels the marker, and
    // CancelSetMarker switches back.
    currentPopup_ = PopupMenu1;
}

const QImage &TRGDoc::picture() const { return ui->DocImage->picture(); }

// ---- file ---------------------------------------------------------------------------------

bool TRGDoc::Open(const QString &fileName)
{
    // The file name stays set even when reading fails; openFailureReason_ then holds the reason
    // text.
    data_.FileName = fileName;
    openFailureReason_.clear();
    TdrContents contents = readTdrFile(fileName);
    if (contents.status != TdrReadStatus::Ok) {
        openFailureReason_ = tdrReadFailureText(contents.status);
        return false;
    }
    data_.Header = contents.header;
    refreshCaption(data_.Header.name());
    data_.N = int(contents.samples.size());
    data_.Samples = std::move(contents.samples);
    // Until a filter is applied, the displayed samples are a copy of the raw ones, and the view
    // spans samples 0..N-1.
    data_.ViewSamples = data_.Samples;
    data_.ViewFirst = 0;
    data_.ViewLast = data_.N - 1;
    data_.Loaded = true;
    FormActivate();
    return true;
}

// Writes the raw samples, never the filtered ones.
bool TRGDoc::SaveToFile() { return writeTdr(data_.Samples); }

bool TRGDoc::writeTdr(const QByteArray &samples)
{
    TRGParams params;
    GetParams(params);   // settles the marker positions the header is checked against
    restateStoredMarkers(data_.Header, data_.MarkerPos, data_.N);
    // On a failed write Modified stays set, so closing still asks about saving.
    if (!writeTdrFile(data_.FileName, data_.Header, samples, data_.N)) {
        showMessage(this, GetMsg(QStringLiteral("Не удается сохранить файл по неизвестной причине!"), 34),
                    GetMsg(QStringLiteral("Ошибка"), 28), prompt::Buttons::Ok, prompt::Icon::Error);
        return false;
    }
    data_.Modified = false;
    // The caption loses its " *". It shows the name just written: a name typed but not yet
    // applied is no part of the saved file.
    refreshCaption(data_.Header.name());
    // From now on, closing saves in place instead of opening Save As.
    data_.FromDevice = false;
    return true;
}

bool TRGDoc::ExportCsv(const QString &FileName) { return exportCsv(FileName, data_.Samples); }

bool TRGDoc::exportCsv(const QString &fileName, const QByteArray &samples)
{
    TRGParams params;
    GetParams(params);
    CsvLabels labels;
    // Without a host the labels fall back to the velocity-factor unit's own label and "R:".
    labels.kukLabel = host_ ? host_->velocityFactorLabel() : QString::fromLatin1(KukUnitLabel(GetKukUnit()));
    labels.impedanceLabel = host_ ? host_->impedanceLabel() : QStringLiteral("R:");
    // The values follow the user's decimal separator, so that a spreadsheet reads them.
    switch (saveFileSafely(fileName, CsvExportBytes(data_.Header, params, samples, labels, QLocale()))) {
    case SaveFileStatus::Ok:
        return true;
    // Only a file that cannot be created gets the open error; a failed write falls through to the
    // general message below.
    case SaveFileStatus::CannotCreate:
        showMessage(this, GetMsg(QStringLiteral("Ошибка открытия файла"), 21), QApplication::applicationDisplayName());
        return false;
    case SaveFileStatus::WriteFailed:
        break;
    }
    showMessage(this, GetMsg(QStringLiteral("Не удается сохранить файл по неизвестной причине!"), 34),
                GetMsg(QStringLiteral("Ошибка"), 28), prompt::Buttons::Ok, prompt::Icon::Error);
    return false;
}

bool TRGDoc::confirmReplace(const QString &fileName)
{
    // The file dialog's own question, asked here because the CSV export writes another name
    // than the one chosen.
    const QString text = QCoreApplication::translate("QFileDialog", "%1 already exists.\nDo you want to replace it?")
                             .arg(QFileInfo(fileName).fileName());
    return showMessage(this, text, QCoreApplication::translate("QFileDialog", "Save As"), prompt::Buttons::YesNo,
                       prompt::Icon::Warning)
           == prompt::Answer::Yes;
}

bool TRGDoc::SaveAs()
{
    SettingsStore store;
    prompt::FileRequest request;
    // The dialog opens in the last folder used, which is stored again below with a trailing slash.
    request.initialFolder = store.readString(QStringLiteral("LastDir"));
    request.filter = SaveAsFilter();
    request.filterIndex = SaveAsTdrType;
    request.defaultSuffix = QStringLiteral("tdr");
    request.overwritePrompt = false;   // asked below, about the file that is really written
    // A live document suggests the message-36 name followed by " - " rather than its port-based
    // file name.
    request.fileName = data_.Live ? GetMsg(QStringLiteral("Рефлектограмма"), 36) + QStringLiteral(" - ") : data_.FileName;
    // The replace-with-filtered box is only offered while a filter is set.
    if (FilterIndex >= 0)
        request.checkBoxCaption = GetMsg(QStringLiteral("Заменить результатом фильтрации"), 38);
    for (;;) {
        const prompt::FileResult result = prompter().saveFile(this, request);
        if (!result.accepted || result.files.isEmpty())
            return false;
        const QString chosen = result.files.first();
        // The target decides, from the chosen name and filter, which file is really written and
        // whether it is a CSV export.
        const SaveAsTarget target = saveAsTarget(chosen, result.filterIndex);
        if (QFileInfo::exists(target.writtenFile) && !confirmReplace(target.writtenFile)) {
            // As the dialog does: back to it with the choice made.
            request.fileName = chosen;
            request.filterIndex = result.filterIndex;
            request.checkBoxChecked = result.checkBoxChecked;
            continue;
        }
        store.writeString(QStringLiteral("LastDir"), QFileInfo(chosen).absolutePath() + u'/');
        // The ticked box writes the displayed (filtered) samples; the raw ones stay untouched.
        const QByteArray &samples = result.checkBoxChecked ? data_.ViewSamples : data_.Samples;
        if (target.csv)
            return exportCsv(target.writtenFile, samples);   // name, caption and Modified stay
        data_.FileName = target.writtenFile;
        return writeTdr(samples);
    }
}

// ---- filtering ----------------------------------------------------------------------------

void TRGDoc::SetFilter(int index, const TFirFilter &filter)
{
    // Only records the filter; ApplyFilter uses it.
    FilterIndex = index;
    Filter = filter;
}

void TRGDoc::ClearFilter()
{
    FilterIndex = -1;
    // count clamps N to the samples present, so the end mark after N samples is never copied;
    // ViewSamples grows when shorter but never shrinks.
    const qsizetype count = std::clamp<qsizetype>(data_.N, 0, data_.Samples.size());
    if (data_.ViewSamples.size() < count)
        data_.ViewSamples.resize(count);
    std::copy_n(data_.Samples.constBegin(), count, data_.ViewSamples.begin());
}

void TRGDoc::ApplyFilter()
{
    if (FilterIndex < 0)
        return;
    TRGParams params;
    GetParams(params);
    const qsizetype count = std::clamp<qsizetype>(data_.N, 0, data_.Samples.size());
    // Filters only the first count raw samples, against the trace's baseline.
    const QByteArray filtered = ApplyFirFilter(Filter, data_.Samples.first(count), params.Baseline);
    // The live document's display buffer is longer than the trace; only the trace is replaced.
    if (data_.ViewSamples.size() < filtered.size())
        data_.ViewSamples.resize(filtered.size());
    std::copy(filtered.constBegin(), filtered.constEnd(), data_.ViewSamples.begin());
}

// ---- closing ------------------------------------------------------------------------------

QString TRGDoc::closeQuestion() const
{
    // Data from the device has no file yet, so the question names nothing.
    if (data_.FromDevice)
        return GetMsg(QStringLiteral("Сохранить данные в файл?"), 31);
    return QStringLiteral("%1 %2,\n%3 %4")
        .arg(GetMsg(QStringLiteral("Сохранить изменения в"), 29), data_.Header.name(),
             GetMsg(QStringLiteral(" размещенном в"), 30), data_.FileName);
}

void TRGDoc::FormClose(TCloseAction &Action)
{
    // The live document is refilled by every frame: there is nothing of the user's to keep.
    if (data_.Live)
        data_.Modified = false;
    // keep set means the window stays open and Action becomes caNone.
    bool keep = false;
    if (data_.Modified) {
        // The caption names the document: when the program quits, one question follows another.
        TRGParams params;
        GetParams(params);
        const QString caption = QStringLiteral("%1 - %2").arg(params.Title, GetMsg(QStringLiteral("Данные DO-624"), 32));
        switch (showMessage(this, closeQuestion(), caption, prompt::Buttons::YesNoCancel, prompt::Icon::Question)) {
        case prompt::Answer::Yes: {
            // A cancelled or failed save keeps the window: closing never drops unsaved data.
            // So does a Save As that wrote only a CSV export, which is no copy of the reflectogram.
            const bool saved = data_.FromDevice ? SaveAs() : SaveToFile();
            keep = !saved || data_.Modified;
            break;
        }
        case prompt::Answer::No:
            break;
        // Cancel, or dismissing the box, keeps the window.
        default:
            keep = true;
            break;
        }
    }
    if (keep) {
        Action = TCloseAction::caNone;
        closingAccepted_ = false;
        return;
    }
    Action = TCloseAction::caFree;
    closingAccepted_ = true;
    Q_EMIT closing();   // the live loop stops: no exchange for a window that is going
    // The samples are freed only after the close has been accepted and announced.
    data_.Samples.clear();
    data_.ViewSamples.clear();
    data_.Loaded = false;
}

void TRGDoc::closeEvent(QCloseEvent *event)
{
    // caNone is mapped to ignoring the event, which keeps the window open.
    TCloseAction action = TCloseAction::caFree;
    FormClose(action);
    if (action == TCloseAction::caNone)
        event->ignore();
    else
        event->accept();
}

// Without a linkFacts_ callback, default LinkFacts are used.
void TRGDoc::GetParams(TRGParams &params) { ::GetParams(data_, params, linkFacts_ ? linkFacts_() : LinkFacts{}); }

double TRGDoc::SampleDistance(double position)
{
    TRGParams params;
    GetParams(params);
    return ::SampleDistance(params, position);
}

// ---- painting and view --------------------------------------------------------------------

QSize TRGDoc::graphSize() const
{
    // The picture has a 10-pixel margin on each side, and loses the scroll bar's height while the
    // bar shows; it is never smaller than 1 x 1.
    const int scrollHeight = ui->DocScroll->isVisibleTo(this) ? ui->DocScroll->height() : 0;
    return QSize(std::max(width() - 20, 1), std::max(height() - 20 - scrollHeight, 1));
}

void TRGDoc::PaintGraph(QImage *picture)
{
    if (!picture)
        return;
    // Clearing resized_ stops the pending resize refresh from painting a second time.
    resized_ = false;
    TRGParams params;
    if (data_.Loaded)
        GetParams(params);
    // geometry_ keeps the drawn layout for the mouse handlers' hit tests and marker columns.
    geometry_ = paintReflectogram(*picture, graphSize(), Scheme, data_, params);
}

void TRGDoc::PaintGraphFor(QImage &picture, QSize size, const RGScheme &scheme)
{
    TRGParams params;
    if (data_.Loaded)
        GetParams(params);
    // Leaves geometry_ and the on-screen picture alone, so a picture of another size or scheme can
    // be drawn without disturbing the mouse handling.
    paintReflectogram(picture, size, scheme, data_, params);
}

void TRGDoc::repaintPicture()
{
    PaintGraph(&ui->DocImage->picture());
    ui->DocImage->update();
}

bool TRGDoc::fieldsShowThis() const { return host_ && host_->showsDocument(this); }

void TRGDoc::FormActivate()
{
    const bool showsThis = fieldsShowThis();
    if (data_.Loaded && showsThis) {
        TRGParams params;
        GetParams(params);
        // The fields show distances from the origin, so the pre-pulse stretch is subtracted;
        // ApplyPanelValue adds it back.
        host_->setMarkerField(0, markerFieldText(params.Marker1Dist - data_.PrePulse));
        host_->setMarkerField(1, markerFieldText(params.Marker2Dist - data_.PrePulse));
        host_->setStatusText(markerDistanceText(params, lengthUnitText(params.Units)));
        host_->showName(params.Name);
    }
    if (showsThis)
        for (int k = 0; k < 2; ++k)
            host_->tintMarkerField(k, Scheme.markerColours[size_t(k)] | MarkerFieldTint);
    repaintPicture();
}

void TRGDoc::setScrollRange(int maximum)
{
    // With signals blocked, changing the range cannot fire DocScrollChange and move the view.
    const QSignalBlocker blocker(ui->DocScroll);
    ui->DocScroll->setRange(0, std::max(maximum, 0));
}

void TRGDoc::Zoom(int step)
{
    // No result means the zoom is refused, and the view and the bar stay as they are.
    const std::optional<ZoomResult> zoom = zoomView({data_.ViewFirst, data_.ViewLast}, data_.N, step);
    if (!zoom)
        return;
    data_.ViewFirst = zoom->view.first;
    data_.ViewLast = zoom->view.last;
    {
        const QSignalBlocker blocker(ui->DocScroll);
        ui->DocScroll->setSingleStep(zoom->scroll.smallChange);
        ui->DocScroll->setPageStep(zoom->scroll.largeChange);
        setScrollRange(zoom->scroll.maximum);
        ui->DocScroll->setValue(zoom->scroll.position);
    }
    // The range decides whether the bar shows, and so the picture's height.
    FormResize();
    repaintPicture();
}

void TRGDoc::DocScrollChange(int position)
{
    const std::optional<ViewWindow> view =
        scrollView({data_.ViewFirst, data_.ViewLast}, data_.N, ui->DocScroll->maximum(), position);
    if (!view)
        return;
    data_.ViewFirst = view->first;
    data_.ViewLast = view->last;
    repaintPicture();
}

void TRGDoc::wheelEvent(QWheelEvent *event)
{
    const QPoint angle = event->angleDelta();
    const int delta = angle.y() != 0 ? angle.y() : angle.x();   // Shift turns the wheel sideways on some systems
    // Shift zooms by the wheel's steps; otherwise the bar moves, and its valueChanged signal
    // scrolls the view.
    if (event->modifiers() & Qt::ShiftModifier)
        Zoom(wheelZoomStep(delta));
    else
        ui->DocScroll->setValue(ui->DocScroll->value() + wheelScrollDelta(ui->DocScroll->singleStep(), delta));
    event->accept();
}

void TRGDoc::N3Click() { Zoom(1); }
void TRGDoc::N4Click() { Zoom(-1); }

void TRGDoc::N5Click()
{
    data_.ViewFirst = 0;
    data_.ViewLast = data_.N - 1;
    // A range of 0 makes FormResize hide the bar.
    setScrollRange(0);
    FormResize();
    repaintPicture();
}

void TRGDoc::N2Click()
{
    if (const std::optional<ViewWindow> view = areaAroundMarkers(data_.MarkerPos[0], data_.MarkerPos[1], data_.N)) {
        data_.ViewFirst = view->first;
        data_.ViewLast = view->last;
        // The bar's maximum is the last possible first sample and its value is the new first
        // sample, so scrolling keeps the window's width.
        setScrollRange(data_.N - view->span() - 1);
        {
            const QSignalBlocker blocker(ui->DocScroll);
            ui->DocScroll->setValue(view->first);
        }
        FormResize();
        repaintPicture();
    }
}

void TRGDoc::FormResize()
{
    QScrollBar *bar = ui->DocScroll;
    // The bar shows or hides by its maximum; the picture then takes the height that is left, and
    // the bar sits 17 pixels high right under it.
    const bool barVisible = scrollBarVisible(bar->maximum());
    bar->setVisible(barVisible);
    const int imageHeight = std::max(height() - 20 - (barVisible ? bar->height() : 0), 1);
    ui->DocImage->setGeometry(10, 10, std::max(width() - 20, 1), imageHeight);
    bar->setGeometry(ui->DocImage->x(), ui->DocImage->y() + imageHeight, ui->DocImage->width(), 17);
    resized_ = true;
}

void TRGDoc::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    FormResize();
    resizeRefresh_->start();
}

void TRGDoc::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Spontaneous shows, such as restoring from the system's minimise, skip the layout and field
    // refresh.
    if (event->spontaneous())
        return;
    FormResize();
    FormActivate();
    LocalizeForm(this);
}

void TRGDoc::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Only counts when this widget is itself the top-level window being activated.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && isWindow())
        MdiActivated();
}

void TRGDoc::MdiActivated()
{
    Q_EMIT ownerRefreshRequested();
    Q_EMIT activated(this);
    // The main window's marker, name and status fields still show the document that was in
    // front; this document's activation refresh puts its own values there, as its showing does,
    // before a marker drag or a save can read them back.
    FormActivate();
}

void TRGDoc::ShowAndActivate()
{
    show();
    Q_EMIT activated(this);
}

// ---- markers and mouse --------------------------------------------------------------------

bool TRGDoc::insideImage(int x, int y) const
{
    return x >= 0 && x < geometry_.width && y >= 0 && y < geometry_.height;
}

int TRGDoc::nearMarker(int x) const
{
    // Markers at columns 100 and 105 and x = 103 are both within 10 pixels; the loop ends on
    // marker 2 and returns 1.
    int found = -1;
    for (int k = 0; k < 2; ++k)
        if (std::abs(x - geometry_.markerPixels[size_t(k)]) < MarkerGrabDistance)
            found = k;   // marker 2 wins when both are that near
    return found;
}

void TRGDoc::BeginSetMarker(int marker)
{
    // & 1 keeps the index at 0 or 1.
    armedMarker_ = marker & 1;
    setFocus();
    currentPopup_ = PopupMenu2;
    // Grabbing lets a click outside the picture still reach it, where a right click disarms.
    if (ui->DocImage->isVisible())
        ui->DocImage->grabMouse();
    pauseInto(markerPause_);
}

void TRGDoc::CancelSetMarker()
{
    armedMarker_ = -1;
    movingMarker_ = -1;
    ui->DocImage->releaseMouse();
    ui->DocImage->unsetCursor();
    currentPopup_ = PopupMenu1;
    // The repaint wipes any XOR line left on the picture.
    repaintPicture();
    lastLineX_ = -1;
    markerPause_.reset();
}

void TRGDoc::N11Click() { BeginSetMarker(0); }
void TRGDoc::N21Click() { BeginSetMarker(1); }
void TRGDoc::N6Click() { CancelSetMarker(); }

void TRGDoc::BeginAreaSelect()
{
    areaSelecting_ = true;
    areaStarted_ = false;
    if (ui->DocImage->isVisible())
        ui->DocImage->grabMouse();
    // The first press starts the band; until then moves draw nothing.
    ui->DocImage->setCursor(Qt::DragMoveCursor);
    lastLineX_ = -1;
    if (host_)
        host_->showAreaSelecting(true);
    pauseInto(areaPause_);
}

void TRGDoc::endAreaSelect()
{
    areaSelecting_ = false;
    areaStarted_ = false;
    ui->DocImage->releaseMouse();
    ui->DocImage->unsetCursor();
    if (host_)
        host_->showAreaSelecting(false);
    areaPause_.reset();
}

void TRGDoc::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        CancelSetMarker();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TRGDoc::mouseMoveEvent(QMouseEvent *event)
{
    if (cursor().shape() != Qt::ArrowCursor)
        unsetCursor();
    QWidget::mouseMoveEvent(event);
}

void TRGDoc::DocImageContextMenu(const QPoint &pos)
{
    // While the picture holds the mouse a right click outside it only disarms the marker.
    if (!ui->DocImage->rect().contains(pos))
        return;
    if (armedMarker_ >= 0 || areaSelecting_)
        ui->DocImage->releaseMouse();   // the menu needs the mouse
    // N6 may cancel the marker while the menu runs; the mouse is only grabbed again when the
    // marker is still armed.
    currentPopup_->exec(ui->DocImage->mapToGlobal(pos));
    if (armedMarker_ >= 0 && ui->DocImage->isVisible())
        ui->DocImage->grabMouse();
}

void TRGDoc::showHint(const QString &text, const QPoint &picturePoint, bool atOnce)
{
    ui->DocImage->setToolTip(text);
    if (text.isEmpty()) {
        QToolTip::hideText();
        return;
    }
    // Otherwise the text is only set, and the tooltip shows after the usual hover delay.
    if (atOnce || QToolTip::isVisible())
        QToolTip::showText(ui->DocImage->mapToGlobal(picturePoint), text, ui->DocImage);
}

void TRGDoc::DocImageMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers, int x, int y)
{
    if (button == Qt::RightButton) {
        if (armedMarker_ >= 0 && !insideImage(x, y))
            CancelSetMarker();
        return;
    }
    if (button != Qt::LeftButton)
        return;
    if (areaSelecting_) {
        areaStarted_ = true;
        areaStartX_ = x;
        areaLastX_ = x;
        // A press outside the picture ends the selection without zooming, since endAreaSelect
        // clears areaStarted_.
        if (x < 0 || x > geometry_.width || y < 0 || y > geometry_.height)
            endAreaSelect();
        ui->DocImage->setToolTip(QString());
        return;
    }
    if (armedMarker_ >= 0) {
        // A click inside places the armed marker; inside or outside, the marker is disarmed
        // afterwards.
        if (insideImage(x, y)) {
            movingMarker_ = armedMarker_;
            placeMovingMarker(x);
        }
        CancelSetMarker();
        return;
    }
    const int marker = nearMarker(x);
    if (marker >= 0) {
        movingMarker_ = marker;
        // lastLineX_ is the line already drawn, so the first XOR on moving erases it.
        lastLineX_ = geometry_.markerPixels[size_t(marker)];
        ui->DocImage->setCursor(Qt::SplitHCursor);
        pauseInto(markerPause_);
    }
}

void TRGDoc::DocImageMouseMove(Qt::MouseButtons, Qt::KeyboardModifiers, int x, int y)
{
    const int W = geometry_.width;
    const SampleMapping mapping({data_.ViewFirst, data_.ViewLast}, W);
    if (armedMarker_ >= 0) {
        if (insideImage(x, y)) {
            ui->DocImage->setCursor(ApplicationCursor(MarkerCursorNumber, Qt::CrossCursor));
            movingMarker_ = armedMarker_;
            if (lastLineX_ == -1)
                lastLineX_ = geometry_.markerPixels[size_t(armedMarker_)];
        } else {
            movingMarker_ = -1;
            ui->DocImage->setCursor(Qt::ForbiddenCursor);
        }
    }
    if (movingMarker_ >= 0) {
        // Columns are clamped to 1..W, so the line and read-out never leave the picture.
        const int held = std::clamp(x, 1, std::max(W, 1));
        TRGParams params;
        GetParams(params);
        const std::int32_t sample = mapping.sampleAt(held);
        const QString hint = dragReadout(params, data_.PrePulse, movingMarker_, data_.viewSample(sample),
                                         mapping.positionAt(held));
        // The hint sits 25 pixels above the trace's height at the previous sample, clamped to the
        // picture's top.
        const int traceTop = std::max(traceY(geometry_.plotHeight, data_.viewSample(std::max(sample - 1, 0))), 0);
        showHint(hint, QPoint(held, traceTop - 25), true);
        QImage &picture = ui->DocImage->picture();
        // XOR twice: the first call erases the previous line, the second draws the new one.
        xorMarkerLine(picture, Scheme, geometry_, movingMarker_, lastLineX_);
        xorMarkerLine(picture, Scheme, geometry_, movingMarker_, held);
        lastLineX_ = held;
        ui->DocImage->update();
        return;
    }
    if (armedMarker_ >= 0)
        return;
    if (areaSelecting_) {
        if (areaStarted_) {
            QImage &picture = ui->DocImage->picture();
            xorSelectionBand(picture, geometry_, areaStartX_, areaLastX_);
            xorSelectionBand(picture, geometry_, areaStartX_, x);
            areaLastX_ = x;
            ui->DocImage->update();
        }
        return;
    }

    const int marker = nearMarker(x);
    ui->DocImage->setCursor(marker >= 0 && y >= 0 && y <= geometry_.height ? Qt::SplitHCursor : Qt::ArrowCursor);
    if (!data_.Loaded)
        return;
    TRGParams params;
    GetParams(params);
    const std::int32_t sample = marker >= 0 ? mapping.sampleAt(geometry_.markerPixels[size_t(marker)])
                                            : mapping.sampleAt(std::clamp(x, 1, std::max(W, 1)));
    // The status line is only rewritten for a marker while the trace has a positive peak and the
    // fields show this document.
    if (marker >= 0 && params.Peak > 0.0 && fieldsShowThis())
        host_->setStatusText(markerDistanceText(params, readoutUnitText(params.Units)));
    const QString hint = hoverReadout(params, data_.PrePulse, marker >= 0, data_.viewSample(sample), sample);
    // The hint is only shown again when its text changes, which keeps the tooltip from flickering.
    if (hint != ui->DocImage->toolTip())
        showHint(hint, QPoint(x, y), false);
}

void TRGDoc::placeMovingMarker(int x)
{
    const int k = movingMarker_;
    // The release column is clamped to 0..W before it becomes a sample position.
    const int held = std::clamp(x, 0, geometry_.width);
    const double position = SampleMapping({data_.ViewFirst, data_.ViewLast}, geometry_.width).positionAt(held);
    const std::uint16_t stored = storedMarkerFromPosition(position, data_.N, data_.Header.ScaleExp);
    (k == 0 ? data_.Header.Marker1 : data_.Header.Marker2) = stored;
    data_.MarkerPos[size_t(k)] = position;
    ui->DocImage->unsetCursor();
    movingMarker_ = -1;
    data_.Modified = true;
    // Takes the name field into the header as well: mode 2 marks Modified when the name differs,
    // and mode 3 writes it again.
    ApplyPanelValue(2);
    ApplyPanelValue(3);
    FormActivate();
    lastLineX_ = -1;
    markerPause_.reset();
}

void TRGDoc::DocImageMouseUp(Qt::MouseButton button, Qt::KeyboardModifiers, int x, int)
{
    if (button == Qt::LeftButton && movingMarker_ >= 0 && armedMarker_ < 0) {
        placeMovingMarker(x);
        return;
    }
    if (areaSelecting_ && areaStarted_) {
        const SampleMapping mapping({data_.ViewFirst, data_.ViewLast}, geometry_.width);
        const int a = mapping.sampleAt(areaStartX_);
        // The selection's two ends become samples; when areaFromSelection gives nothing, the view
        // stays the same.
        const int e = mapping.sampleAt(std::max(x, 0));
        if (const std::optional<ViewWindow> view = areaFromSelection(a, e, data_.N)) {
            data_.ViewFirst = view->first;
            data_.ViewLast = view->last;
        }
        endAreaSelect();
        // Zoom(0) keeps the width and only recomputes the scroll bar for the new view.
        Zoom(0);
        FormActivate();
        lastLineX_ = 0;
    }
}

// ---- panel values -------------------------------------------------------------------------

QString TRGDoc::nameFieldText(const TRGParams &params) const
{
    // A background document keeps its own name: the field shows another document.
    if (fieldsShowThis())
        return host_->nameField();
    return params.Name;
}

void TRGDoc::RefreshCaption()
{
    // The live document is named after its port, which the settings dialog may change, until
    // it is saved under a file name of the user's (always a full path).
    if (data_.Live && !QFileInfo(data_.FileName).isAbsolute()) {
        TRGParams params;
        GetParams(params);
        data_.FileName = params.Path;
    }
    refreshCaption(data_.Header.name());
}

void TRGDoc::refreshCaption(const QString &name)
{
    // For example "C:/data/a.tdr - Cable 1 *", where " *" marks unsaved changes.
    setWindowTitle(QStringLiteral("%1 - %2%3").arg(data_.FileName, name, data_.Modified ? QStringLiteral(" *") : QString()));
}

void TRGDoc::ApplyPanelValue(int mode)
{
    TRGParams params;
    GetParams(params);
    switch (mode) {
    case 0:
    case 1: {
        if (!fieldsShowThis())
            return;
        // A text that is no number leaves the marker where it was.
        const std::optional<double> typed = leadingNumberIfAny(host_->markerField(mode));
        if (!typed)
            return;
        // value must lie in 0..Length; with N = 1001 and Length = 500, a value of 250 puts the
        // marker at sample position 1000 x 250 / 500 = 500.
        const double value = *typed + data_.PrePulse;
        if (!(value >= 0.0 && value <= params.Length))
            return;
        const size_t k = size_t(mode);
        data_.MarkerPos[k] = (data_.N - 1) * value / params.Length;
        const std::uint16_t stored = storedMarkerFromPosition(data_.MarkerPos[k], data_.N, data_.Header.ScaleExp);
        (mode == 0 ? data_.Header.Marker1 : data_.Header.Marker2) = stored;
        data_.Modified = true;
        return;
    }
    case 2: {
        const QString text = nameFieldText(params);
        if (text == params.Name)
            return;
        data_.Header.setNameText(text);
        refreshCaption(text);
        data_.Modified = true;
        return;
    }
    case 3: {
        const QString text = nameFieldText(params);
        data_.Header.setNameText(text);
        refreshCaption(text);
        return;
    }
    case 4:
        // A negative index means no range is selected, and the header keeps its own.
        if (host_ && host_->rangeIndex() >= 0)
            data_.Header.RangeExp = std::uint8_t(host_->rangeIndex());
        return;
    default:
        return;
    }
}

// ---- exchange gate ------------------------------------------------------------------------

void TRGDoc::pauseInto(std::optional<ExchangePause> &pause)
{
    // Without a gate nothing pauses; a holder already set is kept, so repeated calls never stack
    // pauses.
    if (gate_ && !pause)
        pause.emplace(*gate_);
}
