// The link over USB, against the stand-in libusb (found through LD_LIBRARY_PATH): replies read
// in 64-byte packets, failed replies ending as time-outs, stale input drained before a write,
// the device-number fallback, the device list, and the binding of an incomplete library.
#include "support/OnDevice.h"
#include "support/EmulatorFixture.h"

#include "device/LinkRQ624.h"
#include "device/USBDeviceCombo.h"
#include "device/USBThreads.h"
#include "device/VisaUnit.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QTest>

#include <vector>

namespace {

constexpr std::uint8_t Guard = LinkExchange::Guard;

// The transfer lines of the log that follow the last request line.
QStringList readsAfterLastRequest()
{
    const QStringList lines = standin::log();
    QStringList reads;
    for (const QString &line : lines) {
        if (line.contains(u':'))
            reads.clear();
        else if (line.startsWith(u"read "))
            reads.append(line);
    }
    return reads;
}

} // namespace

class LinkUsbTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY_STANDIN_LIBUSB();
    }
    void init()
    {
        LinkTimeout = 1000;
        QVERIFY(standin::selectDevice("", 1));
    }
    void cleanup()
    {
        onDevice(LinkClose);
        QCOMPARE(standin::openHandles(), 0);
        QCOMPARE(standin::callsWithoutHandle(), 0);
    }

    void referenceExchange()
    {
        const LinkExchange check = runCommand({0x01}, 1);
        QCOMPARE(check.status, 0);
        QCOMPARE(check.count, 1);
        QCOMPARE(check.buffer[0], std::uint8_t(0));
        QCOMPARE(LinkMode, LinkModeUsb);
        QVERIFY(standin::log().contains(QStringLiteral("1: 55 01 02 00 01 02")));
    }

    void longReplyReadAsHeadPacketAndRest()
    {
        // 500 samples: LEN 502, 506 bytes on the wire.
        const LinkExchange block = runCommand({0x08, 1, 0, 0, 0xF4, 0x01}, 500);
        QCOMPARE(block.status, 0);
        QCOMPARE(block.count, 500);
        QVERIFY(block.untouchedFrom(500));
        QCOMPARE(readsAfterLastRequest(), (QStringList{QStringLiteral("read 64 -> 64"), QStringLiteral("read 448 -> 442")}));
    }

    void replyOfOnePacketReadOnce()
    {
        // 58 bytes of the live frame: LEN 60, exactly 64 bytes on the wire.
        const LinkExchange frame = runCommand({0x04, 0, 0, 58, 0}, 100);
        QCOMPARE(frame.status, 0);
        QCOMPARE(frame.count, 58);
        QCOMPARE(readsAfterLastRequest(), QStringList{QStringLiteral("read 64 -> 64")});
    }

    // A failed reply ends as a time-out and delivers nothing; the next command works again. After
    // silence, a device check goes before the next request of the same command, whose reply
    // comes after any late one.
    void failedRepliesEndAsTimeOut_data()
    {
        QTest::addColumn<QByteArray>("fault");
        QTest::addColumn<std::uint32_t>("maximum");
        QTest::newRow("bad checksum") << QByteArray("checksum") << 500u;
        QTest::newRow("body cut short") << QByteArray("cut-body 100") << 500u;
        QTest::newRow("address byte 0x01") << QByteArray("address 1") << 500u;
        QTest::newRow("LEN below 2") << QByteArray("len-below-2 1") << 500u;
        QTest::newRow("more data than the caller accepts") << QByteArray("overstate 0") << 100u;
        QTest::newRow("silence") << QByteArray("silence") << 500u;
    }
    void failedRepliesEndAsTimeOut()
    {
        QFETCH(QByteArray, fault);
        QFETCH(std::uint32_t, maximum);
        QVERIFY(standin::configure("fault 1 " + fault + "\n"));
        QElapsedTimer clock;
        clock.start();
        LinkExchange failed = runCommand({0x08, 1, 0, 0, 0xF4, 0x01}, maximum);
        QCOMPARE(failed.status, 2);
        QCOMPARE(failed.count, -1);
        QVERIFY2(failed.untouchedFrom(0), "reply data reached the caller without a matching checksum");
        QVERIFY(clock.elapsed() >= 1000);
        const LinkExchange next = runCommand({0x08, 1, 0, 0, 0xF4, 0x01}, 500);
        QCOMPARE(next.status, 0);
        QCOMPARE(next.count, 500);
    }

    // A reply that comes after its request's time-out, while the next request waits, is passed
    // over and the waiting request gets its own; before a request of the same command a device
    // check goes out, so the late reply is never delivered, even when the device lost the
    // request after it. The first request reads samples 0-499 of entry 1.
    void lateReplyDuringTheNextWait_data()
    {
        QTest::addColumn<QByteArray>("faults");
        QTest::addColumn<QByteArray>("second");   // the second and third requests' block
        QTest::addColumn<QList<int>>("statuses");   // of the second and the third
        const QByteArray samples500 = QByteArray::fromHex("0801f401f401");
        QTest::newRow("a cable page after a late sample block")
            << QByteArray("fault 1 late 3000\n") << QByteArray::fromHex("0502") << QList<int>{0, 0};
        QTest::newRow("a sample block after a late one")
            << QByteArray("fault 1 late 3000\n") << samples500 << QList<int>{0, 0};
        QTest::newRow("a sample block after a late one, its own request lost")
            << QByteArray("fault 1 late 3000\nfault 3 silence\n") << samples500 << QList<int>{2, 0};
    }
    void lateReplyDuringTheNextWait()
    {
        QFETCH(QByteArray, faults);
        QFETCH(QByteArray, second);
        QFETCH(QList<int>, statuses);
        const std::vector<std::uint8_t> first{0x08, 1, 0, 0, 0xF4, 0x01};
        const std::vector<std::uint8_t> block(second.begin(), second.end());
        QVERIFY(standin::configure(""));
        const LinkExchange expected = runCommand(block, 500);
        QCOMPARE(expected.status, 0);

        LinkTimeout = 2000;
        QVERIFY(standin::configure(faults));
        QCOMPARE(runCommand(first, 500).status, 2);
        for (const int status : statuses) {
            const LinkExchange exchange = runCommand(block, 500);
            QCOMPARE(exchange.status, status);
            if (status == 0) {
                QCOMPARE(exchange.count, expected.count);
                QCOMPARE(exchange.buffer, expected.buffer);
            } else {
                QVERIFY(exchange.untouchedFrom(0));
            }
        }
    }

    void failingReadsDoNotSpin()
    {
        // Reads that fail at once are retried about once a millisecond until the time-out,
        // not hundreds of thousands of times.
        QVERIFY(standin::configure("usb-read-fails\n"));
        const LinkExchange lost = runCommand({0x01}, 1);
        QCOMPARE(lost.status, 2);
        int reads = 0;
        for (const QString &line : standin::log())
            reads += line.startsWith(u"read ") ? 1 : 0;
        QVERIFY2(reads > 10 && reads <= 1100, qPrintable(QString::number(reads)));
    }

    void staleInputDrainedBeforeTheWrite()
    {
        // A complete earlier reply (one data byte 7) and a stray packet wait on the endpoint.
        QVERIFY(standin::injectIn(1, QByteArray::fromHex("554C0300010749")));
        QVERIFY(standin::injectIn(1, QByteArray(64, char(0x4C))));
        const LinkExchange check = runCommand({0x01}, 1);
        QCOMPARE(check.status, 0);
        QCOMPARE(check.buffer[0], std::uint8_t(0));
    }

    void endlessInputDoesNotHoldTheWrite()
    {
        QVERIFY(standin::injectIn(1, QByteArray(64 * 300, char(0x4C))));
        QVERIFY(onDevice(LinkOpen));
        const QByteArray packet = LinkFramePacket(std::vector<std::uint8_t>{0x01}.data(), 1);
        QCOMPARE(onDevice([&] {
                     return LinkUsbWrite(reinterpret_cast<const std::uint8_t *>(packet.constData()), int(packet.size()));
                 }),
                 int(packet.size()));
        int drains = 0;
        for (const QString &line : standin::log())
            drains += line == u"read 64 -> 64" ? 1 : 0;
        QCOMPARE(drains, 200);
    }

    void savedDeviceNumberNotFound()
    {
        QVERIFY(standin::configure("usb-device 7\n"));
        onDevice([&] { LinkSelectPort(QStringLiteral("USB"), 3); });
        const LinkExchange check = runCommand({0x01}, 1);
        QCOMPARE(check.status, 0);
        QCOMPARE(LinkPublished().usbDeviceNumber, 7);
    }

    void noDeviceChosen()
    {
        onDevice([&] { LinkSelectPort(QStringLiteral("USB"), -1); });
        LinkStatus = 8;
        QVERIFY(!onDevice(LinkOpen));
        QCOMPARE(LinkStatus, 32);
    }

    void noDeviceConnected()
    {
        QVERIFY(standin::configure("no-usb-devices\n"));
        const LinkExchange check = runCommand({0x01}, 1);
        QVERIFY(!check.opened);
        QCOMPARE(check.status, 32);
    }

    void noCallWithoutAnOpenDevice()
    {
        onDevice(LinkClose);
        const std::uint8_t block[] = {0x01};
        QCOMPARE(onDevice([&] { return LinkUsbWrite(block, 1); }), 0);
        QCOMPARE(LinkStatus, 1);
        onDevice([&] { LinkSendPacket(block, 1); });
        QCOMPARE(LinkStatus, 4);
        std::uint8_t buffer[2] = {Guard, Guard};
        int count = 5;
        onDevice([&] { LinkReceive(buffer, count, 1); });
        QCOMPARE(LinkStatus, 2);
        QCOMPARE(count, -1);
    }

    void deviceList()
    {
        QVERIFY(standin::configure("usb-device 1 serial=A1\n"
                                   "usb-device 2 serial=B2\n"
                                   "usb-device 3 name= product=VI-624-X serial=C3\n"
                                   "usb-device 4 name=Other product=Other serial=D4\n"));
        onDevice([&] { LinkSelectPort(QStringLiteral("USB"), 2); });
        QVERIFY(onDevice(LinkOpen));   // the link holds device 2: its interface cannot be claimed again
        QList<UsbDeviceItem> items;
        QCOMPARE(onDevice([&] { return LinkEnumUsbDevices(items); }), 1);
        QCOMPARE(items.size(), 3);
        QCOMPARE(items[0].text, QStringLiteral("VI-624 S/N A1"));
        QCOMPARE(items[1].text, QStringLiteral("VI-624 S/N B2"));
        QCOMPARE(items[1].deviceNumber, 2);
        QCOMPARE(items[2].text, QStringLiteral("VI-624-X S/N C3"));
        onDevice(LinkClose);

        onDevice([&] { LinkSelectPort(QStringLiteral("USB"), -1); });
        QList<UsbDeviceItem> again;
        QCOMPARE(onDevice([&] { return LinkEnumUsbDevices(again); }), -1);
        QCOMPARE(again.size(), 3);
    }

    void settingsDialogList()
    {
        QVERIFY(standin::configure("usb-device 4 serial=A1\nusb-device 6 serial=B2\n"));
        onDevice([&] { LinkSelectPort(QStringLiteral("USB"), 6); });
        QComboBox combo;
        QCOMPARE(LinkFillDeviceList(&combo), 1);
        QCOMPARE(combo.count(), 2);
        QCOMPARE(combo.itemText(1), QStringLiteral("VI-624 S/N B2"));
        QCOMPARE(combo.itemData(0).toInt(), 4);
        QCOMPARE(combo.itemData(1).toInt(), 6);
    }

    void deviceHeldByAnotherProgramIsNotListed()
    {
        QVERIFY(standin::configure("usb-device 1 serial=A1\nusb-device 2 serial=B2\n"));
        TDynLoadDLL &usb = DynLoadDLL();
        usb.usb_init();
        usb.usb_find_busses();
        usb.usb_find_devices();
        usb_dev_handle *other = FindUsbDevice(2);
        QVERIFY(other);
        QCOMPARE(usb.usb_claim_interface(other, 0), 0);
        onDevice([&] { LinkSelectPort(QStringLiteral("USB"), 1); });
        QList<UsbDeviceItem> items;
        QCOMPARE(onDevice([&] { return LinkEnumUsbDevices(items); }), 0);
        QCOMPARE(items.size(), 1);
        usb.usb_close(other);
    }

    void incompleteLibraryIsNotBound()
    {
        TDynLoadDLL incomplete(qEnvironmentVariable("HALVO_TOOLS") + QStringLiteral("/usb-incomplete/libusb-0.1.so.4"));
        QVERIFY(!incomplete.LoadLibUsb());
        QVERIFY(!incomplete.loaded());
        QVERIFY(!incomplete.usb_open);
        QVERIFY(!incomplete.libraryHandle());
        QVERIFY(!incomplete.LoadLibUsb());

        TDynLoadDLL missing(QStringLiteral("/nonexistent/libusb-0.1.so.4"));
        QVERIFY(!missing.LoadLibUsb());
    }
};

QTEST_MAIN(LinkUsbTest)
#include "tst_link_usb.moc"
