#pragma once
// TWaiting: the small stay-on-top notice "Wait..." that the program shows while the user waits
// for the device or the update server. Created at start-up; shown and hidden by the waits. It
// offers nothing to do: the window manager gives it no close, minimise or maximise, its size is
// fixed, and a close asked of it while a wait runs does nothing.
#include <QWidget>
#include <memory>

namespace Ui {
class Waiting;
}

class TWaiting : public QWidget
{
    Q_OBJECT
public:
    explicit TWaiting(QWidget *owner = nullptr);
    ~TWaiting() override;

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void FormShow();
    // Sized for the notice and for the caption it draws above it.
    void fitCaption();
    std::unique_ptr<Ui::Waiting> ui;
};

// The waiting window created at start-up, while it exists.
extern TWaiting *Waiting;

// The wait screen's notice: shows the waiting window above the others, painted at once (the
// window's thread may be busy with the wait's reports for a while), or hides it; nothing
// without one.
void ShowWaiting(bool waiting);
