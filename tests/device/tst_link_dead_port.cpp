// A device that goes away while the link has its serial port open (the emulator killed, as a
// USB adapter pulled off): the link lets go of the port at once, the idle program spends no
// time on the dead descriptor, and the next command after the device comes back under the
// same name opens the port afresh, the port name untouched.
#include "support/OnDevice.h"
#include "support/DeadPortChecks.h"
#include "support/EmulatorFixture.h"

#include "device/LinkRQ624.h"
#include "device/LinkRQ624Commands.h"

#include <QTest>

class LinkDeadPortTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init() { LinkTimeout = 1000; }
    void cleanup() { resetLinkSelection(); }

    // After a command the port stays open (the link keeps one open count); the device then
    // goes away while nothing runs.
    void idleAfterACommand()
    {
        PtyEmulator emulator;
        QVERIFY(emulator.started());
        onDevice([&] { LinkSelectPort(emulator.stablePath(), -1); });
        QVERIFY(onDevice(LinkCheckDevice));
        const QString pulled = emulator.slavePath();
        QVERIFY(onDevice(LinkSerialIsOpen));
        QCOMPARE(deadport::descriptorsOn(pulled), 1);

        emulator.kill();
        QTRY_COMPARE(deadport::descriptorsOn(pulled), 0);
        QVERIFY(!onDevice(LinkSerialIsOpen));
        QCOMPARE(LinkOpenCount, 0);
        const double share = deadport::idleCoreShare();
        QVERIFY2(share < deadport::IdleCoreShareLimit, qPrintable(QString::number(share)));

        QVERIFY(emulator.restart());
        QCOMPARE(LinkGetPortName(), emulator.stablePath());
        QVERIFY(onDevice(LinkCheckDevice));
        QCOMPARE(deadport::descriptorsOn(emulator.slavePath()), 1);
    }

    // A window's hold on the link ends with the dropped port: its release closes nothing that
    // a later command opened, and its next hold opens the port again.
    void aHoldEndsWithTheDroppedPort()
    {
        PtyEmulator emulator;
        QVERIFY(emulator.started());
        onDevice([&] { LinkSelectPort(emulator.stablePath(), -1); });
        // The hold lives on the device's thread, as a window's does.
        LinkHold hold;
        QVERIFY(onDevice([&hold] { return hold.hold(); }));
        const QString pulled = emulator.slavePath();

        emulator.kill();
        QTRY_COMPARE(deadport::descriptorsOn(pulled), 0);
        QVERIFY(!onDevice([&hold] { return hold.held(); }));

        QVERIFY(emulator.restart());
        QVERIFY(onDevice(LinkCheckDevice));   // opens afresh and keeps the port open
        const int countAfterCommand = LinkOpenCount;
        onDevice([&hold] { hold.release(); });
        QCOMPARE(LinkOpenCount, countAfterCommand);
        QVERIFY(onDevice(LinkSerialIsOpen));

        QVERIFY(onDevice([&hold] { return hold.hold(); }));
        int unit = -1;
        QVERIFY(onDevice([&] { return LinkSetParams(0, 7, 1, 50, 0, unit); }));
        onDevice([&hold] { hold.release(); });
        QCOMPARE(LinkOpenCount, countAfterCommand);
    }
};

QTEST_GUILESS_MAIN(LinkDeadPortTest)
#include "tst_link_dead_port.moc"
