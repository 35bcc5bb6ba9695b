// The link's pure parts: request framing, status texts, the error counters' label, the status
// window hooks, port selection by name, the reading of USB string descriptors, the finding of
// whole replies among the bytes from the line, and the account of owed replies that tells a
// late reply from the waiting request's own.
#include "support/OnDevice.h"
#include "device/LinkRQ624.h"
#include "device/LinkOwedReplies.h"
#include "device/LinkReplyScanner.h"
#include "device/USBThreads.h"

#include <QTest>

#include <algorithm>
#include <vector>

namespace {

// Keeps the last text the link showed, and returns it from text(), so a test can read what reached
// the status window.
class RecordingWindow : public LinkStatusWindow
{
public:
    QString text() const override { return shown; }
    void setText(const QString &text) override { shown = text; }
    QString shown;
};

// Keeps the last caption the link set, so the error counters' text can be compared.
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
        // Each row pairs a request block with the whole packet LinkFramePacket must build around
        // it.
        QTest::newRow("device check, no data") << QByteArray::fromHex("01") << QByteArray::fromHex("550102000102");
        QTest::newRow("parameters 30 dB, 25 ns, 100 averages, 75 ohm, offset -5")
            << QByteArray::fromHex("030A010601FBFF") << QByteArray::fromHex("550108" "00" "030A010601FBFF02");
        QTest::newRow("read cable page 1") << QByteArray::fromHex("0501") << QByteArray::fromHex("5501030005" "01" "06");
        // A 300-byte block of zeros needs a length that does not fit in one byte, so the packet
        // must use both length bytes.
        const QByteArray big(300, '\0');
        QTest::newRow("LEN above 255 takes both bytes")
            << big << QByteArray::fromHex("55012D01") + big + QByteArray::fromHex("2D");
    }
    void framing()
    {
        QFETCH(QByteArray, block);
        QFETCH(QByteArray, packet);
        // Both sides are compared as spaced hex, so a failure shows which byte differs.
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
        // Statuses with no text of their own, here 18, 32 and 3, fall back to the general link
        // error message.
        QTest::newRow("18: body cut short") << 18 << general;
        QTest::newRow("32") << 32 << general;
        QTest::newRow("3") << 3 << general;
    }
    void statusTexts()
    {
        QFETCH(int, status);
        QFETCH(QString, text);
        // LinkStatusText reads the global LinkStatus, so the row's status is set there first.
        LinkStatus = status;
        QCOMPARE(LinkStatusText(), text);
    }

    void errorCounters()
    {
        RecordingLabel label;
        LinkSetStatLabel(&label);
        // The counters are global, so they are cleared first; otherwise earlier tests would add to
        // the caption.
        LinkErrorCounters = {};
        // Only statuses 2 and 18 add to TO, giving TO=2. Status 18 also counts under F and status
        // 8 under CRC, while 0 counts nowhere, as the expected caption shows.
        for (const int status : {2, 8, 18, 0}) {
            LinkStatus = status;
            LinkCountErrors();
        }
        QCOMPARE(label.caption, QStringLiteral("TO=2, IO=0, CRC=1, F=1"));
        // The label is a local, so the global must not keep a pointer to it once the test ends.
        LinkSetStatLabel(nullptr);
    }

    void statusWindowHooks()
    {
        RecordingWindow window;
        int linkState = 0;
        // The state hook writes into a local through the lambda, so it can be checked after
        // linkSetState.
        LinkSetHooks(&window, nullptr, [&linkState](int state) { linkState = state; });
        linkShowText(QStringLiteral("first"));
        linkSetState(5);
        QCOMPARE(window.shown, QStringLiteral("first"));
        QCOMPARE(linkState, 5);

        LinkSuppressStatus();
        LinkSuppressStatus();   // a second call keeps the window saved by the first
        linkShowText(QStringLiteral("hidden"));
        // While the status is suppressed, text goes nowhere, and the window keeps the text it had.
        QCOMPARE(window.shown, QStringLiteral("first"));
        LinkRestoreStatus();
        // Restoring puts back the window saved by the first suppress, not the empty one the second
        // would have saved.
        QCOMPARE(linkStatusWindow(), &window);
        linkShowText(QStringLiteral("again"));
        QCOMPARE(window.shown, QStringLiteral("again"));
        // The window and the captured local go out of scope, so the hooks are cleared.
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
        // An empty name changes nothing, so the USB selection made before the row stays in place.
        QTest::newRow("empty name keeps the selection") << "" << "USB" << true;
    }
    void portSelection()
    {
        QFETCH(QString, name);
        QFETCH(QString, selected);
        QFETCH(bool, usb);
        // Every row starts from USB selected, which the empty-name row relies on.
        onDevice([&] { LinkSelectPort(QStringLiteral("USB"), 1); });
        onDevice([&] { LinkSelectPort(name, 1); });
        QCOMPARE(LinkGetPortName(), selected);
        QCOMPARE(LinkPublished().usesUsb(), usb);
        // Leaves USB selected for the next row and the next test.
        onDevice([&] { LinkSelectPort(QStringLiteral("USB"), -1); });
    }

    // Events in order: "sent <longest>" a request whose reply has at most that many data bytes,
    // "separator" a separating request of the length the account chooses, "reply <n>" a whole
    // reply of n data bytes, "damaged" bytes that make no whole reply. What each reply was
    // (last, earlier, nobody), the separating lengths chosen, and what is owed at the end.
    void owedReplies_data()
    {
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<QStringList>("whose");
        QTest::addColumn<QList<int>>("separators");
        QTest::addColumn<int>("owedAtEnd");
        QTest::newRow("answered at once") << QStringList{"sent 20", "reply 20"} << QStringList{"last"} << QList<int>{} << 0;
        // With only one request owed, a reply of any length, even longer than asked, is taken as
        // that request's own.
        QTest::newRow("nothing else owed: any reply is its own")
            << QStringList{"sent 1", "reply 7"} << QStringList{"last"} << QList<int>{} << 0;
        // The separating request asks for one byte more than the longest owed reply (21 after 20),
        // so a reply of that length can only be its own and settles everything before it.
        QTest::newRow("a late reply, then the separating one")
            << QStringList{"sent 20", "separator", "reply 20", "reply 21"} << QStringList{"earlier", "last"}
            << QList<int>{21} << 0;
        QTest::newRow("the request lost: the separating reply settles it")
            << QStringList{"sent 20", "separator", "reply 21"} << QStringList{"last"} << QList<int>{21} << 0;
        // The separator asks for 501 bytes; a 500-byte reply fits the late request as well. It is
        // counted as earlier, and only the separator stays owed.
        QTest::newRow("a separating reply of the length of the late one's is no proof")
            << QStringList{"sent 500", "separator", "reply 500"} << QStringList{"earlier"} << QList<int>{501} << 1;
        // Each separator is one longer than everything owed, 501 then 502. The replies of 3 and
        // 501 bytes settle earlier requests, and 502 proves the last one.
        QTest::newRow("separating requests unanswered: each of another length")
            << QStringList{"sent 500", "separator", "separator", "reply 3", "reply 501", "reply 502"}
            << QStringList{"earlier", "earlier", "last"} << QList<int>{501, 502} << 0;
        QTest::newRow("the device came back and lost the backlog")
            << QStringList{"sent 500", "separator", "separator", "reply 502"} << QStringList{"last"}
            << QList<int>{501, 502} << 0;
        // After a request of 1 byte and a separator of 2, a reply of 40 bytes fits neither, so it
        // settles nothing and both stay owed.
        QTest::newRow("a reply that no owed request can have")
            << QStringList{"sent 1", "separator", "reply 40"} << QStringList{"nobody"} << QList<int>{2} << 2;
        // A damaged reply while only one request is owed is taken as that request's answer,
        // leaving nothing owed.
        QTest::newRow("a spoilt reply of the only request owed answers it")
            << QStringList{"sent 20", "damaged"} << QStringList{} << QList<int>{} << 0;
        // With a separator also owed, a damaged reply cannot be placed, so both stay owed.
        QTest::newRow("a spoilt reply while more is owed settles nothing")
            << QStringList{"sent 20", "separator", "damaged"} << QStringList{} << QList<int>{21} << 2;
        // Once the 1-byte request is settled, only the 2-byte separator is owed, so the next
        // separator needs only 3 bytes.
        QTest::newRow("with separating requests alone owed, short lengths serve")
            << QStringList{"sent 1", "separator", "reply 1", "separator", "reply 2", "reply 3"}
            << QStringList{"earlier", "earlier", "last"} << QList<int>{2, 3} << 0;
        QTest::newRow("nothing owed: a reply is nobody's")
            << QStringList{"reply 5"} << QStringList{"nobody"} << QList<int>{} << 0;
    }
    void owedReplies()
    {
        QFETCH(QStringList, events);
        QFETCH(QStringList, whose);
        QFETCH(QList<int>, separators);
        QFETCH(int, owedAtEnd);
        LinkOwedReplies owed;
        QStringList found;
        QList<int> chosen;
        for (const QString &event : events) {
            // Events without a number ("separator", "damaged") give 0 here, which their branches
            // never use.
            const std::uint32_t number = event.section(u' ', 1).toUInt();
            if (event.startsWith(u"sent")) {
                owed.sent(number);
            } else if (event == u"separator") {
                const std::optional<std::uint32_t> length = owed.separatorLength();
                // In these rows the account always finds a separating length; an empty optional
                // would mean nothing could separate.
                QVERIFY(length);
                chosen << int(*length);
                owed.sentSeparator(*length);
            } else if (event == u"damaged") {
                owed.damagedReply();
            } else {
                const LinkOwedReplies::Whose reply = owed.wholeReply(number);
                found << (reply == LinkOwedReplies::Whose::Last      ? QStringLiteral("last")
                          : reply == LinkOwedReplies::Whose::Earlier ? QStringLiteral("earlier")
                                                                     : QStringLiteral("nobody"));
            }
        }
        QCOMPARE(found, whose);
        QCOMPARE(chosen, separators);
        QCOMPARE(int(owed.size()), owedAtEnd);
    }

    // A device that stays silent costs a bounded account, and every separating length owed
    // stays apart from the others and from the reply of the request that went unanswered.
    void owedRepliesAreBounded()
    {
        LinkOwedReplies owed;
        // A request of up to 500 bytes goes unanswered, and separators are then sent five times
        // over the account's capacity.
        owed.sent(500);
        std::vector<std::uint32_t> lengths;
        for (std::size_t i = 0; i < 5 * LinkOwedReplies::SeparatorCapacity; ++i) {
            const std::optional<std::uint32_t> length = owed.separatorLength();
            QVERIFY(length);
            // Every separator must be longer than the unanswered 500-byte reply, or its reply
            // could be mistaken for that one.
            QVERIFY(*length > 500);
            // A new length must differ from each of the last SeparatorCapacity lengths, the ones
            // that may still be owed. Older lengths may come back once dropped.
            QVERIFY2(std::find(lengths.begin(), lengths.end(), *length) == lengths.end(), "a length still owed");
            lengths.push_back(*length);
            if (lengths.size() > LinkOwedReplies::SeparatorCapacity)
                lengths.erase(lengths.begin());
            owed.sentSeparator(*length);
        }
        // The account holds the 500-byte request plus SeparatorCapacity separators, however many
        // were sent, so it stays bounded.
        QCOMPARE(owed.size(), LinkOwedReplies::SeparatorCapacity + 1);
        // The oldest separating request taken as lost: its reply now answers nobody owed, and
        // the last one's reply settles all.
        QCOMPARE(owed.wholeReply(lengths.back()), LinkOwedReplies::Whose::Last);
        QVERIFY(owed.empty());

        // A reply that may be longer than any separating request leaves nothing to separate by.
        owed.sent(LinkReplyScanner::LongestData);
        // When an owed reply may already be the longest the scanner accepts, no longer separating
        // length exists, so none is offered.
        QVERIFY(!owed.separatorLength());
    }

    // Bytes from the line, appended in the pieces given ('|' between pieces, '.' for a quiet
    // line before the next piece): the data lengths of the whole replies found, in order.
    void replyScanner_data()
    {
        QTest::addColumn<QString>("pieces");
        QTest::addColumn<QList<int>>("lengths");
        QTest::addColumn<bool>("passedOver");
        // Both replies below are whole and valid; the rows build garbage, cut and damaged input
        // around them.
        const QString one = QStringLiteral("554C0300010749");   // one data byte 07
        const QString two = QStringLiteral("AA4C040004BEEF1D");   // two data bytes BE EF, command 04
        QTest::newRow("a whole reply") << one << QList<int>{1} << false;
        QTest::newRow("in pieces") << QStringLiteral("554C|03000107|49") << QList<int>{1} << false;
        QTest::newRow("two back to back") << one + two << QList<int>{1, 2} << false;
        QTest::newRow("garbage before") << QStringLiteral("A5A5A5") + one << QList<int>{1} << true;
        QTest::newRow("a bad checksum, then a good reply") << QStringLiteral("554C030001074A") + one << QList<int>{1} << true;
        // The '.' stands for a quiet line: the scanner gives up on the cut head byte by byte
        // before the next piece arrives.
        QTest::newRow("a cut reply, quiet, then a good one") << QStringLiteral("554C0A000102.") + one << QList<int>{1} << true;
        QTest::newRow("LEN below 2") << QStringLiteral("554C0100") + one << QList<int>{1} << true;
        QTest::newRow("LEN beyond the longest reply") << QStringLiteral("554CFFFF01") + one << QList<int>{1} << true;
        // An incomplete head is kept waiting for its body, not passed over, so nothing is found
        // and no byte is skipped.
        QTest::newRow("a head that waits for its body") << QStringLiteral("554C0A000102") << QList<int>{} << false;
    }
    void replyScanner()
    {
        QFETCH(QString, pieces);
        QFETCH(QList<int>, lengths);
        QFETCH(bool, passedOver);
        LinkReplyScanner scanner;
        QList<int> found;
        // Drains every whole reply the scanner now holds, since one append may complete several.
        const auto take = [&] {
            while (const std::optional<std::uint32_t> length = scanner.next())
                found << int(*length);
        };
        for (const QString &piece : pieces.split(u'|')) {
            scanner.append(QByteArray::fromHex(piece.section(u'.', 0, 0).toLatin1()));
            take();
            // On a quiet line the test drops the held bytes one at a time, taking any whole reply
            // that appears, then appends the rest of the piece.
            if (piece.contains(u'.')) {
                while (scanner.holdsBytes()) {
                    scanner.passOverFirstByte();
                    take();
                }
                scanner.append(QByteArray::fromHex(piece.section(u'.', 1).toLatin1()));
                take();
            }
        }
        QCOMPARE(found, lengths);
        // passedOverBytes shows whether any byte was skipped as not part of a whole reply, whether
        // by the scanner or by the quiet-line loop.
        QCOMPARE(scanner.passedOverBytes(), passedOver);
    }

    void stringDescriptors_data()
    {
        QTest::addColumn<QByteArray>("descriptor");
        // The result is the count the read returned: zero or negative means nothing usable, and
        // the text must be empty.
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("text");
        QTest::newRow("plain") << QByteArray::fromHex("0A03560049002D003600") << 10 << "VI-6";
        QTest::newRow("nothing read") << QByteArray::fromHex("0A03560049002D003600") << 0 << "";
        QTest::newRow("read failed") << QByteArray::fromHex("0A03560049002D003600") << -32 << "";
        QTest::newRow("not a string descriptor") << QByteArray::fromHex("0A01560049002D003600") << 10 << "";
        QTest::newRow("one byte") << QByteArray::fromHex("0A") << 1 << "";
        // The text is bounded by the smaller of the read count and the descriptor's own length
        // byte, as this row and the next show.
        QTest::newRow("length byte above what arrived") << QByteArray::fromHex("40035600490000000000") << 6 << "VI";
        QTest::newRow("result above the length byte") << QByteArray::fromHex("06035600490041004200") << 10 << "VI";
        // An odd byte count leaves half a UTF-16 character, which is dropped.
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
        // The length byte claims 255, more than the buffer holds, and byte 1 is 3, the USB string
        // descriptor type.
        descriptor[0] = char(0xFF);
        descriptor[1] = 3;
        // Zeroing every odd byte makes each pair an 'A' in UTF-16. The 98 bytes after the two-byte
        // head give 49 characters.
        for (int i = 3; i < descriptor.size(); i += 2)
            descriptor[i] = 0;
        QCOMPARE(decodeStringDescriptor(descriptor.constData(), 100), QString(49, u'A'));
    }
};

// The tests need no GUI, so a core application is enough.
QTEST_GUILESS_MAIN(LinkPacketsTest)
#include "tst_link_packets.moc"
