// A device that goes away while the link has its serial port open (the emulator killed, as a
// USB adapter pulled off): the link lets go of the port at once, the idle program spends no
// time on the dead descriptor, and the next command after the device comes back under the
// same name opens the port afresh, the port name untouched.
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
        LinkSelectPort(emulator.stablePath(), -1);
        QVERIFY(LinkCheckDevice());
        const QString pulled = emulator.slavePath();
        QVERIFY(LinkSerialIsOpen());
        QCOMPARE(deadport::descriptorsOn(pulled), 1);

        emulator.kill();
        QTRY_COMPARE(deadport::descriptorsOn(pulled), 0);
        QVERIFY(!LinkSerialIsOpen());
        QCOMPARE(LinkOpenCount, 0);
        const double share = deadport::idleCoreShare();
        QVERIFY2(share < deadport::IdleCoreShareLimit, qPrintable(QString::number(share)));

        QVERIFY(emulator.restart());
        QCOMPARE(LinkGetPortName(), emulator.stablePath());
        QVERIFY(LinkCheckDevice());
        QCOMPARE(deadport::descriptorsOn(emulator.slavePath()), 1);
    }

    // A window's hold on the link ends with the dropped port: its release closes nothing that
    // a later command opened, and its next hold opens the port again.
    void aHoldEndsWithTheDroppedPort()
    {
        PtyEmulator emulator;
        QVERIFY(emulator.started());
        LinkSelectPort(emulator.stablePath(), -1);
        LinkHold hold;
        QVERIFY(hold.hold());
        const QString pulled = emulator.slavePath();

        emulator.kill();
        QTRY_COMPARE(deadport::descriptorsOn(pulled), 0);
        QVERIFY(!hold.held());

        QVERIFY(emulator.restart());
        QVERIFY(LinkCheckDevice());   // opens afresh and keeps the port open
        const int countAfterCommand = LinkOpenCount;
        hold.release();
        QCOMPARE(LinkOpenCount, countAfterCommand);
        QVERIFY(LinkSerialIsOpen());

        QVERIFY(hold.hold());
        int unit = -1;
        QVERIFY(LinkSetParams(0, 7, 1, 50, 0, unit));
        hold.release();
        QCOMPARE(LinkOpenCount, countAfterCommand);
    }
};

QTEST_GUILESS_MAIN(LinkDeadPortTest)
#include "tst_link_dead_port.moc"
