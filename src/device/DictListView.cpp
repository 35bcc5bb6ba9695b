/*
 * Implements the list used for each cable table: a flat, multi-select tree widget whose behaviour
 * on keys, drags and drops comes from callbacks the window sets. Presses and double clicks go out
 * as signals after the base class has handled them. A drag carries only a private format with an
 * empty payload, and every accepted drop is forced to a copy.
 */
#include "device/DictListView.h"

#include <QDrag>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>

#include <algorithm>

namespace {
// The drag's own type: nothing outside the window can take it.
constexpr const char *CableRowsMime = "application/x-halvoscope-cable-rows";
} // namespace

DictListView::DictListView(QWidget *parent) : QTreeWidget(parent)
{
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::CopyAction);
    header()->setSectionsMovable(false);
    header()->setStretchLastSection(false);
    // Grid lines between the cells, and the selection shown also while another control has the
    // focus.
    setStyleSheet(QStringLiteral("QTreeView::item { border-right: 1px solid #d8d8d8; border-bottom: 1px solid #d8d8d8; }"
                                 "QTreeView::item:selected { background: palette(highlight); color: palette(highlighted-text); }"));
}

int DictListView::selectedRow() const
{
    // The current item wins when it is selected. Otherwise the lowest selected row is used: with
    // rows 5 and 2 selected and no selected current item, this returns 2.
    QTreeWidgetItem *current = currentItem();
    if (current && current->isSelected())
        return indexOfTopLevelItem(current);
    const QList<int> rows = selectedRows();
    return rows.isEmpty() ? -1 : rows.first();
}

QList<int> DictListView::selectedRows() const
{
    QList<int> rows;
    for (QTreeWidgetItem *item : selectedItems())
        rows << indexOfTopLevelItem(item);
    // selectedItems() does not come in row order, so the rows are sorted; selecting row 7 and then
    // row 3 gives {3, 7}.
    std::sort(rows.begin(), rows.end());
    return rows;
}

int DictListView::rowAt(const QPoint &at) const
{
    QTreeWidgetItem *item = itemAt(at);
    return item ? indexOfTopLevelItem(item) : -1;
}

void DictListView::mousePressEvent(QMouseEvent *event)
{
    // The base class runs first, so the window already sees the row under the press selected when
    // the signal arrives.
    QTreeWidget::mousePressEvent(event);
    Q_EMIT pressed(event->position().toPoint(), event->button());
}

void DictListView::mouseDoubleClickEvent(QMouseEvent *event)
{
    QTreeWidget::mouseDoubleClickEvent(event);
    Q_EMIT doubleClicked(event->position().toPoint());
}

void DictListView::keyPressEvent(QKeyEvent *event)
{
    // Without a keyHandled callback, or when it returns false, the key gets the tree widget's
    // default handling.
    if (keyHandled && keyHandled(event)) {
        event->accept();
        return;
    }
    QTreeWidget::keyPressEvent(event);
}

void DictListView::startDrag(Qt::DropActions supportedActions)
{
    Q_UNUSED(supportedActions)
    if (startDragAllowed && !startDragAllowed())
        return;
    auto *drag = new QDrag(this);   // owned by Qt's drag handling, which deletes it
    auto *mime = new QMimeData;
    // Only the format's presence matters; targets test for it with hasFormat and never read the
    // data.
    mime->setData(QString::fromLatin1(CableRowsMime), QByteArray());
    drag->setMimeData(mime);
    // Only a copy is offered, so the source list never removes its own rows.
    drag->exec(Qt::CopyAction, Qt::CopyAction);
}

void DictListView::dragEnterEvent(QDragEnterEvent *event)
{
    if (event->mimeData()->hasFormat(QString::fromLatin1(CableRowsMime)))
        event->acceptProposedAction();
    else
        event->ignore();
}

void DictListView::dragMoveEvent(QDragMoveEvent *event)
{
    // Without a dropAccepted callback every point is refused.
    const bool accept = event->mimeData()->hasFormat(QString::fromLatin1(CableRowsMime)) && dropAccepted &&
                        dropAccepted(event->source(), event->position().toPoint());
    if (accept) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void DictListView::dropEvent(QDropEvent *event)
{
    if (!event->mimeData()->hasFormat(QString::fromLatin1(CableRowsMime))) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    // The drop is accepted before the callback runs, so a missing dropped callback still ends the
    // drag as a copy.
    if (dropped)
        dropped(event->source(), event->position().toPoint());
}
