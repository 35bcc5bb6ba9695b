#include "device/WaitScreen.h"

#include "device/Wait.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QTimer>
#include <QWidget>

#include <algorithm>

namespace {

// Events by which a user acts on a window. Releases are let through: the press that started
// what a release ends came before the wait, or was dropped, and a release alone does nothing.
bool isUserAction(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::NonClientAreaMouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::InputMethod:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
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

} // namespace

ModalWaitScreen::ModalWaitScreen(std::function<void(bool)> notice, QObject *parent)
    : QObject(parent), notice_(std::move(notice))
{
}

ModalWaitScreen::~ModalWaitScreen()
{
    if (!waits_.empty())
        QCoreApplication::instance()->removeEventFilter(this);
}

int ModalWaitScreen::beginWait()
{
    if (waits_.empty())
        QCoreApplication::instance()->installEventFilter(this);
    Wait wait;
    wait.token = nextToken_++;
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        if (window->isVisible())
            wait.windows << window;
    }
    waits_.push_back(std::move(wait));
    return waits_.back().token;
}

void ModalWaitScreen::endWait(int token)
{
    std::erase_if(waits_, [token](const Wait &wait) { return wait.token == token; });
    if (!waits_.empty())
        return;
    QCoreApplication::instance()->removeEventFilter(this);
    covering_.clear();
    updateNotice();
    carryOutWhatWasKept();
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
    if (waits_.empty())
        return false;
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
    if (closesKept_.isEmpty() && !quitKept_)
        return;
    // From the event loop, once the code that waited has taken its result: a close may ask
    // questions and end the window that waited.
    QTimer::singleShot(0, this, [this, closes = std::exchange(closesKept_, {}), quit = std::exchange(quitKept_, false)] {
        for (const QPointer<QWindow> &window : closes) {
            if (window)
                window->close();
        }
        if (quit)
            QCoreApplication::quit();
    });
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
