#pragma once
// The texts a reflectogram document shows for its markers: the marker fields, the distance
// between the markers and the read-outs under the mouse (distance from the pulse edge and
// the loss against the peak).
#include "documents/RGParams.h"

#include <QString>
#include <cstdint>

// D(p): the distance of a fractional sample position from sample 0.
double SampleDistance(const TRGParams &params, double position);

// "%-6.2f" of a marker's distance from the pulse edge, as the marker fields show it.
QString markerFieldText(double distanceFromEdge);

// "Расстояние между маркерами - %6.2f %s".
QString markerDistanceText(const TRGParams &params, const QString &unitText);

// The level of a displayed sample against the baseline, as the read-outs use it.
struct SampleLevel {
    int amplitude = 0;   // |trunc(sample - baseline)|
    int sign = 1;        // -1 below the baseline
};
SampleLevel levelOf(std::uint8_t sample, double baseline);

// While a marker is dragged: loss and position ("Loss=... дБ, M2= 12.34 м"); empty when the
// trace has no peak above its baseline.
QString dragReadout(const TRGParams &params, double prePulse, int marker, std::uint8_t sample, double position);

// While the mouse hovers: near a marker (and with a peak) the loss and position of that
// marker's sample, else the distance alone.
QString hoverReadout(const TRGParams &params, double prePulse, bool nearMarker, std::uint8_t sample, double sampleIndex);
