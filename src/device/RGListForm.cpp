/*
 * Lists the device's RG list entries in a child window of an MDI area and opens one through the
 * entry opener. The reading runs on the device's thread via DeviceThread::await under a wait
 * cursor. entryNumbers_ holds each row's entry number in the same order as the rows. The window
 * also watches its MDI frame: while the user drags or resizes it, or while it is minimised, it
 * holds a pause on the exchange gate, and it gives the pause back on release, restore or close.
 * ShowNotebookWindow creates the window once, keeps it in the caller's field and brings it to the
 * front.
 */
#include "device/RGListForm.h"

#include "ui_RGListForm.h"

#include "device/DeviceThread.h"
#include "localisation/LocalizeForm.h"
#include "platform/Colors.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPainter>
#include <QPointer>
#include <QScopeGuard>
#include <QShowEvent>
#include <QStyledItemDelegate>
#include <QWindowStateChangeEvent>

namespace {
constexpr std::uint32_t GradientColour = 0xEEDCC8;
constexpr std::uint32_t White = 0xFFFFFF;
// Arguments of setGate: GateClosed takes a pause on the exchange, and GateOpen gives it back.
constexpr bool GateClosed = false;
constexpr bool GateOpen = true;
// Draws each cell as usual, then its right and bottom grid lines.
class GridLinesDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::paint(painter, option, index);
        const QRect cell = option.rect;
        painter->save();
        // Drawn after the cell in the palette's midlight colour, so the lines sit on top of the
        // cell's background.
        painter->setPen(option.palette.color(QPalette::Midlight));
        painter->drawLine(cell.topRight(), cell.bottomRight());
        painter->drawLine(cell.bottomLeft(), cell.bottomRight());
        painter->restore();
    }
};
} // namespace

TRGListWnd::TRGListWnd(QWidget *owner) : QWidget(owner), ui(std::make_unique<Ui::RGListWnd>())
{
    ui->setupUi(this);
    MarkAsForm(this);
    QPalette statusPalette = ui->StatusBar1->palette();
    statusPalette.setColor(QPalette::Window, fromTColor(GradientColour));
    ui->StatusBar1->setPalette(statusPalette);
    ui->StatusBar1->setAutoFillBackground(true);
    ui->RGListView->setItemDelegate(new GridLinesDelegate(ui->RGListView));
    ui->RGListView->header()->setSectionsMovable(false);
    ui->RGListView->header()->setMinimumSectionSize(0);   // narrow columns keep their share
    ui->RGListView->installEventFilter(this);   // the window sees the keys first
    // The open button stays disabled until a reading lists at least one entry.
    ui->Button3->setEnabled(false);
    connect(ui->Button1, &QPushButton::clicked, this, &TRGListWnd::Button1Click);
    connect(ui->Button3, &QPushButton::clicked, this, &TRGListWnd::Button3Click);
    connect(ui->RGListView, &QTreeWidget::itemDoubleClicked, this, &TRGListWnd::RGListViewDblClick);
}

TRGListWnd::~TRGListWnd() = default;

std::optional<int> TRGListWnd::EntryNumberAt(int row) const
{
    // Gives no number for a row outside the list, such as -1 or any row past the last entry.
    if (row < 0 || std::size_t(row) >= entryNumbers_.size())
        return std::nullopt;
    return entryNumbers_[std::size_t(row)];
}

void TRGListWnd::Button1Click()
{
    // Sized to RGListCapacity before the reading, which fills it in place.
    std::vector<TRGListEntry> entries(RGListCapacity);
    // The list and the row-to-entry map are cleared together, so an empty reading leaves both
    // empty.
    ui->RGListView->clear();
    entryNumbers_.clear();
    const QPointer<TRGListWnd> self(this);
    {
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        // Restores the cursor when the block is left, however the wait ends.
        const auto restoreCursor = qScopeGuard([] { QGuiApplication::restoreOverrideCursor(); });
        // The reading's result is not looked at: whatever entries arrived are listed.
        DeviceThread::instance().await([&entries] {
            if (LinkCheckDevice())
                LinkReadRGList(entries);
        });
    }
    // The window deletes itself once closed, which may happen while it waits.
    if (!self || closing_)
        return;
    QTreeWidget *list = ui->RGListView;
    QList<QTreeWidgetItem *> items;
    for (const RGListRow &row : RGListRows(entries)) {
        // Row i of the view maps to entryNumbers_[i] because both are appended in the same loop.
        entryNumbers_.push_back(row.entryNumber);
        items << new QTreeWidgetItem(row.texts);
    }
    list->addTopLevelItems(items);
    ui->Button3->setEnabled(!items.isEmpty());
    // The first entry is selected, so the open button works at once.
    if (!items.isEmpty())
        list->setCurrentItem(items.first());
}

void TRGListWnd::Button3Click()
{
    // Only the first selected row is opened.
    const QModelIndexList selected = ui->RGListView->selectionModel()->selectedRows();
    if (selected.isEmpty())
        return;
    if (const std::optional<int> entry = EntryNumberAt(selected.first().row()); entry && openEntry_)
        openEntry_(*entry);
}

void TRGListWnd::RGListViewDblClick()
{
    if (!ui->RGListView->selectedItems().isEmpty())
        Button3Click();
}

void TRGListWnd::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // closing_ is cleared at each show, and the frame is checked again because the parent may have
    // changed.
    closing_ = false;
    watchFrame();
    if (!event->spontaneous())
        FormShow();
}

void TRGListWnd::FormShow()
{
    LocalizeForm(this);
    FormResize();
    if (ui->RGListView->topLevelItemCount() == 0) {
        // The first reading waits until the window has been painted, so it never shows frozen
        // and empty while the device answers.
        if (!refreshQueued_) {
            refreshQueued_ = true;
            // Queued so the call runs after the show has been handled. refreshQueued_ keeps
            // repeated shows from queueing a second reading.
            QMetaObject::invokeMethod(
                this,
                [this] {
                    refreshQueued_ = false;
                    // A window hidden again before the queued call runs does not read.
                    if (!isVisible())
                        return;
                    // Painted at once so the empty window appears before the blocking read starts.
                    window()->repaint();
                    Button1Click();
                },
                Qt::QueuedConnection);
        }
    } else {
        ui->RGListView->setFocus();
    }
}

void TRGListWnd::closeEvent(QCloseEvent *event)
{
    // A window minimised (or moved) during control mode gives the exchange back as it goes.
    if (pause_.has_value())
        setGate(GateOpen);
    // Marks the close so that a reading still waiting does not fill the list, and so frameEvent
    // ignores the frame's state changes during the close.
    closing_ = true;
    QWidget::closeEvent(event);
}

void TRGListWnd::closeWindow()
{
    // Closing the MDI frame closes the window inside it; without a frame, the window closes
    // itself.
    if (frame_)
        frame_->close();
    else
        close();
}

void TRGListWnd::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    FormResize();
}

// Pins the status bar to the bottom edge, then places the list and the buttons from LayoutRGList
// and splits the list's width among the columns. Updates of the list are off meanwhile, so it
// repaints only once.
void TRGListWnd::FormResize()
{
    QTreeWidget *list = ui->RGListView;
    QStatusBar *status = ui->StatusBar1;
    status->setGeometry(0, height() - status->height(), width(), status->height());
    const RGListLayout layout = LayoutRGList({size(), list->pos(), ui->Button1->size(), ui->Button3->size(),
                                              status->height()});
    list->setUpdatesEnabled(false);
    list->setGeometry(layout.list);
    ui->Button1->move(layout.button1);
    ui->Button3->move(layout.button3);
    const std::array<int, RGListColumnCount> widths = RGListColumnWidths(layout.list.width());
    for (int i = 0; i < RGListColumnCount; ++i)
        list->setColumnWidth(i, widths[std::size_t(i)]);
    list->setUpdatesEnabled(true);
}

void TRGListWnd::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        closeWindow();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TRGListWnd::paintEvent(QPaintEvent *)
{
    PaintFormGradient(this, rect(), GradientColour, White);
}

void TRGListWnd::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ParentChange)
        watchFrame();
}

void TRGListWnd::watchFrame()
{
    // Null when the parent is not an MDI frame, which stops watching any frame.
    auto *frame = qobject_cast<QMdiSubWindow *>(parentWidget());
    if (frame == frame_)
        return;
    // The filter moves from the old frame to the new one, so events from only one frame ever
    // arrive.
    if (frame_)
        frame_->removeEventFilter(this);
    frame_ = frame;
    if (frame_)
        frame_->installEventFilter(this);
}

bool TRGListWnd::eventFilter(QObject *watched, QEvent *event)
{
    // Esc in the list closes the window before the list itself can handle the key.
    if (watched == ui->RGListView && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        closeWindow();
        return true;
    }
    if (watched == frame_)
        frameEvent(event);
    // Frame events are only watched here and are still passed on.
    return QWidget::eventFilter(watched, event);
}

void TRGListWnd::frameEvent(QEvent *event)
{
    // A press on the frame followed by a move or a resize counts as a drag and pauses the
    // exchange; the release ends the drag. For example, press, move, move, release takes the pause
    // at the first move and gives it back at the release.
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        framePressed_ = true;
        frameDragged_ = false;
        break;
    case QEvent::Move:
    case QEvent::Resize:
        // The user drags the window by its title or its border: the exchange waits.
        if (framePressed_) {
            frameDragged_ = true;
            setGate(GateClosed);
        }
        break;
    case QEvent::MouseButtonRelease:
        if (framePressed_ && frameDragged_ && pause_.has_value())
            setGate(GateOpen);
        framePressed_ = false;
        frameDragged_ = false;
        break;
    case QEvent::WindowStateChange: {
        if (closing_)
            break;   // the frame unwinds its state as it goes
        const bool wasMinimised = static_cast<QWindowStateChangeEvent *>(event)->oldState() & Qt::WindowMinimized;
        // Minimising pauses the exchange. Any other state change while a pause is held, such as
        // restoring, gives the pause back.
        if (frame_->isMinimized() && !wasMinimised)
            setGate(GateClosed);
        else if (!frame_->isMinimized() && pause_.has_value())
            setGate(GateOpen);
        break;
    }
    default:
        break;
    }
}

void TRGListWnd::setGate(bool open)
{
    // The pause exists only while pause_ holds it. A second close while already paused takes no
    // new pause, and with no gate set nothing is paused.
    if (open)
        pause_.reset();
    else if (gate_ && !pause_)
        pause_.emplace(*gate_);
}

void ShowNotebookWindow(QMdiArea &area, QPointer<QWidget> &notebookField, ExchangeGate &gate,
                        const std::function<void(int entry)> &openEntry, const std::function<void()> &ownerRefresh)
{
    // The field is empty when no window has been made yet, or when the frame has been deleted on
    // close. In that case a new window is built.
    if (!notebookField) {
        auto *window = new TRGListWnd;
        window->SetEntryOpener(openEntry);
        window->SetExchangeGate(gate);
        QMdiSubWindow *frame = area.addSubWindow(window);   // the area owns it; it goes when closed
        frame->setAttribute(Qt::WA_DeleteOnClose);
        const QSize room = area.viewport()->size();
        // Centres the frame in the viewport: an 800×600 viewport and a 400×300 frame give (200,
        // 150), and a frame larger than the viewport sits at 0.
        frame->move(std::max(0, (room.width() - frame->width()) / 2), std::max(0, (room.height() - frame->height()) / 2));
        notebookField = window;
    }
    // The MDI frame is shown rather than the window itself; a window without a parent is shown on
    // its own.
    QWidget *frame = notebookField->parentWidget() ? notebookField->parentWidget() : notebookField.data();
    frame->show();
    if (auto *child = qobject_cast<QMdiSubWindow *>(frame))
        area.setActiveSubWindow(child);
    // Runs after every call, whether the window was just made or already existed.
    if (ownerRefresh)
        ownerRefresh();
}
