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

#include <vector>

namespace {

constexpr std::uint8_t Guard = LinkExchange::Guard;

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

    void replyFaults_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("text");
        const QString general = QStringLiteral("Ошибка связи. Проверьте подключение прибора.");
        QTest::newRow("head cut after 3 bytes") << "cut-head 3" << 2
                                                << QStringLiteral("Превышение времени ожидания выполнения опреации.");
        QTest::newRow("no reply at all") << "silence" << 2
                                         << QStringLiteral("Превышение времени ожидания выполнения опреации.");
        QTest::newRow("address byte 0x01") << "address 1" << 32 << general;
        QTest::newRow("body cut short") << "cut-body 1" << 18 << general;
        QTest::newRow("bad checksum") << "checksum" << 8 << QStringLiteral("Неверная контрольная сумма.");
        QTest::newRow("overstated LEN") << "overstate 1000" << 16 << QStringLiteral("Недопустимый формат пакета.");
        QTest::newRow("LEN 1") << "len-below-2 1" << 16 << QStringLiteral("Недопустимый формат пакета.");
        QTest::newRow("LEN 0") << "len-below-2 0" << 16 << QStringLiteral("Недопустимый формат пакета.");
        QTest::newRow("garbage before the reply") << "garbage 3" << 32 << general;
    }
    void replyFaults()
    {
        QFETCH(QString, fault);
        QFETCH(int, status);
        QFETCH(QString, text);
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
        QCOMPARE(emulator.requests().size(), 2);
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

    // A reply that comes after its request's time-out, while the next command waits for its
    // own, is passed over, whatever its command: the next command gets its own reply.
    void lateReplyDuringTheNextWait_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<QStringList>("requests");
        QTest::newRow("a cable page after late parameters")
            << "params" << "cable 2" << QStringList{"03 00 00 00 00 00 00", "05 02"};
        QTest::newRow("a cable page after a late one") << "cable 1" << "cable 2" << QStringList{"05 01", "05 02"};
        QTest::newRow("an entry's header after a late cable page")
            << "cable 1" << "header 2" << QStringList{"05 01", "07 02"};
    }
    void lateReplyDuringTheNextWait()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(QStringList, requests);
        // The first reply comes half a time-out into the second command's wait.
        LinkTimeout = 4000;
        LinkedEmulator emulator(QStringLiteral("fault 1 late 6000\n"));
        QVERIFY(emulator.started());
        // A command by name; the name it read.
        const auto run = [](const QString &command, QString &name) {
            bool ok = false;
            DeviceThread::instance().await([&command, &name, &ok] {
                const int number = command.section(u' ', 1).toInt();
                if (command == u"params") {
                    int unit = 0;
                    ok = LinkSetParams(0, 7, 1, 50, 0, unit);
                } else if (command.startsWith(u"cable")) {
                    TCableInfo info;
                    ok = LinkReadCable(std::uint8_t(number), info);
                    name = info.name;
                } else {
                    TCableInfo cable;
                    TRGDeviceHeader header;
                    ok = LinkReadRGHeader(std::uint16_t(number), cable, header);
                    name = QString::fromLatin1(header.nameBytes());
                }
            });
            return ok;
        };
        QString name;
        QVERIFY(!run(first, name));
        QVERIFY(run(second, name));
        QCOMPARE(name, QString::fromLatin1(second == u"cable 2" ? "RG59" : "LINE-2"));
        QCOMPARE(commandBlocksOf(emulator.requests()), requests);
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
