// The device commands and the live document over USB, against the stand-in libusb: the
// notebook and a stored reflectogram read in 64-byte packets, and a live document that holds
// the link without opening the device again on every start.
#include "support/OnDevice.h"
#include "support/CommandLog.h"
#include "support/EmulatorFixture.h"

#include "device/DeviceThread.h"
#include "device/LinkRQ624.h"
#include "device/LinkRQ624Commands.h"
#include "documents/RGForm.h"
#include "support/DocumentHosts.h"

#include <Rq624Device.h>

#include <QTest>

#include <vector>

namespace {

qsizetype opensInLog()
{
    qsizetype opens = 0;
    for (const QString &line : standin::log())
        opens += line.startsWith(QStringLiteral("open ")) ? 1 : 0;
    return opens;
}

} // namespace

class LinkCommandsUsbTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY_STANDIN_LIBUSB();
    }
    void init()
    {
        // Every test starts from the same one-second reply time-out, whatever an earlier test left
        // in the global.
        LinkTimeout = 1000;
        QVERIFY(standin::selectDevice("", 1));
    }
    void cleanup()
    {
        onDevice(LinkClose);
        QCOMPARE(standin::openHandles(), 0);
        QCOMPARE(standin::callsWithoutHandle(), 0);
    }

    void notebookAndSamples()
    {
        std::vector<TRGListEntry> entries(12);
        // The notebook is read into twelve entries; entry 8 must carry the name the emulator's
        // default scenario gives it.
        QVERIFY(onDevice([&] { return LinkReadRGList(entries); }));
        QCOMPARE(QString::fromLatin1(entries[8].header.nameBytes()), QStringLiteral("LINE-9"));
        QByteArray samples;
        QVERIFY(onDevice([&] { return LinkReadRGSamples(1, samples, 32767); }));
        const rq624emu::Scenario model = rq624emu::Scenario::defaults();
        const auto &expected = model.entries.at(1).samples;
        // The samples must equal, byte for byte, the emulator's default samples for entry 1.
        QCOMPARE(samples, QByteArray(reinterpret_cast<const char *>(expected.data()), qsizetype(expected.size())));
        QCOMPARE(commandBlocksOf(standin::log(), QStringLiteral("08")).size(), 3);
    }

    void liveDocumentOpensTheDeviceOncePerStart()
    {
        TestMainHost main;
        TRGDoc doc;
        main.wire(doc);
        doc.data().Header.KukCode = 500;
        doc.data().Header.Impedance = 50;
        LiveAcquisition live(doc, &main);
        QVERIFY(live.setup());
        QCOMPARE(settledOpenCount(), 0);   // the open count is the serial port's alone
        // Setup opened the device exactly once.
        QCOMPARE(opensInLog(), 1);
        live.startStop(true);
        // A second start while the document already runs must not open the device again, so the
        // log still shows one open.
        live.startStop(true);
        QCOMPARE(settledOpenCount(), 0);
        QCOMPARE(opensInLog(), 1);
        live.tick();
        QCOMPARE(commandBlocksOf(standin::log(), QStringLiteral("04")).size(), 3);
        QVERIFY(live.running());
        live.startStop(false);
        live.startStop(false);
        // After two stops and a settled device thread, no handle may stay open: the live document
        // has let go of the link it held.
        DeviceThread::instance().settle();
        QCOMPARE(standin::openHandles(), 0);
    }
};

QTEST_MAIN(LinkCommandsUsbTest)
#include "tst_link_commands_usb.moc"
