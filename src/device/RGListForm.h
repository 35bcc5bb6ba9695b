#pragma once
// TRGListWnd: the reflectogram notebook window. It reads the device's notebook and lists one
// row per stored reflectogram; the entry of a chosen row is handed to the main window, which
// opens it as a document. While control mode runs, moving or minimising the window
// keeps the live exchange quiet.
#include "device/ExchangeGate.h"
#include "device/RGListRows.h"

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QMdiArea;
class QMdiSubWindow;

namespace Ui {
class RGListWnd;
}

class TRGListWnd : public QWidget
{
    Q_OBJECT
public:
    explicit TRGListWnd(QWidget *owner = nullptr);
    ~TRGListWnd() override;

    // Set by the main window right after construction: what opens a chosen entry, and its
    // exchange gate, which outlives the window.
    void SetEntryOpener(std::function<void(int entry)> open) { openEntry_ = std::move(open); }
    void SetExchangeGate(ExchangeGate &gate) { gate_ = &gate; }

    // Reads the notebook again: the device check, then the reading of up to 1024 entries;
    // whatever entries arrived are listed, also after a failure.
    void Button1Click();
    // Opens the entry of the selected row.
    void Button3Click();
    void RGListViewDblClick();

    // The device's entry number of a list row.
    std::optional<int> EntryNumberAt(int row) const;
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
    // Takes (false) or gives back (true) the window's pause of the live exchange.
    void setGate(bool open);
    void closeWindow();

    std::unique_ptr<Ui::RGListWnd> ui;
    std::function<void(int entry)> openEntry_;
    ExchangeGate *gate_ = nullptr;
    std::optional<ExchangePause> pause_;   // the window moves or is minimised
    std::vector<int> entryNumbers_;   // the device's entry number of each list row
    QPointer<QWidget> frame_;
    bool framePressed_ = false;   // a mouse button is held on the frame's title or border
    bool frameDragged_ = false;   // the frame moved or changed size while it was held
    bool refreshQueued_ = false;
    bool closing_ = false;
};

// The notebook command: creates the notebook window in the MDI area when none exists (the
// field then holds it until it closes), shows it and runs the main window's refresh.
// openEntry opens a chosen entry.
void ShowNotebookWindow(QMdiArea &area, QPointer<QWidget> &notebookField, ExchangeGate &gate,
                        const std::function<void(int entry)> &openEntry, const std::function<void()> &ownerRefresh);
