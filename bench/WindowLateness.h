#pragma once
// What the benchmarks of the window's thread share: a probe timer on that thread that notes how
// late its ticks come while a journey runs, and the line that reports the worst lateness as a
// ratio of the live loop's 200 ms tick. The goal is 0.25 at most: the window is never more than
// 50 ms late, whatever the device does. The time the thread waited for a processor (a busy
// machine's, no code of ours) is left out of the ratio and reported beside it.
#include "support/ProcessorWait.h"

#include <QElapsedTimer>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <ostream>

namespace lateness {

inline constexpr int ProbeMs = 20;
inline constexpr double TickMs = 200.0;
inline constexpr double GoalRatio = 0.25;

// A 20 ms timer of the window's thread, running from start() to stop(). A tick comes late when
// the thread was busy elsewhere, or waited for a processor; stop() also counts the time since
// the last tick, so a block that ends the journey is not missed.
class Probe
{
public:
    Probe()
    {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(ProbeMs);
        QObject::connect(&timer_, &QTimer::timeout, [this] { note(); });
    }
    void start()
    {
        clock_.start();
        last_ = 0;
        waitedBefore_ = waitedForAProcessorMs();
        timer_.start();
    }
    // The worst lateness so far, in ms, without the time the thread waited for a processor.
    qint64 stop()
    {
        timer_.stop();
        note();
        return worstMs_;
    }
    qint64 worstMs() const { return worstMs_; }
    // The same, with that time.
    qint64 rawWorstMs() const { return rawWorstMs_; }

private:
    void note()
    {
        const qint64 now = clock_.elapsed();
        const qint64 waited = waitedForAProcessorMs();
        const qint64 late = now - last_ - ProbeMs;
        rawWorstMs_ = std::max(rawWorstMs_, late);
        worstMs_ = std::max(worstMs_, late - (waited - waitedBefore_));
        last_ = now;
        waitedBefore_ = waited;
    }

    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    qint64 waitedBefore_ = 0;
    qint64 worstMs_ = 0;
    qint64 rawWorstMs_ = 0;
};

// The run's counters: the worst lateness in ms and as a ratio of the tick, and the worst with
// the time the thread waited for a processor.
inline void setCounters(benchmark::State &state, const Probe &probe)
{
    state.counters["worst_late_ms"] = double(probe.worstMs());
    state.counters["late_ratio"] = double(probe.worstMs()) / TickMs;
    state.counters["with_cpu_wait_ms"] = double(probe.rawWorstMs());
}

// One line per run that measured a lateness (and for the mean and median of repetitions).
inline void describe(std::ostream &out, const std::vector<benchmark::BenchmarkReporter::Run> &runs)
{
    for (const auto &run : runs)
        if (!run.error_occurred && run.counters.count("late_ratio") &&
            (run.run_type != benchmark::BenchmarkReporter::Run::RT_Aggregate || run.aggregate_name == "mean" ||
             run.aggregate_name == "median"))
            out << run.benchmark_name() << ": the window's thread was up to " << run.counters.at("worst_late_ms").value
                << " ms late, ratio " << run.counters.at("late_ratio").value << " of the 200 ms tick (goal <= "
                << GoalRatio << "); with the time it waited for a processor up to "
                << run.counters.at("with_cpu_wait_ms").value << " ms\n";
}

} // namespace lateness
