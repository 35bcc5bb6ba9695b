#include "device/WaitScreen.h"

#include "device/Wait.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>

#include <algorithm>

namespace {

// Events by which a user acts on a window. Releases too: a button clicks on the release of a
// press made on it, which may have come before the wait.
bool isUserAction(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::NonClientAreaMouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::InputMethod:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::NativeGesture:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        return true;
    default:
        return false;
    }
}

QWindow *topLevelWindowOf(QObject *object)
{
    if (object->isWindowType()) {
        auto *window = static_cast<QWindow *>(object);
        while (QWindow *parent = window->parent())
            window = parent;
        return window;
    }
    if (object->isWidgetType())
        return static_cast<QWidget *>(object)->window()->windowHandle();
    return nullptr;
}

// Controls for which a press that ends away from them is a press given up: a button does not
// click, a scroll bar stops stepping, a menu closes. Other widgets would act on a release
// wherever it is (a graph would place its marker at its edge).
bool givesUpAPressReleasedAway(const QObject *widget)
{
    return qobject_cast<const QAbstractButton *>(widget) || qobject_cast<const QAbstractSlider *>(widget)
        || qobject_cast<const QMenu *>(widget);
}

// Far from every widget: a release there ends a press without meeting anything.
const QPointF FarAway(-1.0e6, -1.0e6);

// A window that a report or a timer opened meanwhile and that the user has to answer.
QWidget *answerableWindow(QObject *object)
{
    if (!object->isWidgetType())
        return nullptr;
    auto *widget = static_cast<QWidget *>(object);
    if (!widget->isWindow() || (!widget->isModal() && widget->windowType() != Qt::Dialog))
        return nullptr;
    return widget;
}

// Whether a modal window of the program is up over `window` (over every window, for none): one
// on top of the modal windows other than `window` itself, or a modal dialog being shown. A
// dialog is modal from its show event on (where one reads the device before it shows), but Qt
// counts its window modal only once it is mapped.
bool modalWindowAbove(const QWindow *window)
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    const bool beingShown = std::any_of(windows.begin(), windows.end(), [](const QWidget *widget) {
        return widget->isModal() && widget->isVisible() && !(widget->windowHandle() && widget->windowHandle()->isVisible());
    });
    const QWindow *top = QGuiApplication::modalWindow();
    return beingShown || (top && top != window);
}

} // namespace

ModalWaitScreen::ModalWaitScreen(std::function<void(bool)> notice, QObject *parent)
    : QObject(parent), notice_(std::move(notice))
{
}

ModalWaitScreen::~ModalWaitScreen()
{
    // Owned by the application object, the screen may go with it, when it is no instance any more.
    QCoreApplication *application = QCoreApplication::instance();
    if (application && watching())
        application->removeEventFilter(this);
}

int ModalWaitScreen::beginWait()
{
    if (!watching())
        QCoreApplication::instance()->installEventFilter(this);
    Wait wait;
    wait.token = nextToken_++;
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        if (window->isVisible())
            wait.windows << window;
    }
    waits_.push_back(std::move(wait));
    givePressesUp();
    return waits_.back().token;
}

void ModalWaitScreen::endWait(int token)
{
    const auto ended = std::find_if(waits_.begin(), waits_.end(), [token](const Wait &wait) { return wait.token == token; });
    if (ended == waits_.end())
        return;
    shutOutBefore_ << ended->windows;
    waits_.erase(ended);
    if (!waits_.empty())
        return;
    // A mouse button still held was pressed before the wait or during it: its release on a window
    // that was shut out, when it comes, does nothing either.
    stopWatchingWhenIdle();
    covering_.clear();
    updateNotice();
    carryOutWhatWasKept();
}

void ModalWaitScreen::givePressesUp()
{
    // Qt sends a release to the widget that took the press, wherever it is; released far away,
    // a press is given up, and Qt no longer sends that widget the mouse.
    Qt::MouseButtons held = QGuiApplication::mouseButtons();
    pressesHeld_ |= held;
    if (held != Qt::NoButton) {
        const QWidgetList windows = QApplication::topLevelWidgets();
        const auto shutOutWindow = std::find_if(windows.begin(), windows.end(), [this](QWidget *window) {
            return window->isVisible() && shutOut(window->windowHandle());
        });
        if (shutOutWindow != windows.end()) {
            givingUp_ = true;
            for (Qt::MouseButton button = Qt::LeftButton; held != Qt::NoButton;
                 button = Qt::MouseButton(button << 1)) {
                if (!(held & button))
                    continue;
                held &= ~button;
                QMouseEvent release(QEvent::MouseButtonRelease, FarAway, FarAway, FarAway, button, held,
                                    QGuiApplication::keyboardModifiers());
                QCoreApplication::sendEvent((*shutOutWindow)->windowHandle(), &release);
            }
            givingUp_ = false;
        }
    }
    // A button held down by a key (Space) clicks on that key's release: it comes up now instead.
    auto *button = qobject_cast<QAbstractButton *>(QApplication::focusWidget());
    if (button && button->isDown() && shutOut(button->window()->windowHandle()))
        button->setDown(false);
}

void ModalWaitScreen::showNotice(bool shown)
{
    noticeRequests_ = std::max(0, noticeRequests_ + (shown ? 1 : -1));
    updateNotice();
}

bool ModalWaitScreen::shutOut(const QWindow *window) const
{
    if (!window)
        return false;
    return std::any_of(waits_.begin(), waits_.end(), [window](const Wait &wait) {
        return std::any_of(wait.windows.begin(), wait.windows.end(),
                           [window](const QPointer<QWindow> &there) { return there == window; });
    });
}

bool ModalWaitScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (waits_.empty()) {
        noteWindowGone(watched, event);
        return dropLateRelease(watched, event);
    }
    if (givingUp_ && event->type() == QEvent::MouseButtonRelease) {
        // The release that gives a press up goes through the window to the widget that took it,
        // and only a control that ignores a release away from it sees it.
        return !watched->isWindowType() && !givesUpAPressReleasedAway(watched);
    }
    noteButtons(watched, event);
    switch (event->type()) {
    case QEvent::Quit:
        if (watched != QCoreApplication::instance())
            return false;
        quitKept_ = true;
        return true;
    case QEvent::Close:
        // A window manager's close (or a log-out's) reaches the window first; a close the program
        // itself asks for goes to the widget and is not held.
        if (!event->spontaneous() || !watched->isWindowType() || !shutOut(static_cast<QWindow *>(watched)))
            return false;
        if (!closesKept_.contains(static_cast<QWindow *>(watched)))
            closesKept_ << static_cast<QWindow *>(watched);
        return true;
    case QEvent::Show:
    case QEvent::Hide:
        noteCovering(watched, event);
        return false;
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
        // A shortcut belongs to the window with the focus; taken as overridden, it fires nothing.
        if (!shutOut(QGuiApplication::focusWindow()))
            return false;
        event->accept();
        return true;
    default:
        break;
    }
    if (!isUserAction(event->type()))
        return false;
    return shutOut(topLevelWindowOf(watched));
}

void ModalWaitScreen::noteButtons(QObject *watched, const QEvent *event)
{
    if (!event->spontaneous() || !watched->isWindowType())
        return;
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick && type != QEvent::MouseButtonRelease)
        return;
    const Qt::MouseButton button = static_cast<const QMouseEvent *>(event)->button();
    if (type == QEvent::MouseButtonRelease)
        pressesHeld_ &= ~button;
    else if (shutOut(topLevelWindowOf(watched)))
        pressesHeld_ |= button;
}

bool ModalWaitScreen::dropLateRelease(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::MouseButtonRelease || !watched->isWindowType() || !event->spontaneous())
        return false;
    const Qt::MouseButton button = static_cast<QMouseEvent *>(event)->button();
    if (!(pressesHeld_ & button))
        return false;
    pressesHeld_ &= ~button;
    const bool wasShutOut = shutOutBefore_.contains(topLevelWindowOf(watched));
    stopWatchingWhenIdle();
    return wasShutOut;
}

bool ModalWaitScreen::watching() const
{
    return !waits_.empty() || pressesHeld_ != Qt::NoButton || keeping();
}

bool ModalWaitScreen::keeping() const
{
    return !closesKept_.isEmpty() || quitKept_;
}

void ModalWaitScreen::stopWatchingWhenIdle()
{
    if (watching())
        return;
    shutOutBefore_.clear();
    QCoreApplication::instance()->removeEventFilter(this);
}

void ModalWaitScreen::noteCovering(QObject *watched, const QEvent *event)
{
    QWidget *window = answerableWindow(watched);
    if (!window || shutOut(window->windowHandle()))
        return;
    covering_.removeAll(window);
    if (event->type() == QEvent::Show)
        covering_ << window;
    updateNotice();
}

void ModalWaitScreen::updateNotice()
{
    covering_.removeAll(nullptr);
    const bool wanted = !waits_.empty() && noticeRequests_ > 0 && covering_.isEmpty();
    if (wanted == noticeShown_)
        return;
    noticeShown_ = wanted;
    if (notice_)
        notice_(wanted);
}

void ModalWaitScreen::carryOutWhatWasKept()
{
    if (!keeping() || lookAsked_)
        return;
    lookAsked_ = true;
    QTimer::singleShot(0, this, &ModalWaitScreen::carryOutWhatMayGo);
}

void ModalWaitScreen::carryOutWhatMayGo()
{
    lookAsked_ = false;
    if (!waits_.empty())
        return;   // the last wait's end looks again
    closesKept_.removeAll(nullptr);
    const auto going = std::find_if(closesKept_.begin(), closesKept_.end(),
                                    [](const QPointer<QWindow> &window) { return !modalWindowAbove(window); });
    if (going != closesKept_.end()) {
        // One at a time, each from the event loop: a close may ask questions, or end a dialog
        // whose caller goes on and may open a message before the next is carried out.
        const QPointer<QWindow> window = *going;
        closesKept_.erase(going);
        carryOutWhatWasKept();
        window->close();
    } else if (quitKept_ && closesKept_.isEmpty() && !modalWindowAbove(nullptr)) {
        quitKept_ = false;
        QCoreApplication::quit();
    }
    stopWatchingWhenIdle();
}

void ModalWaitScreen::noteWindowGone(const QObject *watched, const QEvent *event)
{
    if (!keeping() || (event->type() != QEvent::Hide && event->type() != QEvent::WindowUnblocked))
        return;
    if (watched->isWindowType() || (watched->isWidgetType() && static_cast<const QWidget *>(watched)->isWindow()))
        carryOutWhatWasKept();
}

void InstallWaitScreen()
{
    static QPointer<ModalWaitScreen> installed;
    if (installed)
        return;
    installed = new ModalWaitScreen(&ShowWaiting, QCoreApplication::instance());
    DeviceThread::setWaitScreen(installed);
    QObject::connect(installed, &QObject::destroyed, [] { DeviceThread::setWaitScreen(nullptr); });
}
