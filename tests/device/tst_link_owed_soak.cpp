// The owed-reply soak: random sequences of the requests the program sends, against the emulator
// on a pseudo-terminal and on the stand-in libusb, whose replies come late, slow, not at all,
// garbled or cut at random, with byte 4 naming the command, fixed, or random. Whatever happens,
// a request that succeeds got exactly the bytes the device sent for that very request: every
// reply is made from its request (memory bytes from their addresses), so a reply delivered to
// another request shows. Each flavour runs for a bounded time (HALVO_OWED_SOAK_SECONDS, 4
// unless set) from a seed (HALVO_OWED_SOAK_SEED, fixed unless set) that every failure names.
#include "support/ModelReplies.h"

#include "device/LinkRQ624.h"
#include "device/LinkRQ624Commands.h"

#include <QDeadlineTimer>
#include <QTest>

#include <random>

namespace {

// The reply time-out of the soak. Every reply comes up to a quarter of the wait for it after its
// request, and a late one up to three times the wait: in time, just beyond it, or far beyond.
constexpr std::uint32_t TimeoutMs = 60;

struct Request {
    std::vector<std::uint8_t> block;
    std::uint32_t maximum = 0;
};

// One of the requests the program sends, with the most data its caller takes.
Request randomRequest(std::mt19937 &random)
{
    const auto pick = [&random](int low, int high) { return low + int(random() % unsigned(high - low + 1)); };
    const auto u16 = [](int value) { return std::vector<std::uint8_t>{std::uint8_t(value & 0xFF), std::uint8_t(value >> 8)}; };
    const auto with = [](std::vector<std::uint8_t> block, const std::vector<std::uint8_t> &more) {
        block.insert(block.end(), more.begin(), more.end());
        return block;
    };
    switch (pick(0, 7)) {
    case 0:
        return {{0x01}, 1};
    case 1:
        return {LinkParamsBlock(std::uint8_t(3 * pick(0, 10)), 25, 4, 50, 0), 3};
    case 2:
    case 3: {
        // Never address 0, which the separating reads ask for.
        const int length = pick(1, 500);
        return {with(with({0x04}, u16(pick(1, 30000))), u16(length)), std::uint32_t(length) + 1};
    }
    case 4:
        return {{0x05, std::uint8_t(pick(1, 5))}, 20};
    case 5:
        return {{0x07, std::uint8_t(pick(1, 12))}, 50};
    case 6: {
        const int length = pick(1, 500);
        const int entries[] = {1, 2, 9};
        return {with(with({0x08, std::uint8_t(entries[pick(0, 2)])}, u16(pick(0, 1200))), u16(length)),
                std::uint32_t(length)};
    }
    default:
        return {{0xFE, std::uint8_t(pick(1, 3))}, 33};
    }
}

} // namespace

class LinkOwedSoakTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        seconds_ = qEnvironmentVariableIsSet("HALVO_OWED_SOAK_SECONDS") ? qEnvironmentVariableIntValue("HALVO_OWED_SOAK_SECONDS") : 4;
        seed_ = qEnvironmentVariableIsSet("HALVO_OWED_SOAK_SEED") ? quint32(qEnvironmentVariableIntValue("HALVO_OWED_SOAK_SEED")) : 52u;
        qInfo("%d s a flavour, seed %u (HALVO_OWED_SOAK_SECONDS, HALVO_OWED_SOAK_SEED)", seconds_, seed_);
    }
    void cleanup()
    {
        resetLinkSelection();
        LinkTimeout = 1000;
    }

    void flavours_data()
    {
        QTest::addColumn<bool>("usb");
        QTest::addColumn<QString>("byte4");
        QTest::addColumn<quint32>("salt");   // each flavour draws from a seed of its own
        for (const bool usb : {false, true}) {
            const char *transport = usb ? "USB" : "serial";
            const quint32 salt = usb ? 3 : 0;
            QTest::addRow("%s, byte 4 names the command", transport) << usb << QString() << salt;
            QTest::addRow("%s, byte 4 is 0", transport) << usb << QStringLiteral("reply-byte4 00\n") << salt + 1;
            QTest::addRow("%s, byte 4 at random", transport) << usb << QStringLiteral("reply-byte4 random\n") << salt + 2;
        }
    }
    void flavours()
    {
        QFETCH(bool, usb);
        QFETCH(QString, byte4);
        QFETCH(quint32, salt);
        const quint32 seed = seed_ * 10 + salt;
        // Late replies weigh most: it is they that a link takes for the next request's own. Late
        // and slow are measured against the wait for a reply's head, which over a serial port
        // is 50 ms a byte longer.
        const std::uint32_t head = TimeoutMs + (usb ? 0 : 5 * 50);
        const QString late = QStringLiteral(" late=%1").arg(3 * head);
        const QString scenario = QStringLiteral("memory-pattern\nlatency 0 %1\n"
                                                "random-faults %2 30 silence address checksum cut-head cut-body "
                                                "overstate len-below-2 garbage%3\n")
                                     .arg(head / 4)
                                     .arg(seed)
                                     .arg(late.repeated(4))
                                 + byte4;
        EmulatorOnLink emulator;
        QVERIFY(emulator.start(usb, scenario));
        ModelReplies model("memory-pattern\n");

        std::mt19937 random(seed);
        int successes = 0;
        int requests = 0;
        const QDeadlineTimer deadline(qint64(seconds_) * 1000);
        while (!deadline.hasExpired()) {
            const Request request = randomRequest(random);
            LinkTimeout = TimeoutMs;
            const LinkExchange result = runCommand(request.block, request.maximum);
            ++requests;
            const QString where = QStringLiteral("request %1 (%2), seed %3: ")
                                      .arg(requests)
                                      .arg(ModelReplies::hex(request.block.data(), request.block.size()))
                                      .arg(seed);
            QVERIFY2(result.opened, qPrintable(where + QStringLiteral("not opened")));
            QVERIFY2(result.untouchedFrom(request.maximum), qPrintable(where + QStringLiteral("written beyond the maximum")));
            if (result.status != 0) {
                QVERIFY2(result.count == -1 && result.untouchedFrom(0), qPrintable(where + QStringLiteral("data with a failure")));
                continue;
            }
            ++successes;
            const QString mismatch = model.mismatch(result, request.block);
            QVERIFY2(mismatch.isEmpty(), qPrintable(where + mismatch));
        }
        qInfo("%d requests, %d succeeded", requests, successes);
        // A device that fails one reply in four and is slow at times still serves.
        QVERIFY2(successes > 0, qPrintable(QStringLiteral("nothing succeeded in %1 requests, seed %2").arg(requests).arg(seed)));
    }

private:
    int seconds_ = 4;
    quint32 seed_ = 52;
};

QTEST_GUILESS_MAIN(LinkOwedSoakTest)
#include "tst_link_owed_soak.moc"
