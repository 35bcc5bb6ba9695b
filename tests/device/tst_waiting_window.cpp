// The waiting window while the window's thread waits for a device command, on a real X server
// under a window manager: it shows after half a second and is painted with its caption and its
// text, as a screenshot of the X server shows; the window manager offers nothing to do with it
// (no close, minimise or maximise, no other size), and a close asked of it during the wait does
// nothing: it goes when the wait ends.
#include "support/AwaitWhile.h"
#include "support/TestFiles.h"
#include "support/XServer.h"

#include "device/DeviceThread.h"
#include "device/WaitScreen.h"
#include "device/Wait.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPixmap>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWindow>

#include <atomic>
#include <optional>

using namespace xserver;

namespace {

// The waiting window once it is on the screen, during a wait.
bool noticeUp(const TWaiting &waiting)
{
    return QTest::qWaitFor([&waiting] {
        return waiting.isVisible() && waiting.windowHandle() && waiting.windowHandle()->isExposed();
    }, 30000);
}

// What the window manager allows with a window, as it announces it ("CLOSE", "MOVE", ...);
// empty until it manages the window.
QStringList allowedActions(const QWindow &window)
{
    const QString text = xprop({QStringLiteral("-id"), hexId(window.winId()), QStringLiteral("_NET_WM_ALLOWED_ACTIONS")});
    QStringList actions;
    static const QRegularExpression action(QStringLiteral("_NET_WM_ACTION_([A-Z_]+)"));
    for (const QRegularExpressionMatch &match : action.globalMatch(text))
        actions << match.captured(1);
    return actions;
}

} // namespace

class WaitingWindowTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        qApp->setObjectName(QStringLiteral("Halvoscope"));   // as the program entry names it
        InstallWaitScreen();
    }

    // Looked at as a user does: on the screen, where the X server has the notice's window. Not
    // at Qt's frameGeometry(): Qt adds to the window the window manager's frame as it measured
    // it when first asked, from the window's parent unless the manager has already said how wide
    // its frame is; openbox makes that parent 1x1 and sizes it a moment after taking the window,
    // and a frame measured in that moment (a busy machine makes it longer) stays until the
    // window's geometry changes, which the notice's never does: a 1x1 "frame" for the whole wait.
    void paintedWithItsTextWhileTheDeviceWorks()
    {
        if (const QString lacking = toolsMissing(); !lacking.isEmpty())
            QSKIP(qPrintable(lacking));
        TWaiting waiting;
        // The device's thread stays busy until the screen was looked at (at most 30 s).
        std::atomic<bool> lookedAt{false};
        QImage shot;
        QRect place;
        int dark = 0;
        int background = 0;
        int caption = 0;
        const QColor captionColour = waiting.palette().color(QPalette::Active, QPalette::Highlight);
        QTimer photographer;
        photographer.setInterval(100);
        connect(&photographer, &QTimer::timeout, this, [&] {
            if (!waiting.isVisible() || !waiting.windowHandle() || !waiting.windowHandle()->isExposed())
                return;
            const std::optional<QRect> onScreen = placeOnScreen(waiting.winId());
            if (!onScreen)
                return;
            place = *onScreen;
            shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
            // Inside its frame, whose line is dark too.
            countPixels(shot.copy(place.adjusted(1, 1, -1, -1).intersected(shot.rect())), captionColour, dark, background,
                        caption);
            // Painted: its caption bar, and its sky blue with the dark strokes of its text.
            if (background > place.width() * place.height() / 3 && dark > 20 && caption > place.width() * 5) {
                photographer.stop();
                lookedAt = true;
            }
        });
        photographer.start();
        QElapsedTimer bound;
        bound.start();
        DeviceThread::instance().await([&lookedAt, &bound] {
            while (!lookedAt && bound.elapsed() < 30000)
                QThread::msleep(20);
        });
        QVERIFY(!waiting.isVisible());
        QVERIFY(!shot.isNull());
        QVERIFY(shot.save(testfiles::artifactsFolder() + QStringLiteral("/waiting_window.png")));
        QVERIFY2(lookedAt, qPrintable(QStringLiteral("at %1,%2 %3x%4: background %5, dark %6, caption %7")
                                          .arg(place.x())
                                          .arg(place.y())
                                          .arg(place.width())
                                          .arg(place.height())
                                          .arg(background)
                                          .arg(dark)
                                          .arg(caption)));
        QCOMPARE(waiting.findChild<QLabel *>(QStringLiteral("Label1"))->text(), QStringLiteral("Wait..."));
        QCOMPARE(waiting.windowTitle(), QStringLiteral("Halvoscope"));
    }

    // The window manager offers no close, minimise or maximise for the window, and keeps its
    // size when asked for another: a maximised notice would come full-screen at every wait.
    void theWindowManagerOffersNothingToDoWithIt()
    {
        if (const QString lacking = missing(); !lacking.isEmpty())
            QSKIP(qPrintable(lacking));
        TWaiting waiting;
        QStringList actions;
        QSize before;
        QSize after;
        awaitWhile([&] {
            if (!noticeUp(waiting))
                return;
            QWindow &window = *waiting.windowHandle();
            if (!QTest::qWaitFor([&] { return !(actions = allowedActions(window)).isEmpty(); }, 10000))
                return;
            before = waiting.size();
            xdotool({QStringLiteral("windowsize"), QString::number(window.winId()), QStringLiteral("1000"),
                     QStringLiteral("800")});
            windowManagerCaughtUp();
            QCoreApplication::processEvents();
            after = waiting.size();
        });
        QVERIFY2(actions.contains(QStringLiteral("MOVE")), qPrintable(actions.join(u' ')));
        for (const char *offered : {"CLOSE", "MINIMIZE", "MAXIMIZE_HORZ", "MAXIMIZE_VERT", "FULLSCREEN", "RESIZE"})
            QVERIFY2(!actions.contains(QLatin1String(offered)), qPrintable(actions.join(u' ')));
        QVERIFY(before.isValid());
        QCOMPARE(after, before);
    }

    // A close asked of the window during the wait (the window manager's, Alt+F4 where one offers
    // it) does nothing; the window goes when the wait ends, and comes again with the next one.
    void aCloseDuringTheWaitDoesNothing()
    {
        TWaiting waiting;
        bool upAfterClose = false;
        awaitWhile([&] {
            if (!noticeUp(waiting))
                return;
            waiting.windowHandle()->close();
            QCoreApplication::processEvents();
            upAfterClose = waiting.isVisible();
        });
        QVERIFY(upAfterClose);
        QVERIFY(!waiting.isVisible());
        bool upAgain = false;
        awaitWhile([&] { upAgain = noticeUp(waiting); });
        QVERIFY(upAgain);
        QVERIFY(!waiting.isVisible());
    }

private:
    static void countPixels(const QImage &window, const QColor &captionColour, int &dark, int &background, int &caption)
    {
        dark = 0;
        background = 0;
        caption = 0;
        for (int y = 0; y < window.height(); ++y) {
            for (int x = 0; x < window.width(); ++x) {
                const QColor colour = window.pixelColor(x, y);
                if (colour == captionColour)
                    ++caption;
                else if (colour.lightness() < 80)
                    ++dark;
                else if (colour == QColor(0xA6, 0xCA, 0xF0))
                    ++background;
            }
        }
    }
};

QTEST_MAIN(WaitingWindowTest)
#include "tst_waiting_window.moc"
