// One live frame of control mode at the largest range (range 7 at a velocity factor of 3.0:
// 32010 samples, a frame of 32160 bytes): turning the device's frame into samples, smoothing
// them with the widest built-in filter of the pulse width (100 ns, 50 taps) and painting the
// trace into a 1920-pixel picture. The goal is that this CPU time stays under 2 % of the time
// the frame takes on the wire at 115200 baud, so the live view keeps up with the device.
#include "documents/FirFilter.h"
#include "documents/RGLive.h"
#include "documents/RGPainter.h"
#include "documents/RGParams.h"
#include "shell/FirFilterSet.h"

#include <QGuiApplication>
#include <benchmark/benchmark.h>

#include <cmath>

namespace {
constexpr double BitsPerByte = 10.0;   // 8N1: start bit, eight data bits, stop bit
constexpr double Baud = 115200.0;
// One 500-byte block read: the request packet (head, command, address and length, checksum)
// and the reply (head, 500 bytes, checksum).
constexpr int RequestBytes = 10;
constexpr int ReplyOverhead = 6;

RGDocData liveDocument()
{
    RGDocData doc;
    doc.Live = true;
    doc.Header.Flags = TRGHeader::NewFormFlag;
    doc.Header.RangeExp = 7;
    doc.Header.KukCode = 2000;   // factor 3.0
    doc.Header.Pulse = 2;        // 100 ns
    doc.Header.Averages = 1;
    doc.Header.ScaleExp = 16;
    doc.N = liveSampleCount(doc.Header, 0);
    doc.ViewFirst = 0;
    doc.ViewLast = doc.N - 1;
    doc.MarkerPos = {doc.N * 0.2, doc.N * 0.6};
    doc.Loaded = true;
    return doc;
}

// The device's frame: the quiet line, the pulse edge and a decaying echo train, in the
// device's signed form.
RGLiveFrame deviceFrame(int frameLength)
{
    RGLiveFrame frame;
    frame.sizeFor(frameLength);
    for (int i = 0; i < frameLength; ++i) {
        double value = 30.0;
        if (i >= 40)
            value += 190.0 * std::exp(-(i - 40) / 400.0) * (1.0 + 0.2 * std::sin(i * 0.03));
        frame.raw[std::size_t(i)] = std::uint8_t(std::uint8_t(std::clamp(value, 0.0, 255.0)) ^ 0x80);
    }
    return frame;
}

double wireSecondsOf(int frameLength)
{
    const int blocks = (frameLength + LiveBlockSize - 1) / LiveBlockSize;
    return blocks * (RequestBytes + ReplyOverhead + LiveBlockSize) * BitsPerByte / Baud;
}

void LiveFrame(benchmark::State &state)
{
    RGDocData doc = liveDocument();
    const int frameLength = liveFrameLength(doc.N);
    RGLiveFrame frame = deviceFrame(frameLength);
    const TFirFilter filter = BuiltInFirFilters().at(2);
    const RGScheme scheme;
    QImage picture;
    for (auto _ : state) {
        frame.alignmentEdge = 0;
        doc.Samples = liveSamplesFromFrame(frame, frameLength, doc.N);
        TRGParams params;
        GetParams(doc, params);
        doc.ViewSamples = ApplyFirFilter(filter, doc.Samples, params.Baseline);
        const RGPaintGeometry geometry = paintReflectogram(picture, QSize(1920, 1080), scheme, doc, params);
        benchmark::DoNotOptimize(geometry);
    }
    state.counters["samples"] = doc.N;
    state.counters["wire_ms"] = wireSecondsOf(frameLength) * 1000.0;
}
BENCHMARK(LiveFrame)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// Prints the usual table, then the frame's CPU time as a share of its wire time.
class ShareReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs)
            if (!run.error_occurred && run.iterations > 0) {
                cpuSeconds_ = run.cpu_accumulated_time / double(run.iterations);
                const auto wire = run.counters.find("wire_ms");
                if (wire != run.counters.end())
                    wireSeconds_ = wire->second.value / 1000.0;
            }
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        if (wireSeconds_ > 0.0)
            GetOutputStream() << "live frame CPU time / wire time at 115200 baud: " << 100.0 * cpuSeconds_ / wireSeconds_
                              << " % (goal < 2 %)\n";
    }

private:
    double cpuSeconds_ = 0.0;
    double wireSeconds_ = 0.0;
};
} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);   // fonts for the axis labels
    benchmark::Initialize(&argc, argv);
    ShareReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
