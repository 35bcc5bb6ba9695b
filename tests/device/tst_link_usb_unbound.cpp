// Where the only libusb-0.1.so.4 found lacks one entry point (LD_LIBRARY_PATH names such a
// library), nothing is bound: every USB open fails with status 1, the device list stays empty,
// and the binding is tried again on the next use.
#include "support/OnDevice.h"
#include "device/LinkRQ624.h"
#include "device/USBThreads.h"
#include "device/VisaUnit.h"

#include <QTest>

class LinkUsbUnboundTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void openFailsWithStatusOne()
    {
        onDevice([&] { LinkSelectPort(QStringLiteral("USB"), 1); });
        QVERIFY(!onDevice(LinkOpen));
        QCOMPARE(LinkStatus, 1);
        QVERIFY(!DynLoadDLL().loaded());
        QVERIFY(!DynLoadDLL().libraryHandle());
        QVERIFY(!LinkUsbHandle);
        QCOMPARE(LinkStatusText(), QStringLiteral("Не удается открыть порт ввода/вывода."));

        const std::uint8_t block[] = {0x01};
        onDevice([&] { LinkSendPacket(block, 1); });
        QCOMPARE(LinkStatus, 4);
        onDevice(LinkClose);
    }

    void deviceListStaysEmpty()
    {
        QList<UsbDeviceItem> items{{QStringLiteral("kept"), 9}};
        QCOMPARE(onDevice([&] { return LinkEnumUsbDevices(items); }), -1);
        QCOMPARE(items.size(), 1);
        QVERIFY(!DynLoadDLL().LoadLibUsb());
    }
};

QTEST_GUILESS_MAIN(LinkUsbUnboundTest)
#include "tst_link_usb_unbound.moc"
