// Whose a reply is, over the serial port and over USB alike, against the emulator: replies that
// come late (one after another, garbled, from a slow device, from a device that puts anything
// in byte 4) are never delivered to a request they do not answer; a request that succeeds got
// the very bytes the device sent for it (memory bytes are made from their addresses, so that a
// reply to another read shows). A device that comes back after a silence is served at its first
// answer, and a separating request waits the link's ordinary time-out, not a command's raised one.
#include "support/CommandLog.h"
#include "support/EmulatorFixture.h"
#include "support/ModelReplies.h"
#include "support/OnDevice.h"

#include "device/LinkRQ624.h"
#include "device/LinkRQ624Commands.h"

#include <QElapsedTimer>
#include <QTest>

namespace {

// The reply time-out of the rows. Over a serial port the head of a reply may take 50 ms a byte
// longer.
constexpr std::uint32_t TimeoutMs = 400;
constexpr std::uint32_t SerialHeadExtraMs = 5 * 50;

// "m <address> <length>" a memory read, "c <page>" a cable page, "k" a device check,
// "s <entry> <offset> <length>" a sample block: the block and the most data its caller takes.
struct Request {
    std::vector<std::uint8_t> block;
    std::uint32_t maximum = 0;
};
Request requestNamed(const QString &name)
{
    const QStringList words = name.split(u' ');
    const auto number = [&words](int i) { return words.value(i).toInt(); };
    const auto u16 = [](std::vector<std::uint8_t> &block, int value) {
        block.push_back(std::uint8_t(value & 0xFF));
        block.push_back(std::uint8_t(value >> 8));
    };
    Request request;
    if (words[0] == u"m") {
        request.block = {0x04};
        u16(request.block, number(1));
        u16(request.block, number(2));
        request.maximum = std::uint32_t(number(2)) + 1;
    } else if (words[0] == u"c") {
        request = {{0x05, std::uint8_t(number(1))}, 20};
    } else if (words[0] == u"s") {
        request.block = {0x08, std::uint8_t(number(1))};
        u16(request.block, number(2));
        u16(request.block, number(3));
        request.maximum = std::uint32_t(number(3));
    } else {
        request = {{0x01}, 1};
    }
    return request;
}

// Rows for the serial port and for USB.
void addTransportRows()
{
    QTest::addColumn<bool>("usb");
    QTest::newRow("serial") << false;
    QTest::newRow("USB") << true;
}

} // namespace

class LinkOwedTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cleanup()
    {
        resetLinkSelection();
        LinkTimeout = 1000;
    }

    // Each request's outcome ("ok", "failed", or "any" where the timing decides) and, whatever
    // the outcome, no request ever succeeds with bytes the device sent for another. The last
    // request of a row always finds the device answering again.
    void noReplyDeliveredToAnotherRequest_data()
    {
        QTest::addColumn<bool>("usb");
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<QStringList>("requests");
        QTest::addColumn<QStringList>("outcomes");
        // Two replies late by 2.5 time-outs keep a device that answers in order busy for five:
        // the requests meanwhile may fail, and the sixth finds it answering again. A slow
        // device answers a tenth of a time-out after each request.
        const QStringList reads{"m 100 50", "m 200 50", "m 300 50", "m 400 50", "m 500 50", "m 600 50"};
        const QStringList twoLate{"failed", "any", "any", "any", "any", "ok"};
        const QString lateTwice = QStringLiteral("fault 1 late %1\nfault 2 late %1\n").arg(5 * TimeoutMs / 2);
        const QString slow = QStringLiteral("latency %1\n").arg(TimeoutMs / 10);
        for (const bool usb : {false, true}) {
            const char *on = usb ? "USB" : "serial";
            const std::uint32_t head = TimeoutMs + (usb ? 0 : SerialHeadExtraMs);   // the wait for a reply's head
            QTest::addRow("%s: two late replies in a row", on) << usb << lateTwice << reads << twoLate;
            QTest::addRow("%s: a late reply garbled, from a device 100 ms slow", on)
                << usb << slow + QStringLiteral("fault 1 late %1\nfault 1 checksum\n").arg(5 * TimeoutMs / 2) << reads << twoLate;
            QTest::addRow("%s: byte 4 always 0, two late replies in a row", on)
                << usb << QStringLiteral("reply-byte4 00\n") + lateTwice << reads << twoLate;
            QTest::addRow("%s: byte 4 at random, two late replies in a row", on)
                << usb << QStringLiteral("reply-byte4 random\n") + lateTwice << reads << twoLate;
            QTest::addRow("%s: byte 4 always 0, a device 100 ms slow, two late", on)
                << usb << QStringLiteral("reply-byte4 00\n") + slow + lateTwice << reads << twoLate;
            QTest::addRow("%s: byte 4 always 0, a late reply, then the separating one late too", on)
                << usb << QStringLiteral("reply-byte4 00\nfault 1 late %1\nfault 2 late %2\n").arg(5 * TimeoutMs / 2).arg(3 * TimeoutMs / 2) << reads << twoLate;
            QTest::addRow("%s: sample blocks, two late", on)
                << usb << lateTwice
                << QStringList{"s 1 0 500", "s 1 500 500", "s 1 1000 234", "s 1 500 500", "s 2 0 500", "s 1 0 500"} << twoLate;
            // The late reply comes while the separating request before the cable page waits.
            QTest::addRow("%s: memory replies named 0x05, the first one late, then a cable page", on)
                << usb << QStringLiteral("reply-byte4 05\nfault 1 late %1\n").arg(head + TimeoutMs / 2) << QStringList{"m 100 20", "c 1", "c 2"}
                << QStringList{"failed", "ok", "ok"};
            // A device always a tenth over the time-out of the head of a reply: every request may
            // fail, none is wrong.
            QTest::addRow("%s: a device a tenth over the time-out", on)
                << usb << QStringLiteral("latency %1\n").arg(head * 11 / 10) << reads
                << QStringList{"any", "any", "any", "any", "any", "any"};
        }
    }
    void noReplyDeliveredToAnotherRequest()
    {
        QFETCH(bool, usb);
        QFETCH(QString, scenario);
        QFETCH(QStringList, requests);
        QFETCH(QStringList, outcomes);
        EmulatorOnLink emulator;
        QVERIFY(emulator.start(usb, QStringLiteral("memory-pattern\n") + scenario));
        ModelReplies model("memory-pattern\n");
        QStringList found;
        for (const QString &name : requests) {
            const Request request = requestNamed(name);
            LinkTimeout = TimeoutMs;
            const LinkExchange result = runCommand(request.block, request.maximum);
            QVERIFY(result.untouchedFrom(request.maximum));
            if (result.status != 0) {
                QVERIFY2(result.count == -1 && result.untouchedFrom(0), qPrintable(name));
                found << QStringLiteral("failed");
                continue;
            }
            const QString mismatch = model.mismatch(result, request.block);
            QVERIFY2(mismatch.isEmpty(), qPrintable(name + QStringLiteral(": ") + mismatch));
            found << QStringLiteral("ok");
        }
        for (qsizetype i = 0; i < outcomes.size(); ++i) {
            if (outcomes[i] != u"any")
                QCOMPARE(found.value(i) + u' ' + requests[i], outcomes[i] + u' ' + requests[i]);
        }
    }

    // A device check that met silence, then the device answers again: the next check goes out
    // at the answer to its separating request, without a further wait.
    void deviceBackAfterSilenceServedAtItsFirstAnswer_data() { addTransportRows(); }
    void deviceBackAfterSilenceServedAtItsFirstAnswer()
    {
        QFETCH(bool, usb);
        EmulatorOnLink emulator;
        QVERIFY(emulator.start(usb, QStringLiteral("fault 1 silence\nfault 2 silence\n")));
        LinkTimeout = 2000;
        QCOMPARE(runCommand({0x01}, 1).status, 2);
        QCOMPARE(runCommand({0x01}, 1).status, 2);   // its separating request met silence too
        QElapsedTimer clock;
        clock.start();
        const LinkExchange back = runCommand({0x01}, 1);
        const qint64 elapsed = clock.elapsed();
        QCOMPARE(back.status, 0);
        QCOMPARE(back.buffer[0], std::uint8_t(0));
        // The check itself and one separating request before each later check; the one held
        // back behind the silent separating request never went out.
        const QStringList received = emulator.receivedBlocks();
        QCOMPARE(received.size(), 4);
        QCOMPARE(received.first(), QStringLiteral("01"));
        QCOMPARE(received.last(), QStringLiteral("01"));
        QVERIFY(received[1].startsWith(QStringLiteral("04 00 00")) && received[2].startsWith(QStringLiteral("04 00 00")));
        QVERIFY2(received[1] != received[2], "two separating requests owed at once ask for the same length");
        // Well under one time-out: no wait for anything that will not come.
        QVERIFY2(elapsed < 2000, qPrintable(QStringLiteral("%1 ms").arg(elapsed)));
    }

    // A device check, whose own time-out is raised, on a silent device while a reply is owed:
    // the separating request waits the ordinary time-out, and the check neither goes out nor
    // waits again.
    void checkOnASilentDeviceWaitsOnce_data() { addTransportRows(); }
    void checkOnASilentDeviceWaitsOnce()
    {
        QFETCH(bool, usb);
        EmulatorOnLink emulator;
        QVERIFY(emulator.start(usb, QStringLiteral("fault 1 silence\nfault 2 silence\n")));
        LinkTimeout = 300;
        QCOMPARE(runCommand({0x05, 1}, 20).status, 2);
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!onDevice(LinkCheckDevice));
        const qint64 elapsed = clock.elapsed();
        QCOMPARE(LinkStatus, int(LinkAddressError));
        QCOMPARE(LinkTimeout.load(), 300u);
        const QStringList received = emulator.receivedBlocks();
        QCOMPARE(received.size(), 2);
        QVERIFY(received[1].startsWith(QStringLiteral("04 00 00")));
        // The check's own time-out is ten seconds: a wait of it would show.
        QVERIFY2(elapsed < LinkCheckTimeoutMs / 2, qPrintable(QStringLiteral("%1 ms").arg(elapsed)));
    }
};

QTEST_GUILESS_MAIN(LinkOwedTest)
#include "tst_link_owed.moc"
