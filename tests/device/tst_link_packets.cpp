// The link's pure parts: request framing, status texts, the error counters' label, the status
// window hooks, port selection by name, the reading of USB string descriptors, and the account
// of unanswered requests that tells a late reply from the waiting request's own.
#include "support/OnDevice.h"
#include "device/LinkRQ624.h"
#include "device/LinkUnanswered.h"
#include "device/USBThreads.h"

#include <QTest>

#include <vector>

namespace {

class RecordingWindow : public LinkStatusWindow
{
public:
    QString text() const override { return shown; }
    void setText(const QString &text) override { shown = text; }
    QString shown;
};

class RecordingLabel : public LinkStatLabel
{
public:
    void setCaption(const QString &caption) override { this->caption = caption; }
    QString caption;
};

} // namespace

class LinkPacketsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void framing_data()
    {
        QTest::addColumn<QByteArray>("block");
        QTest::addColumn<QByteArray>("packet");
        QTest::newRow("device check, no data") << QByteArray::fromHex("01") << QByteArray::fromHex("550102000102");
        QTest::newRow("parameters 30 dB, 25 ns, 100 averages, 75 ohm, offset -5")
            << QByteArray::fromHex("030A010601FBFF") << QByteArray::fromHex("550108" "00" "030A010601FBFF02");
        QTest::newRow("read cable page 1") << QByteArray::fromHex("0501") << QByteArray::fromHex("5501030005" "01" "06");
        const QByteArray big(300, '\0');
        QTest::newRow("LEN above 255 takes both bytes")
            << big << QByteArray::fromHex("55012D01") + big + QByteArray::fromHex("2D");
    }
    void framing()
    {
        QFETCH(QByteArray, block);
        QFETCH(QByteArray, packet);
        QCOMPARE(LinkFramePacket(reinterpret_cast<const std::uint8_t *>(block.constData()), int(block.size())).toHex(' '),
                 packet.toHex(' '));
    }

    void statusTexts_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("text");
        const QString general = QStringLiteral("Ошибка связи. Проверьте подключение прибора.");
        QTest::newRow("0") << 0 << QStringLiteral("Операция завершена успешно.");
        QTest::newRow("1") << 1 << QStringLiteral("Не удается открыть порт ввода/вывода.");
        QTest::newRow("2") << 2 << QStringLiteral("Превышение времени ожидания выполнения опреации.");
        QTest::newRow("4") << 4 << QStringLiteral("Ошибка ввода/вывода.");
        QTest::newRow("8") << 8 << QStringLiteral("Неверная контрольная сумма.");
        QTest::newRow("16") << 16 << QStringLiteral("Недопустимый формат пакета.");
        QTest::newRow("18: body cut short") << 18 << general;
        QTest::newRow("32") << 32 << general;
        QTest::newRow("3") << 3 << general;
    }
    void statusTexts()
    {
        QFETCH(int, status);
        QFETCH(QString, text);
        LinkStatus = status;
        QCOMPARE(LinkStatusText(), text);
    }

    void errorCounters()
    {
        RecordingLabel label;
        LinkSetStatLabel(&label);
        LinkErrorCounters = {};
        for (const int status : {2, 8, 18, 0}) {
            LinkStatus = status;
            LinkCountErrors();
        }
        QCOMPARE(label.caption, QStringLiteral("TO=2, IO=0, CRC=1, F=1"));
        LinkSetStatLabel(nullptr);
    }

    void statusWindowHooks()
    {
        RecordingWindow window;
        int linkState = 0;
        LinkSetHooks(&window, nullptr, [&linkState](int state) { linkState = state; });
        linkShowText(QStringLiteral("first"));
        linkSetState(5);
        QCOMPARE(window.shown, QStringLiteral("first"));
        QCOMPARE(linkState, 5);

        LinkSuppressStatus();
        LinkSuppressStatus();   // a second call keeps the window saved by the first
        linkShowText(QStringLiteral("hidden"));
        QCOMPARE(window.shown, QStringLiteral("first"));
        LinkRestoreStatus();
        QCOMPARE(linkStatusWindow(), &window);
        linkShowText(QStringLiteral("again"));
        QCOMPARE(window.shown, QStringLiteral("again"));
        LinkSetHooks(nullptr, nullptr, nullptr);
    }

    void portSelection_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<bool>("usb");
        QTest::newRow("USB") << "USB" << "USB" << true;
        QTest::newRow("serial adapter named ttyUSB0") << "/dev/ttyUSB0" << "/dev/ttyUSB0" << false;
        QTest::newRow("lower-case usb is a name, not USB") << "usb" << "usb" << false;
        QTest::newRow("long device path") << "/dev/serial/by-id/usb-FTDI_FT232R-if00" << "/dev/serial/by-id/usb-FTDI_FT232R-if00"
                                          << false;
        QTest::newRow("empty name keeps the selection") << "" << "USB" << true;
    }
    void portSelection()
    {
        QFETCH(QString, name);
        QFETCH(QString, selected);
        QFETCH(bool, usb);
        onDevice([&] { LinkSelectPort(QStringLiteral("USB"), 1); });
        onDevice([&] { LinkSelectPort(name, 1); });
        QCOMPARE(LinkGetPortName(), selected);
        QCOMPARE(LinkPublished().usesUsb(), usb);
        onDevice([&] { LinkSelectPort(QStringLiteral("USB"), -1); });
    }

    // Requests sent (their command bytes, the last one waiting) and the commands named by the
    // replies that came, in order: whose reply each was, whether one passed over could have been
    // the waiting request's own, and whether the device is still taken to name its commands.
    // A device that names no commands shows it first by its reply to a lone request 0x01.
    void unansweredRequests_data()
    {
        using Reply = LinkUnansweredRequests::Reply;
        QTest::addColumn<bool>("namesNoCommands");
        QTest::addColumn<QList<int>>("sent");
        QTest::addColumn<QList<int>>("replies");
        QTest::addColumn<QList<int>>("whose");
        QTest::addColumn<bool>("couldBeOurs");
        QTest::addColumn<bool>("namesCommands");
        const int ours = int(Reply::Ours);
        const int earlier = int(Reply::Earlier);
        QTest::newRow("answered at once") << false << QList<int>{0x05} << QList<int>{0x05} << QList<int>{ours} << false << true;
        QTest::newRow("nothing earlier owed: ours whatever it names")
            << false << QList<int>{0x05} << QList<int>{0x00} << QList<int>{ours} << false << false;
        QTest::newRow("a late reply to another command first")
            << false << QList<int>{0x03, 0x05} << QList<int>{0x03, 0x05} << QList<int>{earlier, ours} << false << true;
        QTest::newRow("late replies to the same command first")
            << false << QList<int>{0x07, 0x07, 0x07} << QList<int>{0x07, 0x07, 0x07} << QList<int>{earlier, earlier, ours}
            << false << true;
        QTest::newRow("one reply of the waiting command: maybe ours, maybe the earlier one's")
            << false << QList<int>{0x04, 0x04} << QList<int>{0x04} << QList<int>{earlier} << true << true;
        QTest::newRow("an earlier request lost: its command skipped")
            << false << QList<int>{0x03, 0x05} << QList<int>{0x05} << QList<int>{ours} << false << true;
        QTest::newRow("a reply naming no request owed")
            << false << QList<int>{0x03, 0x05} << QList<int>{0x04} << QList<int>{int(Reply::Unknown)} << false << false;
        QTest::newRow("a device naming no commands: each reply answers the oldest owed")
            << true << QList<int>{0x03, 0x05} << QList<int>{0x00, 0x00} << QList<int>{earlier, ours} << false << false;
        QTest::newRow("a device naming no commands: the first reply may be ours")
            << true << QList<int>{0x03, 0x05} << QList<int>{0x05} << QList<int>{earlier} << true << false;
    }
    void unansweredRequests()
    {
        QFETCH(bool, namesNoCommands);
        QFETCH(QList<int>, sent);
        QFETCH(QList<int>, replies);
        QFETCH(QList<int>, whose);
        QFETCH(bool, couldBeOurs);
        QFETCH(bool, namesCommands);
        LinkUnansweredRequests unanswered;
        if (namesNoCommands) {
            unanswered.sent(0x01);
            QCOMPARE(unanswered.answered(0x00), LinkUnansweredRequests::Reply::Ours);
        }
        for (const int command : sent) {
            unanswered.endWait();   // the one before timed out
            unanswered.sent(std::uint8_t(command));
        }
        QList<int> found;
        for (const int command : replies)
            found << int(unanswered.answered(std::uint8_t(command)));
        QCOMPARE(found, whose);
        QCOMPARE(unanswered.passedOverOneThatCouldBeOurs(), couldBeOurs);
        QCOMPARE(unanswered.namesCommands(), namesCommands);
        if (whose.last() == int(LinkUnansweredRequests::Reply::Ours)) {
            QVERIFY(!unanswered.waiting());
            QCOMPARE(unanswered.size(), std::size_t(0));
        }
    }

    // Requests that never get a reply are not kept for ever.
    void unansweredRequestsAreBounded()
    {
        LinkUnansweredRequests unanswered;
        for (std::size_t i = 0; i < 3 * LinkUnansweredRequests::Capacity; ++i) {
            unanswered.sent(0x04);
            unanswered.endWait();
        }
        QCOMPARE(unanswered.size(), LinkUnansweredRequests::Capacity);
        unanswered.clear();
        QCOMPARE(unanswered.size(), std::size_t(0));
    }

    void stringDescriptors_data()
    {
        QTest::addColumn<QByteArray>("descriptor");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("text");
        QTest::newRow("plain") << QByteArray::fromHex("0A03560049002D003600") << 10 << "VI-6";
        QTest::newRow("nothing read") << QByteArray::fromHex("0A03560049002D003600") << 0 << "";
        QTest::newRow("read failed") << QByteArray::fromHex("0A03560049002D003600") << -32 << "";
        QTest::newRow("not a string descriptor") << QByteArray::fromHex("0A01560049002D003600") << 10 << "";
        QTest::newRow("one byte") << QByteArray::fromHex("0A") << 1 << "";
        QTest::newRow("length byte above what arrived") << QByteArray::fromHex("40035600490000000000") << 6 << "VI";
        QTest::newRow("result above the length byte") << QByteArray::fromHex("06035600490041004200") << 10 << "VI";
        QTest::newRow("odd length drops the half character") << QByteArray::fromHex("0703560049002D00") << 7 << "VI";
        QTest::newRow("empty string") << QByteArray::fromHex("0203") << 2 << "";
        QTest::newRow("Cyrillic") << QByteArray::fromHex("06031F044004") << 6 << QStringLiteral("Пр");
    }
    void stringDescriptors()
    {
        QFETCH(QByteArray, descriptor);
        QFETCH(int, result);
        QFETCH(QString, text);
        QCOMPARE(decodeStringDescriptor(descriptor.constData(), result), text);
    }

    void longestStringDescriptor()
    {
        // A 255-byte descriptor read into the 100-byte buffer keeps its first 49 characters.
        QByteArray descriptor(100, 'A');
        descriptor[0] = char(0xFF);
        descriptor[1] = 3;
        for (int i = 3; i < descriptor.size(); i += 2)
            descriptor[i] = 0;
        QCOMPARE(decodeStringDescriptor(descriptor.constData(), 100), QString(49, u'A'));
    }
};

QTEST_GUILESS_MAIN(LinkPacketsTest)
#include "tst_link_packets.moc"
