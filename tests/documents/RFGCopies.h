#pragma once
// Reflectograms made up for the comparison tests: n samples over a length, measured at a gain.
#include "documents/RFGCompare.h"

#include <algorithm>
#include <cmath>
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

// A trace like a measured one: the probe pulse after sample `edge`, its ringing dying away and a
// dip (a fault) at sample `fault`.
inline int measuredShape(int i, int edge, int fault, double phase)
{
    double v = 127.0;
    if (i > edge && i < edge + 30)
        v += 100.0;
    if (i >= edge + 30)
        v += 60.0 * std::exp(-(i - edge) / 300.0) * std::cos(i / 40.0 + phase);
    if (i > fault && i < fault + 30)
        v -= 50.0;
    return int(v);
}
