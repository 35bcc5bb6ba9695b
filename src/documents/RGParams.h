#pragma once
// One reflectogram's data as a document holds it (header, samples, visible window, markers),
// and the parameter block that the decoder makes of it for every window that shows it.
#include "documents/RGHeader.h"

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>

// The decoded header and samples. Texts are QStrings in memory; the fixed sizes of the
// record (100, 256, 1024 characters) apply only where the block is written out.
struct TRGParams {
    QString Name;
    QString Title;
    QString Path;
    double Marker1Dist = 0.0;
    double Marker2Dist = 0.0;
    double Kuk = 0.0;
    double ShownKuk = 0.0;
    double PulseNs = 0.0;
    double Length = 0.0;
    double OffsetPct = 0.0;
    std::uint8_t GainDb = 0;
    std::uint8_t Averages = 0;
    std::uint8_t RangeMul = 0;
    std::int32_t Count = 0;
    double Baseline = 0.0;
    double Peak = 0.0;
    std::uint8_t Units = 0;
};

// The document state that decoding, painting and the markers share. A fresh value is the
// empty document.
struct RGDocData {
    QString FileName;
    TRGHeader Header;
    QByteArray Samples;        // raw samples as read or received (at least N bytes)
    QByteArray ViewSamples;    // what is displayed: a copy of Samples or their filtered form
    std::int32_t N = 0;
    std::int32_t ViewFirst = 0;
    std::int32_t ViewLast = 0;
    std::array<double, 2> MarkerPos{0.0, 0.0};   // 0.0: not placed yet, taken from the header
    double PrePulse = 0.0;     // pre-pulse extension in length units; 0.0: no edge found yet
    std::int32_t PeakValue = -1;
    bool Loaded = false;
    bool Modified = false;
    bool FromDevice = false;
    bool Live = false;

    // A displayed sample with its index held within 0..N-1 (0 for an empty document).
    std::uint8_t viewSample(qint64 index) const;
};

// What the live document takes from the device link instead of its header.
struct LinkFacts {
    int lengthUnits = 0;
    QString portName;
};

// Decodes header and samples into the block. Like the document's own decoder it also settles
// document state on the way: the pre-pulse extension and the marker positions while they are
// still unset, the peak (and the header's Peak byte), and for the live document the count.
void GetParams(RGDocData &doc, TRGParams &params, const LinkFacts &link = {});

// The unit texts: "м" for metres, "фт" for feet; thousands "км" and "кфт". For any other unit
// value lengths are metres, so the graph's texts are the metre texts; the marker read-outs
// show no unit (readoutUnitText).
QString lengthUnitText(int units);
QString thousandsUnitText(int units);
QString readoutUnitText(int units);

// The document's short title: the file name without folder, cut before its first ".".
QString titleFromFileName(const QString &fileName);

// The live document's trace size for its range and cable: the device sends one sample per
// 0.15 m / Kuk and ten before the pulse edge (feet ranges are computed in metres). The range
// exponent is held within 0..7 and the velocity factor within 1.0..3.0 first, so the largest
// trace is 32010 samples.
inline constexpr int LiveMaxRangeExp = 7;
inline constexpr int LiveMaxKukCode = 2000;
std::int32_t liveSampleCount(const TRGHeader &header, int units);

// Analysed length of a range exponent in the header's unit (12.5 m x 2^n or 37.5 ft x 2^n).
double rangeLength(int rangeExp, int units);
