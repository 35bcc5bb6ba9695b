// Painting a reflectogram: a 65535-sample trace against a 1000-sample one at two picture
// sizes. The goal is a long trace costing less than twice a short one, since the trace is
// reduced to the picture's columns before it is drawn.
#include "documents/RGPainter.h"
#include "documents/RGView.h"

#include <QPainter>

#include <QGuiApplication>
#include <QRandomGenerator>
#include <benchmark/benchmark.h>
#include <cmath>
#include <map>
#include <string>

namespace {
RGDocData makeDocument(int count)
{
    RGDocData doc;
    doc.Header.Flags = TRGHeader::NewFormFlag;
    doc.Header.RangeExp = 7;
    doc.Header.ScaleExp = 16;
    doc.Samples = QByteArray(count, char(127));
    QRandomGenerator random(count);
    for (int i = 0; i < count; ++i) {
        const double echo = 90.0 * std::exp(-i * 8.0 / count) * std::sin(i * 0.05);
        doc.Samples[i] = char(std::clamp(127 + int(echo) + int(random.bounded(7)) - 3, 0, 255));
    }
    doc.ViewSamples = doc.Samples;
    doc.N = count;
    doc.ViewLast = count - 1;
    doc.MarkerPos = {count * 0.2, count * 0.6};
    doc.Loaded = true;
    return doc;
}

void PaintGraph(benchmark::State &state)
{
    RGDocData doc = makeDocument(int(state.range(0)));
    const QSize size(int(state.range(1)), int(state.range(2)));
    TRGParams params;
    GetParams(doc, params);
    const RGScheme scheme;
    QImage picture;
    for (auto _ : state) {
        const RGPaintGeometry geometry = paintReflectogram(picture, size, scheme, doc, params);
        benchmark::DoNotOptimize(geometry);
    }
}
BENCHMARK(PaintGraph)
    ->ArgNames({"samples", "width", "height"})
    ->Args({65535, 1920, 1080})
    ->Args({1000, 1920, 1080})
    ->Args({65535, 800, 600})
    ->Args({1000, 800, 600})
    ->Unit(benchmark::kMicrosecond);

// A zoomed-in view scrolled by one small step per picture: a 65535-sample trace with about
// five columns per sample at 1920 x 1080, where the trace is a polyline of one point per
// sample. Goal: under 5 ms a step.
void ZoomedScrollStep(benchmark::State &state)
{
    RGDocData doc = makeDocument(65535);
    const QSize size(1920, 1080);
    TRGParams params;
    GetParams(doc, params);
    const RGScheme scheme;
    QImage picture;
    const int span = int(state.range(0));
    int first = 20000;
    for (auto _ : state) {
        doc.ViewFirst = first;
        doc.ViewLast = first + span;
        first = first + span / 10 > 60000 ? 20000 : first + span / 10;
        const RGPaintGeometry geometry = paintReflectogram(picture, size, scheme, doc, params);
        benchmark::DoNotOptimize(geometry);
    }
}
BENCHMARK(ZoomedScrollStep)->ArgName("span")->Arg(400)->Arg(1500)->Unit(benchmark::kMicrosecond);

// The underlay alone on such a view: in pieces, and as one two-pixel pen along the polyline
// (the way it was drawn before), on the same picture.
void ZoomedUnderlay(benchmark::State &state)
{
    const RGDocData doc = makeDocument(65535);
    const ViewWindow view{20000, 20000 + int(state.range(1))};
    const TracePath path = traceFor(reinterpret_cast<const std::uint8_t *>(doc.ViewSamples.constData()), doc.N, view,
                                    1920, 1055);
    QImage picture(1920, 1055, QImage::Format_RGB32);
    picture.fill(Qt::black);
    const bool inPieces = state.range(0) != 0;
    for (auto _ : state) {
        QPainter painter(&picture);
        if (inPieces) {
            drawTraceUnderlay(painter, path, Qt::darkGray);
        } else {
            painter.setPen(cosmeticPen(Qt::darkGray, Qt::SolidLine, 2));
            painter.drawPolyline(path.points.constData(), int(path.points.size()));
        }
    }
}
BENCHMARK(ZoomedUnderlay)
    ->ArgNames({"pieces", "span"})
    ->Args({1, 400})
    ->Args({0, 400})
    ->Args({1, 1500})
    ->Args({0, 1500})
    ->Unit(benchmark::kMicrosecond);

// Prints the usual table, then the ratio between the two trace lengths at each size.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            if (run.error_occurred)
                continue;
            if (run.run_type == Run::RT_Iteration)
                times_.emplace(run.run_name.str(), run.GetAdjustedRealTime());
            else if (run.aggregate_name == "mean")   // with repetitions the mean decides
                times_[run.run_name.str()] = run.GetAdjustedRealTime();
        }
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        for (const char *size : {"1920/height:1080", "800/height:600"}) {
            const std::string longTrace = std::string("PaintGraph/samples:65535/width:") + size;
            const std::string shortTrace = std::string("PaintGraph/samples:1000/width:") + size;
            if (times_.count(longTrace) && times_.count(shortTrace) && times_[shortTrace] > 0)
                GetOutputStream() << "ratio 65535/1000 samples at " << size << ": "
                                  << times_[longTrace] / times_[shortTrace] << " (goal < 2)\n";
        }
    }

private:
    std::map<std::string, double> times_;
};
} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);   // fonts for the labels
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
