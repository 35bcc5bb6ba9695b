// A press made before a wait for the device, through the real X server under a window manager
// (xdotool presses and lets go as a user's hand does): a button held down with the mouse or with
// Space as a wait begins (one a timer starts, say) clicks neither when it is let go during the
// wait nor when it is let go after it. Once the wait is over the button clicks as usual.
#include "support/AwaitWhile.h"
#include "support/XServer.h"

#include "device/WaitScreen.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>

#include <functional>

using namespace xserver;

namespace {

// Notes a release as it reaches a window, whatever becomes of it there. Installed once a wait
// has begun, it sees the release before the wait screen does.
class ReleaseSeen : public QObject
{
public:
    explicit ReleaseSeen(QEvent::Type type) : type_(type) { qApp->installEventFilter(this); }
    ~ReleaseSeen() override { qApp->removeEventFilter(this); }
    ReleaseSeen(const ReleaseSeen &) = delete;
    ReleaseSeen &operator=(const ReleaseSeen &) = delete;

    bool arrived() const { return arrived_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // A key held down repeats: only its last release lets it go.
        const bool repeat = event->type() == QEvent::KeyRelease && static_cast<QKeyEvent *>(event)->isAutoRepeat();
        if (event->type() == type_ && watched->isWindowType() && !repeat)
            arrived_ = true;
        return false;
    }

private:
    QEvent::Type type_;
    bool arrived_ = false;
};

// A drawing that takes the mouse while a button is held on it, as a graph does while a marker
// is dragged: it would act on a release wherever it comes.
class Drawing : public QWidget
{
public:
    Drawing() { resize(240, 100); }
    int presses = 0;
    int releases = 0;

protected:
    void mousePressEvent(QMouseEvent *) override
    {
        ++presses;
        grabMouse();
    }
    void mouseReleaseEvent(QMouseEvent *) override
    {
        ++releases;
        releaseMouse();
    }
};

// Moves the pointer to a point of the screen.
bool pointerTo(const QPoint &place)
{
    // (xdotool's own wait for the pointer never ends when it is there already.)
    return xdotool({QStringLiteral("mousemove"), QString::number(place.x()), QString::number(place.y())})
        && QTest::qWaitFor([&place] { return QCursor::pos() == place; }, 10000);
}

// Lets go of what is held (xdotool's arguments); true once the release has reached a window.
bool letGoOf(const QStringList &letGo, QEvent::Type release)
{
    const ReleaseSeen seen(release);
    return xdotool(letGo) && QTest::qWaitFor([&seen] { return seen.arrived(); }, 10000);
}

// Waits for the device while a press made before is held, and lets it go during the wait or
// after it; true once its release has reached a window. `asItBegins` runs once the wait runs.
bool holdThroughAWait(const QStringList &letGo, QEvent::Type release, bool letGoDuringTheWait,
                      const std::function<void()> &asItBegins = {})
{
    bool released = false;
    awaitWhile([&] {
        if (asItBegins)
            asItBegins();
        if (letGoDuringTheWait)
            released = letGoOf(letGo, release);
    });
    return letGoDuringTheWait ? released : letGoOf(letGo, release);
}

} // namespace

class WaitRealInputTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        if (const QString lacking = missing(); !lacking.isEmpty())
            QSKIP(qPrintable(lacking));
        InstallWaitScreen();
    }

    void aPressBeforeAWaitNeverClicks_data()
    {
        QTest::addColumn<bool>("withMouse");
        QTest::addColumn<bool>("letGoDuringTheWait");
        QTest::newRow("mouse, let go during the wait") << true << true;
        QTest::newRow("mouse, let go after the wait") << true << false;
        QTest::newRow("Space, let go during the wait") << false << true;
        QTest::newRow("Space, let go after the wait") << false << false;
    }

    void aPressBeforeAWaitNeverClicks()
    {
        QFETCH(bool, withMouse);
        QFETCH(bool, letGoDuringTheWait);
        QPushButton button(QStringLiteral("Загрузить"));
        int clicks = 0;
        connect(&button, &QPushButton::clicked, this, [&clicks] { ++clicks; });
        button.resize(240, 100);
        button.show();
        QVERIFY(QTest::qWaitForWindowActive(&button));
        button.setFocus();
        QVERIFY(pointerTo(button.mapToGlobal(button.rect().center())));

        const QStringList press = withMouse ? QStringList{QStringLiteral("mousedown"), QStringLiteral("1")}
                                            : QStringList{QStringLiteral("keydown"), QStringLiteral("space")};
        const QStringList letGo = withMouse ? QStringList{QStringLiteral("mouseup"), QStringLiteral("1")}
                                            : QStringList{QStringLiteral("keyup"), QStringLiteral("space")};
        const QEvent::Type release = withMouse ? QEvent::MouseButtonRelease : QEvent::KeyRelease;
        QVERIFY(xdotool(press));
        QTRY_VERIFY_WITH_TIMEOUT(button.isDown(), 10000);

        bool upAsTheWaitBegan = false;
        QVERIFY(holdThroughAWait(letGo, release, letGoDuringTheWait, [&] { upAsTheWaitBegan = !button.isDown(); }));
        QCOMPARE(clicks, 0);
        QVERIFY(upAsTheWaitBegan);
        QVERIFY(!button.isDown());

        // The button clicks again as usual.
        QVERIFY(xdotool(withMouse ? QStringList{QStringLiteral("click"), QStringLiteral("1")}
                                  : QStringList{QStringLiteral("key"), QStringLiteral("space")}));
        QTRY_COMPARE_WITH_TIMEOUT(clicks, 1, 10000);
    }

    // A drag on a drawing that holds the mouse, begun before the wait: the drawing gets no
    // release, neither during the wait nor after it (nor one far away as the wait begins), and
    // takes the mouse as usual once the wait is over.
    void aDragBeforeAWaitEndsNowhere_data()
    {
        QTest::addColumn<bool>("letGoDuringTheWait");
        QTest::newRow("let go during the wait") << true;
        QTest::newRow("let go after the wait") << false;
    }

    void aDragBeforeAWaitEndsNowhere()
    {
        QFETCH(bool, letGoDuringTheWait);
        Drawing drawing;
        drawing.show();
        QVERIFY(QTest::qWaitForWindowActive(&drawing));
        QVERIFY(pointerTo(drawing.mapToGlobal(drawing.rect().center())));
        QVERIFY(xdotool({QStringLiteral("mousedown"), QStringLiteral("1")}));
        QTRY_COMPARE_WITH_TIMEOUT(drawing.presses, 1, 10000);
        QVERIFY(holdThroughAWait({QStringLiteral("mouseup"), QStringLiteral("1")}, QEvent::MouseButtonRelease,
                                 letGoDuringTheWait));
        QCOMPARE(drawing.releases, 0);

        QVERIFY(xdotool({QStringLiteral("click"), QStringLiteral("1")}));
        QTRY_COMPARE_WITH_TIMEOUT(drawing.releases, 1, 10000);
        QCOMPARE(drawing.presses, 2);
    }
};

QTEST_MAIN(WaitRealInputTest)
#include "tst_wait_real_input.moc"
