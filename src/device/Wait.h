#pragma once
// TWaiting: the small stay-on-top notice "Wait..." that the update checks show while they
// wait for the update server. Created at start-up; shown and closed by the checks.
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

private:
    void FormShow();
    std::unique_ptr<Ui::Waiting> ui;
};

// The waiting window created at start-up, while it exists.
extern TWaiting *Waiting;

// Shows the waiting window above the others and paints it at once (the wait that follows runs
// no event loop), or hides it; nothing without one.
void ShowWaiting(bool waiting);
