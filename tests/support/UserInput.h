#pragma once
// The user's own ways into a window, for the behaviour tests: a pick from an opened list, a
// command chosen from a menu of the menu bar, a click on a button. Each goes through the mouse
// and the keyboard as a user's hand would, never through the control's setters. And the user's
// time in a modal window that a command opens.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTest>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTimer>

#include <functional>

namespace userinput {

// Opens the list with a click (on its arrow when the list takes typed text) and picks the item
// with the arrow keys and Return in it.
[[nodiscard]] inline bool pickFromList(QComboBox *list, int item)
{
    if (!list->isEnabled() || item < 0 || item >= list->count())
        return false;
    QPoint at = list->rect().center();
    if (list->isEditable()) {
        QStyleOptionComboBox option;
        option.initFrom(list);
        option.editable = true;
        option.subControls = QStyle::SC_All;
        at = list->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, list).center();
    }
    // On an X server a list drops down only in a window that is on screen, and takes keys only
    // once its own pop-up is: a busy machine maps a window that was just shown a while later.
    if (!QTest::qWaitForWindowExposed(list->window(), 5000))
        return false;
    QTest::mouseClick(list, Qt::LeftButton, {}, at);
    QAbstractItemView *view = list->view();
    if (!QTest::qWaitFor([view] { return view->isVisible(); }, 5000) || !QTest::qWaitForWindowExposed(view->window(), 5000))
        return false;
    int current = view->currentIndex().isValid() ? view->currentIndex().row() : list->currentIndex();
    for (; current < item; ++current)
        QTest::keyClick(view, Qt::Key_Down);
    for (; current > item; --current)
        QTest::keyClick(view, Qt::Key_Up);
    QTest::keyClick(view, Qt::Key_Return);
    return QTest::qWaitFor([view] { return !view->isVisible(); }, 5000) && list->currentIndex() == item;
}

// Opens the menu from the menu bar with a click and clicks the command in it. A command that
// opens a modal window returns only once that window closed.
[[nodiscard]] inline bool chooseFromMenu(QMenuBar *bar, QMenu *menu, QAction *command)
{
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(menu->menuAction()).center());
    if (!QTest::qWaitFor([menu] { return menu->isVisible(); }, 5000))
        return false;
    const QRect place = menu->actionGeometry(command);
    if (place.isEmpty() || !command->isEnabled())
        return false;
    QTest::mouseMove(menu, place.center());
    QTest::mouseClick(menu, Qt::LeftButton, {}, place.center());
    return true;
}

[[nodiscard]] inline bool click(QAbstractButton *button)
{
    if (!button->isVisible() || !button->isEnabled())
        return false;
    QTest::mouseClick(button, Qt::LeftButton);
    return true;
}

// Runs the script once in the first modal window of type T that shows, from the event loop its
// exec() runs, and closes the window afterwards if the script left it open (a failed check
// inside the script must not leave the test waiting).
template <class T>
class ModalScript
{
public:
    explicit ModalScript(std::function<void(T &)> script) : script_(std::move(script))
    {
        timer_.setInterval(20);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const QPointer<T> window = qobject_cast<T *>(QApplication::activeModalWidget());
            if (!window || !window->isVisible())
                return;
            timer_.stop();
            ran_ = true;
            script_(*window);
            if (window && window->isVisible())
                window->close();
        });
        timer_.start();
    }
    bool ran() const { return ran_; }

private:
    std::function<void(T &)> script_;
    QTimer timer_;
    bool ran_ = false;
};

} // namespace userinput
