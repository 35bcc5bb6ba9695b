// What the window's thread reads of the link (the port in the live caption and the parameters,
// the device of the cable notice and the firmware check, the length unit) while a job of the
// device's thread changes the selection and the unit: each read sees one whole selection the
// device's thread published, and none reads what the job is writing (the thread sanitizer's
// build reports any such read as a race).
#include "support/EmulatorFixture.h"
#include "support/OnDevice.h"

#include "device/DeviceThread.h"
#include "device/LinkRQ624.h"
#include "device/LinkRQ624Commands.h"

#include <QElapsedTimer>
#include <QTest>

#include <atomic>

namespace {
// The job changes the link at least this many times, and goes on until the window's thread
// has read this many times while it changes: on a machine busy elsewhere, that thread may get
// its first turn only after a fixed number of changes is long over.
constexpr int Changes = 2000;
constexpr int ReadsWhileChanging = 200;
// A bound on a reader that never gets a turn at all: the test then fails instead of hanging.
constexpr int ChangingAtMostMs = 60000;

// The port the job selects at its change i: USB with device i on odd changes, a serial port
// named after i on even ones (feet on odd changes, metres on even ones).
QString portOf(int i) { return i % 2 ? QStringLiteral("USB") : QStringLiteral("/dev/ttyS%1").arg(i); }
} // namespace

class LinkPublishedTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cleanup()
    {
        resetLinkSelection();
        onDevice([] { LinkKeepLengthUnits(0); });
    }

    void readsWhileAJobChangesTheLink()
    {
        std::atomic<bool> started{false};
        std::atomic<bool> changing{true};
        std::atomic<int> reads{0};
        int lastChange = 0;
        DeviceThread::instance().post([&started, &changing, &reads, &lastChange] {
            started = true;
            QElapsedTimer clock;
            clock.start();
            int i = 1;
            for (; i <= Changes || (reads < ReadsWhileChanging && clock.elapsed() < ChangingAtMostMs); ++i) {
                LinkSelectPort(portOf(i), i);
                LinkKeepLengthUnits(i % 2);
            }
            lastChange = i - 1;
            changing = false;
        });
        while (!started)
            QThread::yieldCurrentThread();
        int torn = 0;
        while (changing) {
            // What the window's readers read.
            const QString port = LinkGetPortName();
            const QString unit = LinkUnitText();
            const LinkSnapshot link = LinkPublished();
            // A USB selection comes with the device number set with it (none before the
            // first), a serial port with the number of the USB selection before it.
            const bool whole = link.usesUsb() ? link.usbDeviceNumber == -1 || link.usbDeviceNumber % 2 == 1
                                              : link.portName == portOf(link.usbDeviceNumber + 1);
            if (!whole)
                ++torn;
            QVERIFY(port == u"USB" || port.startsWith(QStringLiteral("/dev/ttyS")));
            QVERIFY(unit == QStringLiteral("м") || unit == QStringLiteral("фт"));
            ++reads;
        }
        DeviceThread::instance().settle();
        QCOMPARE(torn, 0);
        QVERIFY2(reads >= ReadsWhileChanging, qPrintable(QStringLiteral("%1 reads while the link changed").arg(reads.load())));
        QVERIFY(lastChange >= Changes);
        const LinkSnapshot last = LinkPublished();
        QCOMPARE(last.portName, portOf(lastChange));
        QCOMPARE(last.usbDeviceNumber, lastChange % 2 ? lastChange : lastChange - 1);
        QCOMPARE(last.lengthUnits, lastChange % 2);
        QCOMPARE(LinkUnitText(), lastChange % 2 ? QStringLiteral("фт") : QStringLiteral("м"));
    }
};

QTEST_GUILESS_MAIN(LinkPublishedTest)
#include "tst_link_published.moc"
