#pragma once
// TRGListWnd: the reflectogram notebook window. It reads the device's notebook and lists one
// row per stored reflectogram; a chosen row is marked as pending and the main window's refresh
// opens that entry as a document. While control mode runs, moving or minimising the window
// keeps the live exchange quiet.
#include "device/ExchangeGate.h"
#include "device/RGListRows.h"

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QMdiArea;
class QMdiSubWindow;

namespace Ui {
class RGListWnd;
}

class TRGListWnd : public QWidget, public NotebookPendingEntry
{
    Q_OBJECT
public:
    explicit TRGListWnd(QWidget *owner = nullptr);
    ~TRGListWnd() override;

    // Set by the main window right after construction: its refresh (which opens the pending
    // entry) and the address of its link to the control-mode document's exchange gate.
    void SetOwnerRefresh(std::function<void()> refresh) { ownerRefresh_ = std::move(refresh); }
    void SetGateReference(ExchangeGate *const *gateReference) { gateReference_ = gateReference; }

    // Reads the notebook again: the device check, then the reading of up to 1024 entries;
    // whatever entries arrived are listed, also after a failure.
    void Button1Click();
    // Marks the selected row as pending and lets the main window open it.
    void Button3Click();
    void RGListViewDblClick();

    int PendingRow() const override { return pendingRow_; }
    void SetPendingRow(int row) override { pendingRow_ = row; }
    std::optional<int> EntryNumberAt(int row) const override;
    // The size the window opens with.
    QSize sizeHint() const override { return {640, 400}; }

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormShow();
    void FormResize();
    // The frame that the main window's MDI area puts around the window: its moves and state
    // changes are the window's.
    void watchFrame();
    void frameEvent(QEvent *event);
    // Closes (false) or opens the gate while control mode runs (the main window's link holds a gate).
    void setGate(bool open);
    void closeWindow();

    std::unique_ptr<Ui::RGListWnd> ui;
    std::function<void()> ownerRefresh_;
    ExchangeGate *const *gateReference_ = nullptr;
    int pendingRow_ = -1;
    std::vector<int> entryNumbers_;   // the device's entry number of each list row
    QPointer<QWidget> frame_;
    bool framePressed_ = false;   // a mouse button is held on the frame's title or border
    bool frameDragged_ = false;   // the frame moved or changed size while it was held
    bool holdsPause_ = false;     // the window closed the gate and has not opened it again
    bool refreshQueued_ = false;
    bool closing_ = false;
};

// The notebook command: creates the notebook window in the MDI area when none exists (the
// field then holds it until it closes), shows it and runs the main window's refresh.
void ShowNotebookWindow(QMdiArea &area, QPointer<QWidget> &notebookField, ExchangeGate *const *gateReference,
                        const std::function<void()> &ownerRefresh);
