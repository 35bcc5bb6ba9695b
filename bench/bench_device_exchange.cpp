// Device exchanges at the wire speed: the emulator on a pseudo-terminal sends its replies paced
// at 115200 baud (86.8 us a byte), and the program loads a stored reflectogram of 32010 samples
// (two header reads and 65 sample blocks) and reads one live frame at the largest range (two
// parameter commands, the pulse probe and 65 frame blocks, then the frame is processed and
// painted). Each time is printed as a ratio to the wire time of the reply bytes, the bytes the
// paced emulator puts on the line; the goal is a ratio within 1.10 (the program adds under 10 %).
// The requests (about 2 % more bytes) are not paced by the emulator and are left out of the bound.
// A third run measures how late the window's thread gets while control mode runs at that pace.
#include "WindowLateness.h"
#include "WireTime.h"

#include "support/OnDevice.h"
#include "support/EmulatorFixture.h"

#include "device/LinkRQ624.h"
#include "device/LinkRQ624Commands.h"
#include "support/DocumentHosts.h"
#include "documents/RGForm.h"
#include "documents/RGNotebookEntry.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int StoredSamples = 32010;

void LoadStoredReflectogram(benchmark::State &state)
{
    const int blocks = StoredSamples / LinkSampleBlock;
    const int rest = StoredSamples % LinkSampleBlock;
    // Two entry headers of 50 bytes, the full blocks and the rest.
    const double bound = wiretime::replySeconds(2 * 50 + long(blocks) * LinkSampleBlock + rest, 2 + blocks + (rest > 0));
    for (auto _ : state) {
        TRGDoc doc;
        if (!LoadNotebookEntry(doc, 1, nullptr)) {
            state.SkipWithError("the load failed");
            break;
        }
        benchmark::DoNotOptimize(doc.data().N);
    }
    state.counters["wire_s"] = bound;
}

void LiveFrameAtLargestRange(benchmark::State &state)
{
    int frameLength = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto doc = std::make_unique<TRGDoc>();
        TestMainHost main;
        main.wire(*doc);
        doc->data().Header.RangeExp = 7;
        doc->data().Header.KukCode = 2000;
        doc->data().Header.Impedance = 50;
        doc->resize(1280, 800);
        LiveAcquisition &live = main.startLive(*doc);
        frameLength = doc->data().N + 150;
        state.ResumeTiming();

        live.tick();

        state.PauseTiming();
        if (!live.running())
            state.SkipWithError("the live exchange failed");
        doc.reset();
        state.ResumeTiming();
    }
    // Two parameter replies of 2 bytes, two probe reads of 500, then the frame in 500-byte
    // blocks and its rest.
    const int blocks = frameLength / LinkSampleBlock;
    const int rest = frameLength % LinkSampleBlock;
    const double bound = wiretime::replySeconds(2 * 2 + 2 * 500 + long(frameLength), 4 + blocks + (rest > 0));
    state.counters["wire_s"] = bound;
}

// The window's thread while control mode runs at the wire pace: a probe timer on that thread
// notes how late each of its ticks comes over two seconds of live frames (the live loop's
// default range of 100 m). The worst lateness is reported as a ratio of the live loop's 200 ms
// tick; the goal is 0.25 at most (never more than 50 ms late).
void WindowLatenessDuringControlMode(benchmark::State &state)
{
    constexpr int RunMs = 2000;
    lateness::Probe probe;
    for (auto _ : state) {
        TestMainHost main;
        auto doc = std::make_unique<TRGDoc>();
        main.wire(*doc);
        doc->data().Header.RangeExp = 3;
        doc->data().Header.KukCode = 2000;
        doc->data().Header.Impedance = 50;
        doc->resize(1280, 800);
        LiveAcquisition &live = main.startLive(*doc);

        QEventLoop loop;
        QTimer::singleShot(RunMs, &loop, &QEventLoop::quit);
        probe.start();
        loop.exec();
        probe.stop();
        if (!live.running())
            state.SkipWithError("the live exchange failed");
        live.startStop(false);
    }
    lateness::setCounters(state, probe);
}

} // namespace

// Prints the usual table, then each time as a ratio to its wire time.
class WireRatioReporter : public wiretime::Reporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        wiretime::Reporter::ReportRuns(runs);
        lateness::describe(GetOutputStream(), runs);
    }

protected:
    void describe(std::ostream &out, const Run &run, double seconds, double wire) override
    {
        out << run.benchmark_name() << ": " << seconds << " s against " << wire << " s on the wire, ratio "
            << seconds / wire << " (goal <= 1.10)\n";
    }
};

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("HALVO_TOOLS"))
        qputenv("HALVO_TOOLS", HALVO_TOOLS_DIR);
    QApplication app(argc, argv);
    LinkedEmulator paced(QStringLiteral("pace\nno-replaceable-module\nentry 1 %1 LONG-LINE\n").arg(StoredSamples));
    if (!paced.started()) {
        qWarning("rq624-emu could not be started from %s", qPrintable(qEnvironmentVariable("HALVO_TOOLS")));
        return 1;
    }
    onDevice(LinkReadDeviceInfo);   // one-byte entry numbers

    benchmark::RegisterBenchmark("LoadStoredReflectogram", LoadStoredReflectogram)
        ->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
    benchmark::RegisterBenchmark("LiveFrameAtLargestRange", LiveFrameAtLargestRange)
        ->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
    benchmark::RegisterBenchmark("WindowLatenessDuringControlMode", WindowLatenessDuringControlMode)
        ->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
    benchmark::Initialize(&argc, argv);
    WireRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    onDevice([] { LinkCloseAll(); });
    return 0;
}
