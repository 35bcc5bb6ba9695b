/*
 * Drives the open-reflectogram list panel: one tree row per document that holds samples, with its
 * number, colour swatch and the DocListColumns cells. rows_ runs parallel to the view's top-level
 * items, index for index, and keeps each document's swatch through rebuilds. RefreshDocList is the
 * single entry point the frame calls on a rebuild, an activation, a destruction or a live range
 * change. Selection changes enable comparison or bring a document forward, and openComparison
 * copies the selected traces into a new comparison window inside the MDI area.
 */
#include "shell/DocListPart.h"

#include "documents/RGForm.h"
#include "localisation/LocalizeForm.h"
#include "shell/FrameChildren.h"
#include "shell/MainImages.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QDockWidget>
#include <QEvent>
#include <QHeaderView>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QScopedValueRollback>
#include <QSignalBlocker>
#include <QTreeWidget>

#include <optional>

namespace {
constexpr int Margin = 5;

// The parent is a QMdiSubWindow only while the document sits in the MDI area; otherwise this
// yields null and bringForward does nothing.
QMdiSubWindow *frameOf(QWidget *window) { return qobject_cast<QMdiSubWindow *>(window->parentWidget()); }
} // namespace

DocListPart::DocListPart(const Widgets &widgets, const TraceColourTable &colours, const TImageList *swatches,
                         QObject *parent)
    : QObject(parent), w_(widgets), colours_(colours), swatches_(swatches)
{
    w_.ListView1->setIconSize(QSize(16, 16));
    w_.ListView1->header()->setStretchLastSection(false);
    // Names of one kind differ at their end ("Рефлектограмма - 5", "... - 6"): a cut name keeps
    // its start and its end, and the whole text shows as the cell's tip.
    w_.ListView1->setTextElideMode(Qt::ElideMiddle);
    connect(w_.ListView1, &QTreeWidget::itemSelectionChanged, this, &DocListPart::ListView1SelectItem);
    connect(w_.bbRFGCmp, &QAbstractButton::clicked, this, &DocListPart::openComparison);
    // The chooser's items stand for columns 1 to 8 in order.
    const QList<QAction *> chooser = w_.PopupMenu2->actions();
    // The bound on chooser.size() keeps a menu with fewer than eight items from being indexed past
    // its end.
    for (int column = 1; column < doclist::ColumnCount && column - 1 < chooser.size(); ++column)
        connect(chooser[column - 1], &QAction::triggered, this, [this, column] { toggleColumn(column); });
    QHeaderView *header = w_.ListView1->header();
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(header, &QWidget::customContextMenuRequested, this, &DocListPart::showColumnChooser);
    w_.Panel5Body->installEventFilter(this);
    w_.Panel5->installEventFilter(this);
}

bool DocListPart::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == w_.Panel5Body && event->type() == QEvent::Resize)
        Panel5Resize();
    else if (watched == w_.Panel5 && event->type() == QEvent::Close && w_.Panel5->isVisible())
        Q_EMIT panelClosedByUser();
    return QObject::eventFilter(watched, event);
}

// ---- columns --------------------------------------------------------------------------------

void DocListPart::SetDocListColumnTitles(const QStringList &titles)
{
    if (!columns_.setTitles(titles))
        return;
    RebuildDocListColumns();
}

void DocListPart::RebuildDocListColumns()
{
    columns_.settleFirstRebuild();
    QStringList titles;
    for (int column : columns_.shownColumns())
        titles << columns_.title(column);
    // clear() drops every row item, so the RebuildAll refresh below must follow to fill the list
    // again under the new columns.
    w_.ListView1->clear();
    w_.ListView1->setColumnCount(int(titles.size()));
    w_.ListView1->setHeaderLabels(titles);
    const QList<QAction *> chooser = w_.PopupMenu2->actions();
    for (int column = 1; column < doclist::ColumnCount && column - 1 < chooser.size(); ++column) {
        chooser[column - 1]->setCheckable(true);
        chooser[column - 1]->setChecked(columns_.shown(column));
    }
    Panel5Resize();
    RefreshDocList(RebuildAll, nullptr);
}

void DocListPart::toggleColumn(int column)
{
    columns_.toggle(column);
    RebuildDocListColumns();
}

void DocListPart::showColumnChooser(const QPoint &atHeader)
{
    w_.PopupMenu2->popup(w_.ListView1->header()->mapToGlobal(atHeader));
}

void DocListPart::Panel5Resize()
{
    QTreeWidget *list = w_.ListView1;
    const int top = w_.bbRFGCmp->y() + w_.bbRFGCmp->height() + Margin;
    list->setGeometry(Margin, top, std::max(w_.Panel5Body->width() - 2 * Margin, 0),
                      std::max(w_.Panel5Body->height() - top - Margin, 0));
    // The columns share the list's inside, so that together they need no horizontal scrolling.
    const QList<int> widths = columns_.widths(list->width() - 2 * list->frameWidth() - list->columnCount());
    for (int i = 0; i < widths.size() && i < list->columnCount(); ++i)
        list->setColumnWidth(i, widths[i]);
}

// ---- rows -----------------------------------------------------------------------------------

QList<TRGDoc *> DocListPart::documentsHoldingSamples() const
{
    QList<TRGDoc *> documents;
    // Creation order gives new rows a stable order; documents not yet loaded get no row.
    for (QMdiSubWindow *child : w_.MDIArea->subWindowList(QMdiArea::CreationOrder))
        if (TRGDoc *document = documentOf(child); document && document->data().Loaded)
            documents << document;
    return documents;
}

int DocListPart::rowOf(const TRGDoc *document) const
{
    for (qsizetype r = 0; r < rows_.size(); ++r)
        if (rows_[r].document.data() == document)
            return int(r);
    return -1;
}

QList<TRGDoc *> DocListPart::rowDocuments() const
{
    QList<TRGDoc *> documents;
    for (const Row &row : rows_)
        documents << row.document.data();
    return documents;
}

QList<int> DocListPart::rowSwatches() const
{
    QList<int> swatches;
    for (const Row &row : rows_)
        swatches << row.swatch;
    return swatches;
}

void DocListPart::fillRowCells(QTreeWidgetItem *item, TRGDoc *document)
{
    TRGParams params;
    document->GetParams(params);
    const QStringList cells = DocListRowCells(columns_, params, document->data().Header);
    for (qsizetype i = 0; i < cells.size(); ++i) {
        item->setText(int(i) + 1, cells[i]);
        item->setToolTip(int(i) + 1, cells[i]);
    }
}

void DocListPart::appendRow(TRGDoc *document, int swatch)
{
    if (swatch < 0)
        swatch = FirstFreeSwatch(rowSwatches(), int(colours_.size()));
    auto *item = new QTreeWidgetItem;
    // The number is the row's position after appending, since rows_ has not grown yet.
    item->setText(0, QString::asprintf("%i", int(rows_.size()) + 1));
    if (swatches_)
        item->setIcon(0, swatches_->icon(swatch));
    fillRowCells(item, document);
    // rows_ and the view's items grow together; DocumentDestroyed and the selection loops rely on
    // equal indices.
    rows_ << Row{document, swatch};
    w_.ListView1->addTopLevelItem(item);   // the view owns it
}

void DocListPart::renumberRows()
{
    for (int r = 0; r < w_.ListView1->topLevelItemCount(); ++r)
        w_.ListView1->topLevelItem(r)->setText(0, QString::asprintf("%i", r + 1));
}

void DocListPart::selectOnly(int row)
{
    // The flag tells ListView1SelectItem that this selection follows a document already activated,
    // so it is not brought forward again.
    const QScopedValueRollback guard(selectingForDocument_, true);
    {
        // Signals stay blocked while the selection is rebuilt, so no half-built selection is
        // evaluated; one evaluation runs after the block ends.
        const QSignalBlocker blocker(w_.ListView1);
        w_.ListView1->clearSelection();
        if (QTreeWidgetItem *item = w_.ListView1->topLevelItem(row)) {
            item->setSelected(true);
            w_.ListView1->setCurrentItem(item, 0, QItemSelectionModel::NoUpdate);
            w_.ListView1->scrollToItem(item);
        }
    }
    ListView1SelectItem();
}

void DocListPart::RefreshDocList(int mode, TRGDoc *document)
{
    switch (mode) {
    case RebuildAll: {
        // Each document keeps its place and its colour; documents without a row get one.
        const QList<Row> kept = std::exchange(rows_, {});
        {
            const QSignalBlocker blocker(w_.ListView1);
            w_.ListView1->clear();
            const QList<TRGDoc *> documents = documentsHoldingSamples();
            for (const Row &row : kept)
                if (row.document && documents.contains(row.document.data()))
                    appendRow(row.document, row.swatch);
            for (TRGDoc *open : documents)
                if (rowOf(open) < 0)
                    appendRow(open);
        }
        ListView1SelectItem();
        return;
    }
    case DocumentActivated: {
        // A document that is unloaded or outside the MDI area gets neither a row nor a selection.
        if (!document || !document->data().Loaded || !documentsHoldingSamples().contains(document))
            return;
        int row = rowOf(document);
        if (row < 0) {
            appendRow(document);
            row = int(rows_.size()) - 1;
        }
        selectOnly(row);
        return;
    }
    case DocumentDestroyed: {
        bool removed = false;
        // Walking backwards keeps the lower indices valid while rows are removed. A row whose
        // document was already destroyed (null) is also removed here.
        for (qsizetype r = rows_.size() - 1; r >= 0; --r) {
            if (rows_[r].document && rows_[r].document.data() != document)
                continue;
            rows_.removeAt(r);
            // The same index removes the view's item because the two lists are parallel. The taken
            // item is no longer owned by the view, so it is deleted here.
            delete w_.ListView1->takeTopLevelItem(int(r));
            removed = true;
        }
        if (removed) {
            renumberRows();
            ListView1SelectItem();
        }
        return;
    }
    case LiveRangeChanged: {
        // The live document's own row shows the range just chosen, in its length column.
        const int row = rowOf(document);
        // The index within the shown columns equals the view's column index, because "№" is always
        // shown and first. A hidden length column gives -1 and nothing changes.
        const int column = int(columns_.shownColumns().indexOf(doclist::LengthColumn));
        if (row < 0 || column < 0 || !w_.ComboBox2)
            return;
        w_.ListView1->topLevelItem(row)->setText(column, w_.ComboBox2->currentText());
        return;
    }
    default:
        return;
    }
}

// ---- selection and comparison ---------------------------------------------------------------

void DocListPart::ListView1SelectItem()
{
    QList<int> unitClasses;
    TRGDoc *first = nullptr;
    for (int r = 0; r < w_.ListView1->topLevelItemCount() && r < rows_.size(); ++r) {
        TRGDoc *document = rows_[r].document;
        // Rows whose document is gone are left out of both the unit classes and the choice of
        // first document.
        if (!document || !w_.ListView1->topLevelItem(r)->isSelected())
            continue;
        if (!first)
            first = document;
        unitClasses << DocListUnitClass(document->data().Header.Units);
    }
    const DocListSelection selection = EvaluateDocListSelection(unitClasses);
    w_.bbRFGCmp->setEnabled(selection.compareEnabled);
    if (selection.bringForward && !selectingForDocument_)
        bringForward(first);
}

void DocListPart::bringForward(TRGDoc *document)
{
    QMdiSubWindow *frame = frameOf(document);
    if (!frame)
        return;
    // Restoring a minimized frame first makes the activation visible.
    if (frame->isMinimized())
        frame->showNormal();
    if (w_.MDIArea->activeSubWindow() != frame)
        w_.MDIArea->setActiveSubWindow(frame);
    document->setFocus(Qt::OtherFocusReason);
}

TRFGCompForm *DocListPart::openComparison()
{
    w_.ListView1->setFocus(Qt::OtherFocusReason);
    auto comparison = std::make_unique<TRFGCompForm>();
    comparison->setHost(comparisonHost_);
    int held = 0;
    // The first selected row decides the unit: a trace in another unit has no place on its axis.
    std::optional<int> unitClass;
    // At most MaxComparedTraces traces are taken, counting only those the comparison accepted.
    for (int r = 0; r < w_.ListView1->topLevelItemCount() && r < rows_.size() && held < MaxComparedTraces; ++r) {
        TRGDoc *document = rows_[r].document;
        // Unlike the selection check, unloaded documents are skipped here, so the unit is decided
        // by the first selected row that holds samples.
        if (!document || !w_.ListView1->topLevelItem(r)->isSelected() || !document->data().Loaded)
            continue;
        const int rowUnit = DocListUnitClass(document->data().Header.Units);
        if (!unitClass)
            unitClass = rowUnit;
        if (rowUnit != *unitClass)
            continue;
        RFGCopy copy;
        document->GetParams(copy.params);
        copy.header = document->data().Header;
        copy.samples = document->data().Samples;
        // Each trace has the colour of its row's swatch, whatever rows came and went before it.
        copy.colour = std::uint32_t(colours_[size_t(rows_[r].swatch) % colours_.size()]);
        // A copy that AddCopy refuses does not count toward the limit.
        if (comparison->AddCopy(copy))
            ++held;
    }
    if (held == 0)
        return nullptr;
    LocalizeForm(comparison.get());
    TRFGCompForm *shown = comparison.get();
    QMdiSubWindow *frame = w_.MDIArea->addSubWindow(comparison.release());   // the frame owns it from here
    // The comparison takes the frame's client area beside the list panel, as a new document does.
    const QSize client = w_.MDIArea->viewport()->size();
    const QSize least = frame->minimumSizeHint();
    // The width leaves room for the list panel plus 15 pixels, but never shrinks below the frame's
    // minimum size hint.
    frame->setGeometry(0, 0, std::max(client.width() - 15 - w_.Panel5->width(), least.width()),
                       std::max(client.height(), least.height()));
    frame->show();
    w_.MDIArea->setActiveSubWindow(frame);
    // Setup runs only once the frame is shown and active.
    shown->Setup();
    return shown;
}
