#pragma once
// The open-reflectogram list "Менеджер РФГ" of the main window: one row per document holding
// samples, with the columns the user chose, its column chooser, and the compare command that
// opens a comparison of the selected documents. It answers its own button, column chooser and
// header; the main window owns it and calls it from its document notices.
#include "documents/RFGComp.h"
#include "shell/DocListColumns.h"
#include "shell/MainWindowState.h"

#include <QList>
#include <QObject>
#include <QPointer>

class DocumentHost;
class QAbstractButton;
class QComboBox;
class QDockWidget;
class QMdiArea;
class QMenu;
class QTreeWidget;
class QTreeWidgetItem;
class TImageList;
class TRGDoc;

class DocListPart : public QObject
{
    Q_OBJECT
public:
    // The main window's widgets the list works with.
    struct Widgets {
        QDockWidget *Panel5 = nullptr;
        QWidget *Panel5Body = nullptr;
        QAbstractButton *bbRFGCmp = nullptr;
        QTreeWidget *ListView1 = nullptr;
        QMenu *PopupMenu2 = nullptr;   // the column chooser, one item per column 1..8
        QComboBox *ComboBox2 = nullptr;   // the range list of control mode
        QMdiArea *MDIArea = nullptr;
    };
    // The refresh modes of the rows.
    enum Mode { DocumentActivated = 0, DocumentDestroyed = 1, RebuildAll = 2, LiveRangeChanged = 10 };

    DocListPart(const Widgets &widgets, const TraceColourTable &colours, const TImageList *swatches,
                QObject *parent);

    // The main window as a new comparison sees it (marker fields, status text, area selection).
    void SetComparisonHost(DocumentHost *host) { comparisonHost_ = host; }

    // Titles from the language file (exactly nine, or nothing changes), then columns and rows.
    void SetDocListColumnTitles(const QStringList &titles);
    void RebuildDocListColumns();
    // The column chooser: column 1..8 shown or hidden, then the columns rebuilt.
    void toggleColumn(int column);
    // Opens the column chooser at a place of the list's header.
    void showColumnChooser(const QPoint &atHeader);
    // Brings the rows into line: a document was activated (its row is selected, made when it
    // has none), is being destroyed (its row goes, the rest are renumbered), all rows again, or
    // the control-mode document's range changed (its row shows the range list's text).
    void RefreshDocList(int mode, TRGDoc *document);
    void Panel5Resize();
    // A change of the selection: the compare button, and a single row brings its document
    // to the front.
    void ListView1SelectItem();
    // Opens a comparison of the selected rows' documents (at most ten) in the frame; none when
    // no selected row has a document.
    TRFGCompForm *openComparison();

    const DocListColumns &columns() const { return columns_; }
    // The document of each row and its trace colour index, in row order.
    QList<TRGDoc *> rowDocuments() const;
    QList<int> rowSwatches() const;

Q_SIGNALS:
    // The user closed the panel: it stays off until switched on again.
    void panelClosedByUser();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Row {
        QPointer<TRGDoc> document;
        int swatch = 0;
    };
    QList<TRGDoc *> documentsHoldingSamples() const;
    int rowOf(const TRGDoc *document) const;
    // Appends a row for the document with the given trace colour (or the first free one).
    void appendRow(TRGDoc *document, int swatch = -1);
    void fillRowCells(QTreeWidgetItem *item, TRGDoc *document);
    void renumberRows();
    // Selects one row alone; the document is not brought forward again.
    void selectOnly(int row);
    void bringForward(TRGDoc *document);

    Widgets w_;
    const TraceColourTable &colours_;
    const TImageList *swatches_;
    DocListColumns columns_;
    QList<Row> rows_;
    DocumentHost *comparisonHost_ = nullptr;
    bool selectingForDocument_ = false;
};
