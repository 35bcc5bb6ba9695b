// The link over a serial port, against the emulator on a pseudo-terminal: the reference
// exchange, every reply fault with the status it must give (and the next command working again),
// late replies (waiting in the port, or coming while the next command waits), the wire speed,
// and the open count of a port that stays open between commands.
#include "support/CommandLog.h"
#include "support/OnDevice.h"
#include "support/EmulatorFixture.h"

#include "device/DeviceThread.h"
#include "device/LinkRQ624.h"
#include "device/LinkRQ624Commands.h"

#include <QTest>
#include <QThread>

#include <algorithm>
#include <array>
#include <vector>

namespace {

constexpr std::uint8_t Guard = LinkExchange::Guard;

// Runs a device command by name on the device's thread ("check", "params", "memory <address>"
// (8 bytes), "cable <page>", "header <entry>", "info", "list") and says how it went: "<name> ok",
// with what it read after a colon, or "<name> failed".
QString runNamed(const QString &command)
{
    QString read;
    bool ok = false;
    DeviceThread::instance().await([&command, &read, &ok] {
        const int number = command.section(u' ', 1).toInt();
        if (command == u"check") {
            ok = LinkCheckDevice();
        } else if (command == u"params") {
            int unit = -1;
            ok = LinkSetParams(0, 7, 1, 50, 0, unit);
            read = QStringLiteral("unit %1").arg(unit);
        } else if (command.startsWith(u"memory")) {
            std::array<std::uint8_t, 8> bytes{};
            ok = LinkReadMemory(std::uint16_t(number), std::uint16_t(bytes.size()), bytes.data());
            read = QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(bytes.data()), bytes.size()).toHex(' '));
        } else if (command.startsWith(u"cable")) {
            TCableInfo info;
            ok = LinkReadCable(std::uint8_t(number), info);
            read = info.name;
        } else if (command.startsWith(u"header")) {
            TCableInfo cable;
            TRGDeviceHeader header;
            ok = LinkReadRGHeader(std::uint16_t(number), cable, header);
            read = QString::fromLatin1(header.nameBytes());
        } else if (command == u"info") {
            ok = LinkReadDeviceInfo();
            read = LinkBaseSerialNumber();
        } else if (command == u"list") {
            std::vector<TRGListEntry> entries(8);
            ok = LinkReadRGList(entries);
            const auto held = std::count_if(entries.begin(), entries.end(),
                                            [](const TRGListEntry &entry) { return !entry.header.nameBytes().isEmpty(); });
            read = QStringLiteral("%1 entries").arg(held);
        }
    });
    if (!ok)
        return command + QStringLiteral(" failed");
    return read.isEmpty() ? command + QStringLiteral(" ok") : QStringLiteral("%1 ok: %2").arg(command, read);
}

} // namespace

class LinkSerialTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        LinkTimeout = 1000;
    }
    void cleanup() { resetLinkSelection(); }

    void referenceExchange()
    {
        LinkedEmulator emulator;
        QVERIFY(emulator.started());
        QVERIFY(!LinkPublished().usesUsb());
        const LinkExchange check = runCommand({0x01}, 1);
        QCOMPARE(check.status, 0);
        QCOMPARE(check.count, 1);
        QCOMPARE(check.buffer[0], std::uint8_t(0));
        QVERIFY(check.untouchedFrom(1));
        QCOMPARE(LinkStatusText(), QStringLiteral("Операция завершена успешно."));
        QCOMPARE(emulator.requests(), QStringList{QStringLiteral("1: 55 01 02 00 01 02")});
    }

    // Every reply fault gives its status and delivers nothing; the next command works again. A
    // request that met silence may still be answered late: before the next request a separating
    // memory read goes out, whose reply comes after any late one and is told by its length, so
    // that the late reply is never taken for the next request's own.
    void replyFaults_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("requests");
        const QString general = QStringLiteral("Ошибка связи. Проверьте подключение прибора.");
        const QString timeOut = QStringLiteral("Превышение времени ожидания выполнения опреации.");
        const QStringList twice{"01", "01"};
        QTest::newRow("head cut after 3 bytes") << "cut-head 3" << 2 << timeOut << twice;
        QTest::newRow("no reply at all") << "silence" << 2 << timeOut << QStringList{"01", "04 00 00 02 00", "01"};
        QTest::newRow("address byte 0x01") << "address 1" << 32 << general << twice;
        QTest::newRow("body cut short") << "cut-body 1" << 18 << general << twice;
        QTest::newRow("bad checksum") << "checksum" << 8 << QStringLiteral("Неверная контрольная сумма.") << twice;
        QTest::newRow("overstated LEN") << "overstate 1000" << 16 << QStringLiteral("Недопустимый формат пакета.") << twice;
        QTest::newRow("LEN 1") << "len-below-2 1" << 16 << QStringLiteral("Недопустимый формат пакета.") << twice;
        QTest::newRow("LEN 0") << "len-below-2 0" << 16 << QStringLiteral("Недопустимый формат пакета.") << twice;
        QTest::newRow("garbage before the reply") << "garbage 3" << 32 << general << twice;
    }
    void replyFaults()
    {
        QFETCH(QString, fault);
        QFETCH(int, status);
        QFETCH(QString, text);
        QFETCH(QStringList, requests);
        LinkedEmulator emulator(QStringLiteral("fault 1 %1\n").arg(fault));
        QVERIFY(emulator.started());

        const LinkExchange failed = runCommand({0x01}, 1);
        QVERIFY(failed.opened);
        QCOMPARE(failed.status, status);
        QCOMPARE(failed.count, -1);
        QCOMPARE(LinkStatusText(), text);
        QVERIFY2(failed.untouchedFrom(0), "the receive wrote into the caller's buffer");

        const LinkExchange next = runCommand({0x01}, 1);
        QCOMPARE(next.status, 0);
        QCOMPARE(next.count, 1);
        QCOMPARE(next.buffer[0], std::uint8_t(0));
        QCOMPARE(commandBlocksOf(emulator.requests()), requests);
    }

    void lateReplyIsNotTakenForTheNext()
    {
        LinkedEmulator emulator(QStringLiteral("fault 1 late 2000\n"));
        QVERIFY(emulator.started());
        const LinkExchange late = runCommand({0x05, 1}, 20);
        QCOMPARE(late.status, 2);
        QThread::msleep(1500);   // the first reply is now waiting in the port
        const LinkExchange next = runCommand({0x05, 2}, 20);
        QCOMPARE(next.status, 0);
        QCOMPARE(next.count, 20);
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(next.buffer.data()) + 3), QByteArray("RG59"));
    }

    // Whatever byte 4 of the device's replies holds (the command answered, or one value in
    // every reply), every command works while nothing earlier is owed a reply, each at once.
    void repliesWhateverByte4Holds_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::newRow("byte 4 names the command") << "";
        QTest::newRow("byte 4 is 0x00 in every reply") << "reply-byte4 00\n";
        QTest::newRow("byte 4 is 0x01 in every reply") << "reply-byte4 01\n";
    }
    void repliesWhateverByte4Holds()
    {
        QFETCH(QString, scenario);
        LinkedEmulator emulator(scenario);
        QVERIFY(emulator.started());
        const QStringList expected{"check ok", "params ok: unit 0", "memory 36 ok: 9e 9e 9e 9e 9e c4 ea 10",
                                   "cable 2 ok: RG59", "header 2 ok: LINE-2", "info ok: RK0001", "list ok: 3 entries"};
        QStringList outcomes;
        for (const char *command : {"check", "params", "memory 36", "cable 2", "header 2", "info", "list"})
            outcomes << runNamed(QString::fromLatin1(command));
        QCOMPARE(outcomes, expected);
        QVERIFY2(!emulator.requests().join(u'\n').contains(QStringLiteral("fault")), "a request was repeated");
    }

    // A reply that comes after its request's time-out, while the next command waits: before the
    // next request a separating memory read goes out (at address 0, of a length no owed reply
    // can have); the late reply comes before its reply and is passed over, however long it is,
    // and the request goes out once the separating reply has come, even when the device lost
    // the request before it. A separating request that meets silence holds the request back.
    // Byte 4 plays no part. The first reply comes half a time-out into the second command's wait.
    void lateReplyDuringTheNextWait_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<QStringList>("commands");
        QTest::addColumn<QStringList>("outcomes");
        QTest::addColumn<int>("separating");   // separating requests that went out between them
        QTest::addColumn<int>("notSent");   // requests that a separating request without a reply held back
        const QString late = QStringLiteral("fault 1 late 6000\n");
        QTest::newRow("a cable page after late parameters")
            << late << QStringList{"params", "cable 2"} << QStringList{"params failed", "cable 2 ok: RG59"} << 1 << 0;
        QTest::newRow("an entry's header after a late cable page")
            << late << QStringList{"cable 1", "header 2"} << QStringList{"cable 1 failed", "header 2 ok: LINE-2"} << 1 << 0;
        QTest::newRow("parameters after a late cable page, longer than they accept")
            << late << QStringList{"cable 1", "params"} << QStringList{"cable 1 failed", "params ok: unit 0"} << 1 << 0;
        QTest::newRow("a cable page after a late one")
            << late << QStringList{"cable 1", "cable 2"} << QStringList{"cable 1 failed", "cable 2 ok: RG59"} << 1 << 0;
        QTest::newRow("a memory read after a late one, its own request lost")
            << late + "fault 3 silence\n" << QStringList{"memory 100", "memory 36", "memory 36"}
            << QStringList{"memory 100 failed", "memory 36 failed", "memory 36 ok: 9e 9e 9e 9e 9e c4 ea 10"} << 2 << 0;
        QTest::newRow("a device that fell silent: no request behind an unanswered separating one")
            << "fault 1 silence\nfault 2 silence\n" << QStringList{"cable 1", "cable 2", "cable 2"}
            << QStringList{"cable 1 failed", "cable 2 failed", "cable 2 ok: RG59"} << 2 << 1;
        QTest::newRow("a device naming no command: both answered")
            << "reply-byte4 00\nfault 2 late 6000\n" << QStringList{"check", "cable 1", "cable 2"}
            << QStringList{"check ok", "cable 1 failed", "cable 2 ok: RG59"} << 1 << 0;
        QTest::newRow("a device naming no command: the separating request lost")
            << "reply-byte4 00\nfault 2 late 6000\nfault 3 silence\n" << QStringList{"check", "cable 1", "cable 2", "cable 2"}
            << QStringList{"check ok", "cable 1 failed", "cable 2 failed", "cable 2 ok: RG59"} << 2 << 1;
    }
    void lateReplyDuringTheNextWait()
    {
        QFETCH(QString, scenario);
        QFETCH(QStringList, commands);
        QFETCH(QStringList, outcomes);
        QFETCH(int, separating);
        QFETCH(int, notSent);
        LinkTimeout = 4000;
        LinkedEmulator emulator(scenario);
        QVERIFY(emulator.started());
        QStringList found;
        for (const QString &command : commands)
            found << runNamed(command);
        QCOMPARE(found, outcomes);
        QCOMPARE(emulator.requests().size(), commands.size() + separating - notSent);
        QCOMPARE(commandBlocksOf(emulator.requests(), QStringLiteral("04 00 00")).size(), separating);
    }

    void replyAtWireSpeed()
    {
        LinkedEmulator emulator(QStringLiteral("pace\n"));
        QVERIFY(emulator.started());
        // 500 samples of entry 1 from offset 0: a reply of 506 bytes, about 44 ms on the wire.
        const LinkExchange block = runCommand({0x08, 1, 0, 0, 0xF4, 0x01}, 500);
        QCOMPARE(block.status, 0);
        QCOMPARE(block.count, 500);
        QVERIFY(block.untouchedFrom(500));
    }

    void portStaysOpenBetweenCommands()
    {
        PtyEmulator first;
        PtyEmulator second;
        QVERIFY(first.started() && second.started());
        onDevice([&] { LinkSelectPort(first.slavePath(), -1); });

        QCOMPARE(runCommand({0x01}, 1).status, 0);
        QVERIFY(onDevice(LinkSerialIsOpen));
        QCOMPARE(LinkOpenCount, 1);
        QCOMPARE(runCommand({0x01}, 1).status, 0);
        QCOMPARE(LinkOpenCount, 1);

        // Control mode holds the link: the count is 2. Reselection closes twice and opens twice.
        QVERIFY(onDevice(LinkOpen));
        QCOMPARE(LinkOpenCount, 2);
        onDevice([&] { LinkSelectPort(second.slavePath(), -1); });
        QCOMPARE(LinkOpenCount, 3);
        QVERIFY(onDevice(LinkSerialIsOpen));
        QCOMPARE(runCommand({0x01}, 1).status, 0);
        QCOMPARE(first.requests().size(), 2);
        QCOMPARE(second.requests().size(), 1);

        // Reselection with the count at 1 reopens under the new name as well.
        onDevice(LinkClose);
        onDevice(LinkClose);
        QCOMPARE(LinkOpenCount, 1);
        onDevice([&] { LinkSelectPort(first.slavePath(), -1); });
        QCOMPARE(LinkOpenCount, 2);
        onDevice(LinkClose);
        QCOMPARE(runCommand({0x01}, 1).status, 0);
        QCOMPARE(first.requests().size(), 3);

        // An empty name leaves the selection in force.
        onDevice([&] { LinkSelectPort(QString(), -1); });
        QCOMPARE(LinkGetPortName(), first.slavePath());

        // "USB" switches the next command to USB.
        onDevice([&] { LinkSelectPort(QStringLiteral("USB"), 4); });
        QVERIFY(LinkPublished().usesUsb());
        QCOMPARE(LinkPublished().usbDeviceNumber, 4);
    }

    void deviceGoneWhilePortIsOpen()
    {
        LinkedEmulator emulator;
        QVERIFY(emulator.started());
        QCOMPARE(runCommand({0x01}, 1).status, 0);
        QVERIFY(onDevice(LinkSerialIsOpen));
        emulator.kill();
        const LinkExchange lost = runCommand({0x01}, 1);
        QVERIFY(lost.status != 0);
        QCOMPARE(lost.count, -1);
        QVERIFY(lost.untouchedFrom(0));
    }

    void portThatCannotBeOpened()
    {
        onDevice([&] { LinkSelectPort(QStringLiteral("/nonexistent/ttyS9"), -1); });
        const LinkExchange exchange = runCommand({0x01}, 1);
        QVERIFY(!exchange.opened);
        QCOMPARE(exchange.status, 1);
        QCOMPARE(LinkOpenCount, 0);
        QVERIFY(!onDevice(LinkSerialIsOpen));
        QCOMPARE(LinkStatusText(), QStringLiteral("Не удается открыть порт ввода/вывода."));
    }

    void sendWithoutOpenPort()
    {
        onDevice([&] { LinkSelectPort(QStringLiteral("/nonexistent/ttyS9"), -1); });
        const std::uint8_t block[] = {0x01};
        onDevice([&] { LinkSendPacket(block, 1); });
        QCOMPARE(LinkStatus, 1);
        std::uint8_t buffer[4] = {Guard, Guard, Guard, Guard};
        int count = 7;
        onDevice([&] { LinkReceive(buffer, count, 1); });
        QCOMPARE(LinkStatus, 4);
        QCOMPARE(count, -1);
    }
};

QTEST_GUILESS_MAIN(LinkSerialTest)
#include "tst_link_serial.moc"
