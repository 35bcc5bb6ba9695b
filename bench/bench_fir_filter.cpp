// FIR smoothing of a whole reflectogram, fast sums against the term-by-term definition, side by
// side on the same trace. Each benchmark reports the fast time per run and the counter
// "speedup" (definition time / fast time); it stops with an error when the two outputs differ.
// Goals: the built-in 500-tap box at least 10 times faster, arbitrary coefficients no slower.
#include "documents/FirFilter.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <random>

namespace {
// A trace shaped like the device's: noise on the baseline, probe pulses and decaying echoes.
std::vector<quint8> traceOf(size_t count)
{
    std::mt19937 random(624);
    std::uniform_int_distribution<int> noise(-4, 4);
    std::vector<quint8> trace(count);
    for (size_t i = 0; i < count; ++i) {
        int value = 127 + noise(random);
        const size_t phase = i % 4000;
        if (phase >= 100 && phase < 130)
            value = 250;
        else if (phase >= 130 && phase < 1500)
            value -= int(1500 - phase) / 12;
        trace[i] = quint8(std::clamp(value, 0, 255));
    }
    return trace;
}

TFirFilter arbitraryFilter()
{
    std::mt19937 random(513);
    std::uniform_real_distribution<float> coefficient(-0.5f, 1.5f);
    TFirFilter filter;
    filter.TapCount = FirMaxTaps;
    for (float &c : filter.Coef)
        c = coefficient(random);
    filter.FilterName = QStringLiteral("arbitrary");
    return filter;
}

using Clock = std::chrono::steady_clock;

void filterAgainstDefinition(benchmark::State &state, const TFirFilter &filter)
{
    const std::vector<quint8> samples = traceOf(size_t(state.range(0)));
    constexpr double baseline = 127.0;
    double fastSeconds = 0.0;
    double directSeconds = 0.0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        const std::vector<quint8> fast = ApplyFirFilter(filter, samples, baseline);
        benchmark::DoNotOptimize(fast.data());
        const Clock::time_point fastDone = Clock::now();
        const std::vector<quint8> direct = ApplyFirFilterDirect(filter, samples, baseline);
        benchmark::DoNotOptimize(direct.data());
        const Clock::time_point directDone = Clock::now();

        const double fastTime = std::chrono::duration<double>(fastDone - start).count();
        fastSeconds += fastTime;
        directSeconds += std::chrono::duration<double>(directDone - fastDone).count();
        state.SetIterationTime(fastTime);
        if (fast != direct) {
            state.SkipWithError("the fast output differs from the definition");
            break;
        }
    }
    if (fastSeconds > 0.0) {
        state.counters["speedup"] = directSeconds / fastSeconds;
        state.counters["direct_ms"] = 1000.0 * directSeconds / double(state.iterations());
    }
}

const TFirFilter Box500 = BoxFirFilter(QStringLiteral("ПФ-500нс"), 500);
const TFirFilter Arbitrary513 = arbitraryFilter();
} // namespace

BENCHMARK_CAPTURE(filterAgainstDefinition, box500, Box500)
    ->Arg(32010)->Arg(65535)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(filterAgainstDefinition, arbitrary513, Arbitrary513)
    ->Arg(32010)->Arg(65535)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
