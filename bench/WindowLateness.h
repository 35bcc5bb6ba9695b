#pragma once
// What the benchmarks of the window's thread share: a probe timer on that thread that notes how
// late its ticks come while a journey runs, and the line that reports the worst lateness as a
// ratio of the live loop's 200 ms tick. The goal is 0.25 at most: the window is never more than
// 50 ms late, whatever the device does.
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
// the thread was busy elsewhere; stop() also counts the time since the last tick, so a block
// that ends the journey is not missed.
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
        timer_.start();
    }
    // The worst lateness so far, in ms.
    qint64 stop()
    {
        timer_.stop();
        note();
        return worstMs_;
    }
    qint64 worstMs() const { return worstMs_; }

private:
    void note()
    {
        const qint64 now = clock_.elapsed();
        worstMs_ = std::max(worstMs_, now - last_ - ProbeMs);
        last_ = now;
    }

    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    qint64 worstMs_ = 0;
};

// The run's counters: the worst lateness in ms and as a ratio of the tick.
inline void setCounters(benchmark::State &state, qint64 worstMs)
{
    state.counters["worst_late_ms"] = double(worstMs);
    state.counters["late_ratio"] = double(worstMs) / TickMs;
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
                << GoalRatio << ")\n";
}

} // namespace lateness
