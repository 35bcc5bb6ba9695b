// The waiting window while the window's thread waits for a device command: it shows after half
// a second and is painted with its text, as a screenshot of the X server shows.
#include "support/TestFiles.h"

#include "device/DeviceThread.h"
#include "device/LinkPrompt.h"
#include "device/WaitScreen.h"
#include "device/Wait.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWindow>

#include <atomic>

class WaitingWindowTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void paintedWithItsTextWhileTheDeviceWorks()
    {
        TWaiting waiting;
        InstallWaitScreen();
        // The device's thread stays busy until the screen was looked at (at most 30 s).
        std::atomic<bool> lookedAt{false};
        QImage shot;
        QRect place;
        int dark = 0;
        int background = 0;
        QTimer photographer;
        photographer.setInterval(100);
        connect(&photographer, &QTimer::timeout, this, [&] {
            if (!waiting.isVisible() || !waiting.windowHandle() || !waiting.windowHandle()->isExposed())
                return;
            place = waiting.frameGeometry();
            shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
            countPixels(shot.copy(place.intersected(shot.rect())), dark, background);
            // Painted: its sky blue with the dark strokes of its text.
            if (background > place.width() * place.height() / 3 && dark > 20) {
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
        QVERIFY2(lookedAt, qPrintable(QStringLiteral("background %1, dark %2").arg(background).arg(dark)));
        QCOMPARE(waiting.findChild<QLabel *>(QStringLiteral("Label1"))->text(), QStringLiteral("Wait..."));
    }

private:
    static void countPixels(const QImage &window, int &dark, int &background)
    {
        dark = 0;
        background = 0;
        for (int y = 0; y < window.height(); ++y) {
            for (int x = 0; x < window.width(); ++x) {
                const QColor colour = window.pixelColor(x, y);
                if (colour.lightness() < 80)
                    ++dark;
                else if (colour == QColor(0xA6, 0xCA, 0xF0))
                    ++background;
            }
        }
    }
};

QTEST_MAIN(WaitingWindowTest)
#include "tst_waiting_window.moc"
