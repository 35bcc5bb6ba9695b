// The fault soak: a thousand exchanges with the emulator on a pseudo-terminal and on the
// stand-in libusb, with every fault kind of the emulator spread over them in a seeded random
// order. Each faulted reply gives the status and text the link gives for that fault, each good
// one the right page's data, and the exchange after a fault works again; the open descriptors,
// the link's holds and the heap stay flat over the run. The expectations hold however slowly the
// machine runs: an exchange whose reply the link takes has a generous time-out, and only the
// faults after which no acceptable reply comes in time run with the short one.
#include "support/EmulatorFixture.h"

#include "Rq624Device.h"
#include "device/LinkRQ624.h"

#include <QDir>
#include <QRandomGenerator>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <map>
#include <random>

#include <malloc.h>
#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's count of the bytes the program holds (its header is not installed
// with every compiler).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

const QString TimeOutText = QStringLiteral("Превышение времени ожидания выполнения опреации.");
const QString GeneralText = QStringLiteral("Ошибка связи. Проверьте подключение прибора.");
const QString ChecksumText = QStringLiteral("Неверная контрольная сумма.");
const QString FormatText = QStringLiteral("Недопустимый формат пакета.");
const QString SuccessText = QStringLiteral("Операция завершена успешно.");

// The link's reply time-outs in the soak: the short one for the exchanges that end by it, a
// generous one that no reply the link takes comes near, however slowly the machine runs.
constexpr std::uint32_t ShortTimeoutMs = 20;
constexpr std::uint32_t GenerousTimeoutMs = 5000;

// The link's answer to one fault: its status bits, its text, and for a reply the link takes
// (a refusal, a next-entry number) the data the command gets. waitMs: how long the fault's
// late reply may still be on its way after the exchange gave up. timesOut: no reply the link
// could take comes in time, so the exchange runs with the short time-out; its late reply, if
// any, is due so long after that time-out that a stalled exchange does not let it in.
struct FaultCase {
    QString directive;
    int status = 0;
    QString text;
    std::vector<std::uint8_t> data;
    int waitMs = 0;
    bool timesOut = false;
};

// Every fault kind with what the serial link makes of it.
std::vector<FaultCase> serialCases()
{
    return {
        {QStringLiteral("silence"), 2, TimeOutText, {}, 0, true},
        {QStringLiteral("address 1"), 32, GeneralText, {}, 0},
        {QStringLiteral("checksum"), 8, ChecksumText, {}, 0},
        {QStringLiteral("cut-head 3"), 2, TimeOutText, {}, 0, true},
        {QStringLiteral("cut-body 5"), 18, GeneralText, {}, 0},
        {QStringLiteral("overstate 1000"), 16, FormatText, {}, 0},
        {QStringLiteral("len-below-2 1"), 16, FormatText, {}, 0},
        {QStringLiteral("len-below-2 0"), 16, FormatText, {}, 0},
        {QStringLiteral("late 100"), 0, SuccessText, {}, 0},   // within the head's time-out
        // With the short reply time-out the head's time-out is 270 ms: the reply comes more than
        // a second after the link gave up, and has come (well) before the next request, which
        // then owes nothing.
        {QStringLiteral("late 1500"), 2, TimeOutText, {}, 4000, true},
        {QStringLiteral("garbage 3"), 32, GeneralText, {}, 0},
        {QStringLiteral("refuse"), 0, SuccessText, {1}, 0},
        {QStringLiteral("backward-next 7"), 0, SuccessText, {7, 0}, 0},
    };
}

// Over USB every reply the link cannot take ends as a time-out.
std::vector<FaultCase> usbCases()
{
    std::vector<FaultCase> cases = serialCases();
    for (FaultCase &c : cases) {
        if (c.status != 0) {
            c.status = 2;
            c.text = TimeOutText;
            c.timesOut = true;
        }
        if (c.directive == u"late 100")
            c.directive = QStringLiteral("late 5");
        // The stand-in holds a late reply back until its time from the request, which the
        // wait after the exchange always passes.
        if (c.directive == u"late 1500") {
            c.directive = QStringLiteral("late 1000");
            c.waitMs = 1000;
        }
    }
    return cases;
}

int openDescriptors()
{
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size());
}

// Bytes the program holds on its heap (the sanitizer's quarantine does not count).
qint64 heapInUse()
{
#if defined(__SANITIZE_ADDRESS__)
    return qint64(__sanitizer_get_current_allocated_bytes());
#else
    const struct mallinfo2 info = mallinfo2();
    return qint64(info.uordblks + info.hblkhd);
#endif
}

struct SoakPlan {
    std::map<int, int> faultAt;   // exchange number -> index into the cases
    QByteArray scenario;
};

// Faults on about one exchange in `spread`, every kind at least once, in a seeded order.
SoakPlan makePlan(int exchanges, int spread, std::size_t kinds, quint32 seed)
{
    QRandomGenerator random(seed);
    SoakPlan plan;
    std::vector<int> order;
    for (int round = 0; round < std::max(1, exchanges / spread / int(kinds)); ++round)
        for (std::size_t kind = 0; kind < kinds; ++kind)
            order.push_back(int(kind));
    std::shuffle(order.begin(), order.end(), std::mt19937(seed));
    // A fault never falls on the first exchange (the warm-up) nor straight after another one,
    // so each fault is followed by an exchange that must work.
    for (const int kind : order) {
        int at = 0;
        do
            at = 2 + int(random.bounded(quint32(exchanges - 2)));
        while (plan.faultAt.count(at) || plan.faultAt.count(at - 1) || plan.faultAt.count(at + 1));
        plan.faultAt[at] = kind;
    }
    return plan;
}

// How many of the soak's exchanges before `exchange` met silence. Each is followed by a device
// check that the link sends before the next request of the same command (the silent request may
// still be answered late), which the device counts among its exchanges.
int silencesBefore(const SoakPlan &plan, const std::vector<FaultCase> &cases, int exchange)
{
    return int(std::count_if(plan.faultAt.begin(), plan.faultAt.lower_bound(exchange), [&cases](const auto &fault) {
        return cases[std::size_t(fault.second)].directive == u"silence";
    }));
}

// The faults by the device's exchange numbers.
QByteArray scenarioOf(const SoakPlan &plan, const std::vector<FaultCase> &cases)
{
    QByteArray text;
    for (const auto &[at, kind] : plan.faultAt)
        text += "fault " + QByteArray::number(at + silencesBefore(plan, cases, at)) + ' '
                + cases[std::size_t(kind)].directive.toLatin1() + '\n';
    return text;
}

// The data of a cable page in the emulator's default dictionary.
std::vector<std::uint8_t> pageData(int page)
{
    rq624emu::Device device(rq624emu::Scenario::defaults());
    return device.answer(0x05, {std::uint8_t(page)});
}

} // namespace

class LinkSoakTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        exchanges_ = qEnvironmentVariableIsSet("HALVO_SOAK_EXCHANGES") ? qEnvironmentVariableIntValue("HALVO_SOAK_EXCHANGES")
                                                                     : 1000;
        seed_ = qEnvironmentVariableIsSet("HALVO_SOAK_SEED") ? quint32(qEnvironmentVariableIntValue("HALVO_SOAK_SEED")) : 18u;
        qInfo("%d exchanges, seed %u (HALVO_SOAK_EXCHANGES, HALVO_SOAK_SEED)", exchanges_, seed_);
        for (int page = 1; page <= 3; ++page)
            pages_.push_back(pageData(page));
    }
    void cleanup()
    {
        resetLinkSelection();
        LinkTimeout = 1000;
    }

    void serialSoak()
    {
        // A serial fault costs the line's time-outs or the wait for a late reply (up to two and
        // a half seconds): one exchange in twelve.
        const std::vector<FaultCase> cases = serialCases();
        const SoakPlan plan = makePlan(exchanges_, 12, cases.size(), seed_);
        LinkedEmulator emulator(QString::fromLatin1(scenarioOf(plan, cases)));
        QVERIFY(emulator.started());
        soak(plan, cases);
        // And a device check before the exchange after each silence: the silent request may
        // still be answered, and a late reply must come before the next request's own.
        QCOMPARE(emulator.requests().size(), exchanges_ + silencesBefore(plan, cases, exchanges_ + 1));
    }

    void usbSoak()
    {
        QVERIFY_STANDIN_LIBUSB();
        // A USB fault costs one short time-out (or a second for a late reply): one exchange in four.
        const std::vector<FaultCase> cases = usbCases();
        const SoakPlan plan = makePlan(exchanges_, 4, cases.size(), seed_);
        QVERIFY(standin::selectDevice(scenarioOf(plan, cases), 1));
        soak(plan, cases);
        QCOMPARE(standin::openHandles(), 0);
        QCOMPARE(standin::callsWithoutHandle(), 0);
    }

private:
    void soak(const SoakPlan &plan, const std::vector<FaultCase> &cases)
    {
        QRandomGenerator random(seed_ + 1);
        int descriptors = -1;
        qint64 heap = -1;
        for (int exchange = 1; exchange <= exchanges_; ++exchange) {
            const int page = 1 + int(random.bounded(3u));
            const auto fault = plan.faultAt.find(exchange);
            const bool timesOut = fault != plan.faultAt.end() && cases[std::size_t(fault->second)].timesOut;
            LinkTimeout = timesOut ? ShortTimeoutMs : GenerousTimeoutMs;
            const LinkExchange result = runCommand({0x05, std::uint8_t(page)}, 20);
            const QString where = QStringLiteral("exchange %1 (seed %2)").arg(exchange).arg(seed_);
            QVERIFY2(result.opened, qPrintable(where));
            if (fault == plan.faultAt.end()) {
                QVERIFY2(result.status == 0, qPrintable(where + QStringLiteral(": status %1").arg(result.status)));
                QVERIFY2(std::equal(pages_[std::size_t(page - 1)].begin(), pages_[std::size_t(page - 1)].end(),
                                    result.buffer.begin())
                             && result.count == int(pages_[std::size_t(page - 1)].size()),
                         qPrintable(where + QStringLiteral(": not the data of page %1").arg(page)));
            } else {
                const FaultCase &expected = cases[std::size_t(fault->second)];
                const QString what = where + u' ' + expected.directive;
                QVERIFY2(result.status == expected.status,
                         qPrintable(what + QStringLiteral(": status %1").arg(result.status)));
                QCOMPARE(LinkStatusText(), expected.text);
                if (expected.status != 0) {
                    QVERIFY2(result.count == -1 && result.untouchedFrom(0), qPrintable(what));
                } else if (!expected.data.empty()) {
                    QVERIFY2(result.count == int(expected.data.size())
                                 && std::equal(expected.data.begin(), expected.data.end(), result.buffer.begin()),
                             qPrintable(what));
                }
                QThread::msleep(expected.waitMs);
            }
            QVERIFY2(result.untouchedFrom(20), qPrintable(where + QStringLiteral(": written beyond the maximum")));
            // Flat from the end of the warm-up on.
            if (exchange == std::min(50, exchanges_)) {
                // The stand-in's own log is the device's memory, not the program's.
                standin::forgetLog();
                descriptors = openDescriptors();
                heap = heapInUse();
            }
        }
        QCOMPARE(openDescriptors(), descriptors);
        standin::forgetLog();
        const qint64 grown = heapInUse() - heap;
        qInfo("heap change over the run: %lld bytes", grown);
        QVERIFY2(grown < 64 * 1024, qPrintable(QStringLiteral("the heap grew by %1 bytes").arg(grown)));
        QVERIFY(LinkOpenCount <= 1);
    }

    int exchanges_ = 1000;
    quint32 seed_ = 18;
    std::vector<std::vector<std::uint8_t>> pages_;
};

QTEST_GUILESS_MAIN(LinkSoakTest)
#include "tst_link_soak.moc"
