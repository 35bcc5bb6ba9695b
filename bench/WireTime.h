#pragma once
// What the benchmarks against the paced emulator share: the wire time of the device's replies
// at 115200 baud, and a reporter that prints each run's time against the wire time it
// stored in its "wire_s" counter.
#include <benchmark/benchmark.h>

#include <ostream>

namespace wiretime {

inline constexpr double SecondsPerByte = 86.8e-6;
inline constexpr int ReplyFraming = 6;   // start, address, LEN (2), command, checksum

// The wire time of replies carrying dataBytes in all.
inline double replySeconds(long dataBytes, long replies)
{
    return double(dataBytes + replies * ReplyFraming) * SecondsPerByte;
}

// Prints the usual table, then one line per run that has a wire time.
class Reporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            if (run.error_occurred || !run.counters.count("wire_s"))
                continue;
            const double seconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            describe(GetOutputStream(), run, seconds, run.counters.at("wire_s").value);
        }
    }

protected:
    virtual void describe(std::ostream &out, const Run &run, double seconds, double wire) = 0;
};

} // namespace wiretime
