#pragma once
// Reflectograms made up for the comparison tests: n samples over a length, measured at a gain.
#include "documents/RFGCompare.h"

#include <algorithm>
#include <functional>

inline RFGCopy copyOf(int n, double length, int gain, const std::function<int(int)> &sample,
                      std::uint32_t colour = 0, int units = 0)
{
    RFGCopy copy;
    copy.params.Count = n;
    copy.params.Length = length;
    copy.params.GainDb = std::uint8_t(gain);
    copy.params.Baseline = 127.0;
    copy.params.Peak = 100.0;
    copy.params.Units = std::uint8_t(units);
    copy.samples.resize(n);
    for (int i = 0; i < n; ++i)
        copy.samples[i] = char(std::clamp(sample(i), 0, 255));
    copy.colour = colour;
    return copy;
}
