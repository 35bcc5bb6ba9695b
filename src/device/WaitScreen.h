#pragma once
// While the window's thread waits for the device, the program behaves as behind a modal waiting
// window. The windows that were there when the wait began take no clicks, keys, wheel turns or
// drops: they are dropped, not held for later. A press in progress as the wait begins is given
// up: neither its release during the wait nor one after it acts (a button pressed before the wait
// does not click). A close of such a window (the window manager's, a log-out's) and a request to
// quit are kept and carried out once the last wait has ended, with the usual questions, and never
// behind a modal window: a close once no modal window of the program is up but the closed window
// itself, a quit once none is up. So the message that follows the wait, or a dialog that read
// the device before it showed, is answered first, and the close follows it: a window never goes
// from under the modal window in front of it. Windows that open during the wait (a warning a
// report shows) take input as usual, and while one of them is up the waiting notice steps aside
// so that it never hides it.
#include "device/DeviceThread.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QWindow>

#include <vector>

class QWidget;

class ModalWaitScreen : public QObject, public DeviceWaitScreen
{
    Q_OBJECT
public:
    // notice: shows (true) or hides (false) the waiting notice; the screen owns no window.
    explicit ModalWaitScreen(std::function<void(bool shown)> notice, QObject *parent = nullptr);
    ~ModalWaitScreen() override;

    int beginWait() override;
    void endWait(int token) override;
    void showNotice(bool shown) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Wait {
        int token = 0;
        QList<QPointer<QWindow>> windows;   // those there when it began
    };
    bool shutOut(const QWindow *window) const;
    // Ends the presses in progress in the windows shut out, as a modal window does.
    void givePressesUp();
    // Presses on the windows shut out, and their releases.
    void noteButtons(QObject *watched, const QEvent *event);
    // After the last wait: the release of a button held through it.
    bool dropLateRelease(QObject *watched, QEvent *event);
    // The screen watches the application's events while a wait runs, a press it shut out is
    // still held, or it keeps a close or a quit; once none of these, it lets go of them.
    bool watching() const;
    bool keeping() const;
    void stopWatchingWhenIdle();
    void noteCovering(QObject *watched, const QEvent *event);
    void updateNotice();
    // Looks from the event loop, once the code that waited has taken its result, for what it
    // kept that may be carried out now; again whenever a window goes.
    void carryOutWhatWasKept();
    void carryOutWhatMayGo();
    // After the last wait: a window gone, so a modal window may have gone.
    void noteWindowGone(const QObject *watched, const QEvent *event);

    std::function<void(bool)> notice_;
    std::vector<Wait> waits_;
    int nextToken_ = 1;
    int noticeRequests_ = 0;
    bool noticeShown_ = false;
    QList<QPointer<QWidget>> covering_;     // windows opened during a wait, now up
    QList<QPointer<QWindow>> closesKept_;
    bool quitKept_ = false;
    bool lookAsked_ = false;
    bool givingUp_ = false;
    // Mouse buttons pressed before a wait or during it on the windows it shut out, not let go yet
    // (Qt takes them for let go once a press has been given up).
    Qt::MouseButtons pressesHeld_ = Qt::NoButton;
    QList<QPointer<QWindow>> shutOutBefore_;   // by the waits that ended meanwhile
};

// Installs the program's wait screen (owned by the application object), showing the waiting
// window created at start-up as its notice.
void InstallWaitScreen();
