// The serial link at the wire speed. The CPU it spends on one live frame: the emulator on a pseudo-terminal sends a
// frame of the largest range (32160 bytes in 65 reads of up to 500 bytes) at the wire speed,
// in pieces of 16, 64 or 512 bytes. The process CPU time of the reads is printed as a share of
// the frame's wire time; the goal is under 2 % for every piece size. The wall time of the
// frame is printed as a ratio to its wire time as well (the link adds little to the wire), and
// so is the load of a stored reflectogram.
#include "WireTime.h"

#include "support/OnDevice.h"
#include "support/EmulatorFixture.h"

#include "device/LinkRQ624.h"
#include "device/LinkRQ624Commands.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

#include <ctime>
#include <memory>
#include <vector>

namespace {

constexpr int FrameBytes = 32010 + 150;

double processCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

void LiveFrameRead(benchmark::State &state)
{
    const int piece = int(state.range(0));
    PtyEmulator paced(QStringLiteral("pace %1\nno-replaceable-module\n").arg(piece));
    if (!paced.started()) {
        state.SkipWithError("rq624-emu could not be started");
        return;
    }
    onDevice([&] { LinkSelectPort(paced.slavePath(), -1); });
    LinkTimeout = 1000;
    std::vector<std::uint8_t> frame(FrameBytes);
    double cpu = 0;
    for (auto _ : state) {
        const double cpuBefore = processCpuSeconds();
        // The blocks of a frame go out one after another on the device's thread, as a tick's do.
        const bool read = onDevice([&frame] {
            for (int at = 0; at < FrameBytes; at += LinkSampleBlock) {
                const int length = std::min(LinkSampleBlock, FrameBytes - at);
                if (!LinkReadMemory(std::uint16_t(at), std::uint16_t(length), frame.data() + at))
                    return false;
            }
            return true;
        });
        cpu += processCpuSeconds() - cpuBefore;
        if (!read) {
            state.SkipWithError("a frame block failed");
            break;
        }
    }
    onDevice([] { LinkCloseAll(); });
    const int blocks = (FrameBytes + LinkSampleBlock - 1) / LinkSampleBlock;
    const double wire = wiretime::replySeconds(FrameBytes, blocks);
    state.counters["wire_s"] = wire;
    state.counters["cpu_share"] = cpu / double(state.iterations()) / wire;
}

// A stored reflectogram of 32010 samples from the notebook: its header and 65 sample blocks,
// paced in the emulator's usual 16-byte pieces. Goal: within 1.02 of the wire time.
void StoredTraceLoad(benchmark::State &state)
{
    constexpr int Samples = 32010;
    PtyEmulator paced(QStringLiteral("pace\nno-replaceable-module\nentry 1 %1 LONG-LINE\n").arg(Samples));
    if (!paced.started()) {
        state.SkipWithError("rq624-emu could not be started");
        return;
    }
    onDevice([&] { LinkSelectPort(paced.slavePath(), -1); });
    LinkTimeout = 1000;
    onDevice(LinkReadDeviceInfo);   // one-byte entry numbers
    for (auto _ : state) {
        TCableInfo cable;
        TRGDeviceHeader header;
        QByteArray samples;
        if (!onDevice([&] { return LinkReadRGHeader(1, cable, header) && LinkReadRGSamples(1, samples, Samples); })) {
            state.SkipWithError("the load failed");
            break;
        }
        benchmark::DoNotOptimize(samples.size());
    }
    onDevice([] { LinkCloseAll(); });
    const int blocks = (Samples + LinkSampleBlock - 1) / LinkSampleBlock;
    state.counters["wire_s"] = wiretime::replySeconds(50 + Samples, 1 + blocks);
}

} // namespace

// Prints the usual table, then the CPU share and the time ratio of each run.
class CpuShareReporter : public wiretime::Reporter
{
protected:
    void describe(std::ostream &out, const Run &run, double seconds, double wire) override
    {
        if (run.counters.count("cpu_share"))
            out << run.benchmark_name() << ": CPU " << 100.0 * run.counters.at("cpu_share").value
                << " % of the wire time (goal < 2 %), time " << seconds / wire << " of the wire time\n";
        else
            out << run.benchmark_name() << ": " << seconds / wire << " of the wire time (goal <= 1.02)\n";
    }
};

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("HALVO_TOOLS"))
        qputenv("HALVO_TOOLS", HALVO_TOOLS_DIR);
    QCoreApplication app(argc, argv);
    benchmark::RegisterBenchmark("LiveFrameRead", LiveFrameRead)
        ->ArgName("piece")->Arg(16)->Arg(64)->Arg(512)
        ->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
    benchmark::RegisterBenchmark("StoredTraceLoad", StoredTraceLoad)
        ->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
    benchmark::Initialize(&argc, argv);
    CpuShareReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
