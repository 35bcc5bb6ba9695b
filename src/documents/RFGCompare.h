#pragma once
// The comparison of reflectograms as plain data: the copies a comparison owns, the traces a
// comparison graph view draws (slots, drawing order, pulse edges), the difference between the
// reference and the compared trace, and the position and scale arrows of the compared trace.
// No widget is involved; the comparison window and its graph views call these.
#include "documents/RGHeader.h"
#include "documents/RGParams.h"

#include <QByteArray>
#include <QByteArrayView>
#include <array>
#include <cstdint>

inline constexpr int MaxComparedTraces = 10;
// The middle value of a sample: no signal, and the zero line of the difference trace.
inline constexpr int ZeroSignal = 127;
// A trace of a "*.tdr" file holds at most this many samples (its count is 16 bits).
inline constexpr int MaxDifferenceLength = 65535;

// A computed coordinate or index as an integer: toward zero, a value that is not a number
// counts 0, and the result is held within low..high.
std::int64_t guardedTrunc(double value, double low, double high);

// How one slot's trace is stretched and shifted (the compared trace's arrows set them).
struct TraceSlot {
    double XScale = 1.0;
    double YScale = 1.0;
    double XShift = 0.0;   // in samples
    double YShift = 0.0;   // in sample units
};

// One slot of a graph view: where its header, parameter block and samples are. The comparison
// window owns all three; the view reads them and records the front trace's peak in its block.
struct RFGTrace {
    const TRGHeader *header = nullptr;
    TRGParams *params = nullptr;
    const QByteArray *samples = nullptr;

    // The number of samples that can be read: the block's Count, held to the buffer's size.
    int available() const;
    // Sample i as an unsigned byte, or -1 outside the trace.
    int sample(qint64 i) const;
};

// The traces of one graph view, slot by slot, and how they are drawn.
struct RFGTraces {
    int TraceCount = 0;
    std::array<RFGTrace, MaxComparedTraces> Traces{};
    std::array<TraceSlot, MaxComparedTraces> Slots{};
    // Order[c] is the slot drawn at position c; position 0 is the front trace.
    std::array<int, MaxComparedTraces> Order{};
    std::array<int, MaxComparedTraces> TraceEdge{};   // pulse-edge sample index per slot
    int FirstEdge = 0;                                  // smallest edge found so far
    // The distance of the earliest edge found so far (TraceEdge x Length / Count), kept by the
    // same rule as FirstEdge: traces of different sample spacing line up on it.
    double FirstEdgeDistance = 0.0;
    std::array<std::uint32_t, MaxComparedTraces> TraceColour{};
    std::array<bool, MaxComparedTraces> TraceVisible{true, true, true, true, true, true, true, true, true, true};

    int count() const;   // TraceCount held within 0..10
    // The slot drawn at position c (c itself when the order names no slot in use).
    int slotAt(int position) const;
    bool hasParams(int slot) const;
    const TRGParams &params(int slot) const;   // an empty block for a slot without one
    // How many samples a slot's trace is moved left so that its pulse edge lands at the
    // distance of the earliest one: TraceEdge - round(FirstEdgeDistance x Count / Length).
    // With equal spacings that is TraceEdge - FirstEdge.
    int edgeShift(int slot) const;
    // Display index i of a slot shows its sample i + edgeShift. Outside the trace: -1.
    int displaySample(int slot, qint64 index) const;
    // The same with the zero-signal value 127 outside the trace, as it is drawn.
    int drawnSample(int slot, qint64 index) const;
    // The smallest GainDb of the slots in use (1000 when there are none).
    double minGain() const;
    // The largest Length of the slots in use (-1 when there are none).
    double maxLength() const;
};

// The first k, from `from` to count - 3, with samples[k + 1] - samples[k] > 5: the probe
// pulse's rising edge; -1 when the trace has none.
int firstRise(const RFGTrace &trace, int from);
// Searches the edge of the slot drawn at a position: TraceEdge becomes the first rise from
// sample 0 (0 when there is none), and FirstEdge takes it when it is smaller or still 0; so
// does FirstEdgeDistance with the edge's distance.
void searchEdge(RFGTraces &traces, int position);
// The distance of the earliest pulse edge over the slots: the smallest i x L / N, with i the
// first rise from sample 1 (a slot without one counts 0).
double originOf(const RFGTraces &traces);

// One reflectogram copied into a comparison.
struct RFGCopy {
    TRGHeader header;
    TRGParams params;
    QByteArray samples;
    std::uint32_t colour = 0;
};

// What a comparison owns: up to ten copies, the block of the difference trace and its
// samples, and the two chosen copies.
struct RFGComparisonData {
    int DocumentCount = 0;
    std::array<std::uint32_t, MaxComparedTraces> Colours{};
    std::array<TRGHeader, MaxComparedTraces> Headers{};
    std::array<TRGParams, MaxComparedTraces + 1> Params{};   // [10]: the difference trace
    std::array<QByteArray, MaxComparedTraces> Samples{};
    QByteArray Difference;
    int Reference = 0;
    int Compared = 1;

    static constexpr int DifferenceBlock = MaxComparedTraces;
    // Copies one more reflectogram; false when ten are held already.
    bool add(const RFGCopy &copy);
    RFGTrace trace(int index);
    RFGTrace differenceTrace();
    // Slot i of the traces gets copy i, in copy order (Order[i] = i).
    void fillSlots(RFGTraces &traces);
};

// The compared copy when a comparison holds a single one: the copy itself.
int comparedIndexFor(int documentCount, int chosen);

// The choice boxes: each lists every copy except the one chosen in the other box, in copy
// order. The copy index of item i when `omitted` is left out, and back.
int copyOfItem(int item, int omitted);
int itemOfCopy(int copy, int omitted);

// Puts the reference at drawing position 0 and the compared copy at position 1 of the upper
// view, searching the edges of the positions it passes (as the choice of a trace does).
void orderForDifference(RFGTraces &upper, int reference, int compared);

// The difference trace: for each of M output samples (M the larger count of the two), the
// reference minus the compared trace around 127, both brought to the smallest gain of all
// copies and aligned at their pulse edges; the compared trace stretched and shifted by its
// slot. Samples outside a trace contribute 0. `length` is the distance that the M samples
// cover (the upper view's largest length).
QByteArray differenceSamples(const RFGTraces &upper, int reference, int compared, double length);

// The whole difference step of the comparison: order and edges, the difference block (length
// of the longest trace, count, baseline, peak, gain and unit of the reference) and the
// difference samples.
void ComputeDifference(RFGComparisonData &data, RFGTraces &upper);

// The compared trace's arrows (range 0..20, middle 10): position arrows shift it, scale
// arrows stretch it.
inline constexpr int ArrowMax = 20;
double verticalShiftFor(int position);     // UpDown1
double horizontalShiftFor(int position);   // UpDown2
double verticalScaleFor(int position);     // UpDown3
double horizontalScaleFor(int position);   // UpDown4
