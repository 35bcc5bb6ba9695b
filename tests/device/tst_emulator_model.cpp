// The emulator's device model answers as the reflectometer does: notebook gaps with the next
// entry, empty cable pages with one byte, module records with the two-byte entry numbers of a
// newer replaceable module, and a live frame whose echo follows the gain. Its fault plan spoils
// exactly the exchange it names, or every exchange of the command it names.
#include "Rq624Device.h"

#include <QTest>

using rq624emu::Bytes;

namespace {

// Parses the scenario text and builds a device from it; a scenario that does not parse stops the
// whole test run with the parser's message, so rows never run against a half-built device. Empty
// text gives the default scenario the plain rows rely on.
rq624emu::Device deviceFor(const std::string &scenarioText)
{
    std::string error;
    auto scenario = rq624emu::parseScenario(scenarioText, error);
    if (!scenario)
        qFatal("scenario: %s", error.c_str());
    return rq624emu::Device(*scenario);
}

// Frames a host request: 0x55, address 0x01, a little-endian LEN, the command, the data, then an
// XOR checksum over everything after the 0x55. For command 0x01 with no data this gives 55 01 02
// 00 01 02, since 01^02^00^01 is 02, which is the prefix the request log check looks for.
Bytes request(std::uint8_t command, const Bytes &data)
{
    Bytes packet(5 + data.size() + 1, 0);
    packet[0] = 0x55;
    packet[1] = 0x01;
    // LEN is the data size plus two, so an empty request states 2; the high byte goes in the next
    // slot.
    packet[2] = std::uint8_t((data.size() + 2) & 0xFF);
    packet[3] = std::uint8_t((data.size() + 2) >> 8);
    packet[4] = command;
    std::copy(data.begin(), data.end(), packet.begin() + 5);
    packet.back() = rq624emu::xorOf(packet, 1, packet.size() - 1);
    return packet;
}

// Lowercase hex with a space between bytes, so every expected string below is written that way.
QByteArray hexOf(const Bytes &bytes)
{
    return QByteArray(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size())).toHex(' ');
}

} // namespace

class EmulatorModelTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void answers_data()
    {
        QTest::addColumn<QByteArray>("scenario");
        QTest::addColumn<int>("command");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QByteArray>("expected");   // hex of the reply data, or "<n bytes>"
        QTest::newRow("device check") << QByteArray() << 0x01 << QByteArray() << QByteArray("00");
        QTest::newRow("parameters give the unit") << QByteArray("unit feet") << 0x03
                                                  << QByteArray::fromHex("0A010601FBFF") << QByteArray("00 01");
        QTest::newRow("empty cable page answers one byte") << QByteArray() << 0x05 << QByteArray::fromHex("32")
                                                           << QByteArray("00");
        QTest::newRow("cable page") << QByteArray() << 0x05 << QByteArray::fromHex("01") << QByteArray("<20 bytes>");
        QTest::newRow("notebook entry") << QByteArray() << 0x07 << QByteArray::fromHex("01") << QByteArray("<50 bytes>");
        // Entry 4 is a gap, so instead of a record the device answers the number of the next
        // entry, 9, as two little-endian bytes.
        QTest::newRow("gap points to the next entry") << QByteArray() << 0x07 << QByteArray::fromHex("04")
                                                      << QByteArray("09 00");
        // Past the last entry the pointer is 00 00.
        QTest::newRow("beyond the last entry") << QByteArray() << 0x07 << QByteArray::fromHex("0A") << QByteArray("00 00");
        // 2C 01 is 300 little-endian, which only this scenario's two-byte numbering accepts.
        QTest::newRow("two-byte entry number") << QByteArray("two-byte-index\nentry 300 10") << 0x07
                                               << QByteArray::fromHex("2C01") << QByteArray("<50 bytes>");
        // The count field F4 01 is 500 and the offset is 0, so a full 500-byte block comes back.
        QTest::newRow("sample block") << QByteArray() << 0x08 << QByteArray::fromHex("010000F401") << QByteArray("<500 bytes>");
        // At offset E8 03 (1000) the same 500-byte request gets only 234 bytes, because the
        // samples run out there.
        QTest::newRow("sample rest") << QByteArray() << 0x08 << QByteArray::fromHex("01E803F401") << QByteArray("<234 bytes>");
        QTest::newRow("base module record") << QByteArray() << 0xFE << QByteArray::fromHex("01") << QByteArray("<33 bytes>");
        QTest::newRow("end of the module records") << QByteArray() << 0xFE << QByteArray::fromHex("03") << QByteArray("00");
        QTest::newRow("no replaceable module") << QByteArray("no-replaceable-module") << 0xFE << QByteArray::fromHex("02")
                                               << QByteArray("00");
    }
    void answers()
    {
        QFETCH(QByteArray, scenario);
        QFETCH(int, command);
        QFETCH(QByteArray, data);
        QFETCH(QByteArray, expected);
        auto device = deviceFor(scenario.toStdString());
        const Bytes reply = device.answer(std::uint8_t(command), Bytes(data.begin(), data.end()));
        // A row written as "<n bytes>" checks only the reply length, for replies too long to spell
        // out in hex.
        if (expected.startsWith('<'))
            QCOMPARE(QByteArray("<" + QByteArray::number(qsizetype(reply.size())) + " bytes>"), expected);
        else
            QCOMPARE(hexOf(reply), expected);
    }

    void writtenCablePageIsReadBack()
    {
        auto device = deviceFor("no-cables");
        // Page 7, then the bytes the read below returns as the page's first eight.
        const Bytes write{7, 0xDC, 0x05, 0x00, 'R', 'G', '5', '8', 0};
        QCOMPARE(hexOf(device.answer(0x06, write)), QByteArray("00"));
        const Bytes page = device.answer(0x05, {7});
        QCOMPARE(page.size(), std::size_t(20));
        QCOMPARE(hexOf(Bytes(page.begin(), page.begin() + 8)), QByteArray("dc 05 00 52 47 35 38 00"));
        // With 0xFF where the name began, the write leaves page 7 empty, which the one-byte read
        // after it shows.
        QCOMPARE(hexOf(device.answer(0x06, {7, 0, 0, 0xFF, 0})), QByteArray("00"));
        QCOMPARE(device.answer(0x05, {7}).size(), std::size_t(1));
    }

    void replaceableModuleVersion()
    {
        auto device = deviceFor("two-byte-index");
        const Bytes record = device.answer(0xFE, {2});
        QCOMPARE(record.size(), std::size_t(33));
        // Bytes 7 to 10 of the replaceable module's record hold its version.
        QCOMPARE(hexOf(Bytes(record.begin() + 7, record.begin() + 11)), QByteArray("00 00 06 01"));
    }

    void echoFollowsTheGain()
    {
        auto device = deviceFor("");
        // The first parameter byte sets the gain, 2 here and 10 below; the live frames are
        // compared at three samples.
        device.answer(0x03, {2, 1, 6, 1, 0, 0});
        const Bytes low = device.liveFrame();
        device.answer(0x03, {10, 1, 6, 1, 0, 0});
        const Bytes high = device.liveFrame();
        QCOMPARE(low.size(), high.size());
        // Deep in the frame the echo grows with the gain, while sample 5 and the probe edge at 46
        // show what stays put.
        QVERIFY(high[1500] > low[1500]);
        QCOMPARE(high[5], low[5]);   // the baseline does not move
        QVERIFY((high[46] ^ 0x80) > 150);   // the probe pulse's edge, as the host shows it
    }

    void faultsSpoilTheirExchangeOnly_data()
    {
        QTest::addColumn<QByteArray>("fault");
        QTest::addColumn<QByteArray>("first");
        // An unspoiled reply: address 4C, LEN 3, command 01, status 00, and 4C^03^00^01^00 = 4E.
        QTest::newRow("none") << QByteArray() << QByteArray("55 4c 03 00 01 00 4e");
        QTest::newRow("cut head") << QByteArray("cut-head 3") << QByteArray("55 4c 03");
        QTest::newRow("cut body") << QByteArray("cut-body 1") << QByteArray("55 4c 03 00 01 00");
        QTest::newRow("wrong address") << QByteArray("address 1") << QByteArray("55 01 03 00 01 00 03");
        // B1 is the right checksum 4E with every bit flipped.
        QTest::newRow("bad checksum") << QByteArray("checksum") << QByteArray("55 4c 03 00 01 00 b1");
        // LEN claims 16 more bytes than are sent, while the checksum stays that of the true frame.
        QTest::newRow("overstated LEN") << QByteArray("overstate 16") << QByteArray("55 4c 13 00 01 00 4e");
        // LEN 1 leaves no room for the status byte, and the checksum 4C^01^00^01 = 4C covers only
        // what is sent.
        QTest::newRow("LEN below 2") << QByteArray("len-below-2") << QByteArray("55 4c 01 00 01 4c");
        // The refusal shows as status 01, with the checksum moved to match.
        QTest::newRow("refusal") << QByteArray("refuse") << QByteArray("55 4c 03 00 01 01 4f");
        QTest::newRow("garbage first") << QByteArray("garbage 2") << QByteArray("a5 a5 55 4c 03 00 01 00 4e");
        QTest::newRow("silence") << QByteArray("silence") << QByteArray("");
    }
    void faultsSpoilTheirExchangeOnly()
    {
        QFETCH(QByteArray, fault);
        QFETCH(QByteArray, first);
        // "fault 1" names exchange 1, so only the first reply is spoiled and the second must come
        // back clean.
        auto device = deviceFor(fault.isEmpty() ? std::string() : "fault 1 " + fault.toStdString());
        const Bytes check = request(0x01, {});
        // Noise before a request is skipped; the request may arrive in pieces.
        const Bytes noise{0x00, 0x13};
        // Bytes before a 0x55 yield no reply, and neither do the first three bytes of a request.
        QVERIFY(device.feed(noise.data(), noise.size()).empty());
        QVERIFY(device.feed(check.data(), 3).empty());
        const auto chunks = device.feed(check.data() + 3, check.size() - 3);
        QCOMPARE(chunks.empty() ? QByteArray() : hexOf(chunks.front().bytes), first);
        const auto second = device.feed(check.data(), check.size());
        QCOMPARE(second.size(), std::size_t(1));
        QCOMPARE(hexOf(second.front().bytes), QByteArray("55 4c 03 00 01 00 4e"));
        // Log entries start with the exchange number and the request's hex, so the first 20
        // characters pin down that the noise was dropped.
        QCOMPARE(device.requestLog().front().substr(0, 20), std::string("1: 55 01 02 00 01 02"));
    }

    void backwardNextPointer()
    {
        auto device = deviceFor("fault 1 backward-next 2");
        const Bytes ask = request(0x07, {5});
        const auto chunks = device.feed(ask.data(), ask.size());
        // Asked for entry 5, the spoiled reply points back to entry 2.
        QCOMPARE(hexOf(chunks.front().bytes), QByteArray("55 4c 04 00 07 02 00 4d"));
    }

    void lateReply()
    {
        auto device = deviceFor("fault 1 late 1500");
        const Bytes check = request(0x01, {});
        // A late fault keeps the reply intact and only sets the delay to send it after.
        QCOMPARE(device.feed(check.data(), check.size()).front().delayMs, 1500);
    }

    // A fault by command spoils every request with that command byte, and no other; a fault by
    // exchange number comes first.
    void commandFaultSpoilsThatCommand()
    {
        // Exchange 1 is silenced by the command fault. Exchange 2 is another command and goes
        // through. Exchange 3 gets the checksum fault, B4 being 4B flipped, instead of silence.
        // Exchange 4 falls back to silence.
        auto device = deviceFor("fault-command 03 silence\nfault 3 checksum");
        const Bytes params = request(0x03, {4, 1, 0, 0, 0, 0});
        const Bytes check = request(0x01, {});
        QVERIFY(device.feed(params.data(), params.size()).empty());
        QCOMPARE(hexOf(device.feed(check.data(), check.size()).front().bytes), QByteArray("55 4c 03 00 01 00 4e"));
        QCOMPARE(hexOf(device.feed(params.data(), params.size()).front().bytes), QByteArray("55 4c 04 00 03 00 00 b4"));
        QVERIFY(device.feed(params.data(), params.size()).empty());
        std::string error;
        // The command must be hex and fit one byte: "1G" and "100" are refused.
        QVERIFY(!rq624emu::parseScenario("fault-command 1G silence", error));
        QVERIFY(!rq624emu::parseScenario("fault-command 100 silence", error));
    }

    void badScenarioIsRefused()
    {
        std::string error;
        // An unknown fault kind is refused, and the error names the line it is on.
        QVERIFY(!rq624emu::parseScenario("fault 1 meteor", error));
        QVERIFY(error.find("line 1") != std::string::npos);
        QVERIFY(!rq624emu::parseScenario("cable 201 1.5 50 RG58", error));
    }
};

// The tests use no widgets, so a GUI-less application is enough.
QTEST_GUILESS_MAIN(EmulatorModelTest)
#include "tst_emulator_model.moc"
