#pragma once
// The list of one cable table in the dictionary window: report-style rows whose presses,
// double clicks, keys and drags the window handles itself. A press reaches the window after
// the list has selected the row under it; a drag carries no data of its own, the window reads
// the source list's selected rows when it is dropped.
#include <QTreeWidget>

#include <functional>

class DictListView : public QTreeWidget
{
    Q_OBJECT
public:
    explicit DictListView(QWidget *parent = nullptr);

    // Decides whether a drag may start, may be dropped at a point of the viewport, and what a
    // drop does; set by the window.
    std::function<bool()> startDragAllowed;
    std::function<bool(QObject *source, const QPoint &at)> dropAccepted;
    std::function<void(QObject *source, const QPoint &at)> dropped;
    // A key the window takes; true when it handled it.
    std::function<bool(QKeyEvent *event)> keyHandled;

    // The row of the selected item (the current one when it is selected), -1 without one.
    int selectedRow() const;
    QList<int> selectedRows() const;
    // The row under a viewport point, -1 below the rows.
    int rowAt(const QPoint &at) const;

Q_SIGNALS:
    void pressed(const QPoint &at, Qt::MouseButton button);
    void doubleClicked(const QPoint &at);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
};
