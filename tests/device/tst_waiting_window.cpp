// The waiting window while the window's thread waits for a device command: it shows after half
// a second and is painted with its text, as a screenshot of the X server shows.
#include "support/TestFiles.h"

#include "device/DeviceThread.h"
#include "device/LinkPrompt.h"
#include "device/Wait.h"

#include <QApplication>
#include <QLabel>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QThread>
#include <QTimer>

class WaitingWindowTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void paintedWithItsTextWhileTheDeviceWorks()
    {
        TWaiting waiting;
        LinkInstallWaitNotice();
        QImage shot;
        QRect place;
        bool visibleDuringTheWait = false;
        QTimer photographer;
        photographer.setSingleShot(true);
        connect(&photographer, &QTimer::timeout, this, [&] {
            visibleDuringTheWait = waiting.isVisible();
            place = waiting.frameGeometry();
            shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        });
        photographer.start(1200);
        // A device command that keeps the device's thread busy for two seconds.
        DeviceThread::instance().await([] { QThread::msleep(2000); });
        QVERIFY(!waiting.isVisible());
        QVERIFY(visibleDuringTheWait);
        QVERIFY(!shot.isNull());
        QVERIFY(shot.save(testfiles::artifactsFolder() + QStringLiteral("/waiting_window.png")));

        // Inside the window: its sky blue and the dark strokes of "Wait...".
        const QImage window = shot.copy(place.intersected(shot.rect()));
        int dark = 0;
        int background = 0;
        for (int y = 0; y < window.height(); ++y) {
            for (int x = 0; x < window.width(); ++x) {
                const QColor colour = window.pixelColor(x, y);
                if (colour.lightness() < 80)
                    ++dark;
                else if (colour == QColor(0xA6, 0xCA, 0xF0))
                    ++background;
            }
        }
        QVERIFY2(background > window.width() * window.height() / 3, qPrintable(QString::number(background)));
        QVERIFY2(dark > 20, qPrintable(QString::number(dark)));
        QCOMPARE(waiting.findChild<QLabel *>(QStringLiteral("Label1"))->text(), QStringLiteral("Wait..."));
    }
};

QTEST_MAIN(WaitingWindowTest)
#include "tst_waiting_window.moc"
