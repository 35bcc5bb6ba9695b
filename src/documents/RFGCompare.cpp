/*
 * Holds the comparison as plain data: the copies a comparison owns, the traces one graph view
 * reads, the pulse-edge alignment and the difference trace. Copies go in through add, fillSlots
 * points a view's slots at them, and ComputeDifference then reorders the upper view, finds each
 * trace's edge and fills the difference block and samples from the copies. Every trace read goes
 * through RFGTrace::sample and displaySample, which return -1 outside a trace. Scales, shifts and
 * indexes pass through guardedTrunc, so a zero length or count never turns into an out-of-range
 * integer. The arrow functions turn the compared trace's arrow positions into the slot's shifts
 * and scales.
 */
#include "documents/RFGCompare.h"

#include <algorithm>
#include <cmath>
#include <limits>

// Clamping comes before truncation, so the conversion to int64 always gets an in-range value,
// infinities included: 3.7 gives 3, -3.7 gives -3, and 1e30 held to IndexLimit gives 2147483647.
std::int64_t guardedTrunc(double value, double low, double high)
{
    if (std::isnan(value))
        value = 0.0;
    return std::int64_t(std::trunc(std::clamp(value, low, high)));
}

namespace {
// Sample indexes never leave this range, whatever the scales and shifts make of them.
constexpr double IndexLimit = double(std::numeric_limits<std::int32_t>::max());

// A single function-local default block is shared by every caller, and it lives as long as the
// program, so references returned by params() for empty slots stay valid.
const TRGParams &emptyParams()
{
    static const TRGParams empty;
    return empty;
}

// 10^(dB / 20): the amplitude factor of a gain difference.
double gainRatio(double decibels) { return std::pow(10.0, decibels * 0.05); }
} // namespace

// ---- one trace ------------------------------------------------------------------------------

int RFGTrace::available() const
{
    // A slot missing its block or its buffer reads as empty, so sample() gives -1 for every index.
    if (!params || !samples)
        return 0;
    // For example, Count 3000 with a 2048-byte buffer gives 2048, and a negative Count gives 0.
    return int(std::clamp<qint64>(params->Count, 0, samples->size()));
}

int RFGTrace::sample(qint64 i) const
{
    // -1 can never be a sample, because real samples run 0..255, so callers can tell "outside"
    // apart from any value.
    if (i < 0 || i >= available())
        return -1;
    // QByteArray holds char, so the cast through uint8_t makes bytes above 127 read 128..255
    // instead of going negative.
    return std::uint8_t((*samples)[qsizetype(i)]);
}

// ---- the traces of a view -------------------------------------------------------------------

int RFGTraces::count() const { return std::clamp(TraceCount, 0, MaxComparedTraces); }

// The position is clamped to 0..9, so Order is never indexed out of range. An entry that is
// negative or at least count() falls back to the position itself.
int RFGTraces::slotAt(int position) const
{
    const int t = Order[size_t(std::clamp(position, 0, MaxComparedTraces - 1))];
    return t >= 0 && t < count() ? t : position;
}

bool RFGTraces::hasParams(int slot) const
{
    return slot >= 0 && slot < MaxComparedTraces && Traces[size_t(slot)].params != nullptr;
}

const TRGParams &RFGTraces::params(int slot) const
{
    return hasParams(slot) ? *Traces[size_t(slot)].params : emptyParams();
}

// Example: Count 1000 and Length 10 give 100 samples per unit. With TraceEdge 250 and
// FirstEdgeDistance 2.0 the shift is 250 - 200 = 50, so display index 0 reads sample 50. A block
// with Length 0 gives a shift equal to TraceEdge.
int RFGTraces::edgeShift(int slot) const
{
    if (slot < 0 || slot >= MaxComparedTraces)
        return 0;
    const TRGParams &p = params(slot);
    const double samplesPerDistance = p.Length > 0.0 ? p.Count / p.Length : 0.0;
    // Rounded, not truncated: equal spacings give back FirstEdge exactly.
    return TraceEdge[size_t(slot)] - int(guardedTrunc(std::round(FirstEdgeDistance * samplesPerDistance), -IndexLimit, IndexLimit));
}

int RFGTraces::displaySample(int slot, qint64 index) const
{
    if (slot < 0 || slot >= MaxComparedTraces)
        return -1;
    // The shift is applied before the bounds check in sample(), so a display index whose shifted
    // sample lies outside the trace reads -1.
    return Traces[size_t(slot)].sample(index + edgeShift(slot));
}

int RFGTraces::drawnSample(int slot, qint64 index) const
{
    const int s = displaySample(slot, index);
    return s < 0 ? ZeroSignal : s;
}

double RFGTraces::minGain() const
{
    double gain = 1000.0;
    for (int t = 0; t < count(); ++t)
        if (hasParams(t))
            gain = std::min(gain, double(params(t).GainDb));
    return gain;
}

double RFGTraces::maxLength() const
{
    double length = -1.0;
    for (int t = 0; t < count(); ++t)
        if (hasParams(t))
            length = std::max(length, params(t).Length);
    return length;
}

// ---- pulse edges ----------------------------------------------------------------------------

int firstRise(const RFGTrace &trace, int from)
{
    // k stops at n - 3, so only the steps between samples 0..n-2 are tested. Example: samples 10,
    // 12, 30, 31 (n 4) test k 0 (step 2) and k 1 (step 18), and the result is 1.
    const int n = trace.available();
    for (int k = std::max(from, 0); k <= n - 3; ++k)
        if (trace.sample(k + 1) - trace.sample(k) > 5)
            return k;
    return -1;
}

void searchEdge(RFGTraces &traces, int position)
{
    // Resolves the position through Order, then stores the slot's edge even when none was found
    // (as 0). FirstEdge and FirstEdgeDistance only ever shrink here and are never reset, and 0
    // counts as not yet found.
    const int t = traces.slotAt(position);
    if (t < 0 || t >= MaxComparedTraces)
        return;
    const int k = firstRise(traces.Traces[size_t(t)], 0);
    traces.TraceEdge[size_t(t)] = std::max(k, 0);
    if (k < 0)
        return;
    if (k < traces.FirstEdge || traces.FirstEdge == 0)
        traces.FirstEdge = k;
    const TRGParams &p = traces.params(t);
    // Example: an edge at k 250 with Length 10 and Count 1000 gives distance 2.5. A zero Count
    // gives 0, and a non-finite distance is never stored.
    const double distance = p.Count > 0 ? k * p.Length / p.Count : 0.0;
    if (std::isfinite(distance) && (distance < traces.FirstEdgeDistance || traces.FirstEdgeDistance == 0.0))
        traces.FirstEdgeDistance = distance;
}

// Slots are walked in slot order, not drawing order. A slot without a rise from sample 1 counts
// distance 0 and so pulls the origin to 0. With no slots the infinity start value becomes 0.
double originOf(const RFGTraces &traces)
{
    double origin = std::numeric_limits<double>::infinity();
    for (int t = 0; t < traces.count(); ++t) {
        const RFGTrace &trace = traces.Traces[size_t(t)];
        const int i = firstRise(trace, 1);
        const TRGParams &p = traces.params(t);
        const double distance = i > 0 && p.Count > 0 ? i * p.Length / p.Count : 0.0;
        origin = std::min(origin, std::isfinite(distance) ? distance : 0.0);
    }
    return std::isfinite(origin) ? origin : 0.0;
}

// ---- the copies -----------------------------------------------------------------------------

bool RFGComparisonData::add(const RFGCopy &copy)
{
    // A count outside 0..9 also refuses the copy, so all three arrays are only ever written within
    // their bounds.
    if (DocumentCount < 0 || DocumentCount >= MaxComparedTraces)
        return false;
    const size_t i = size_t(DocumentCount);
    Headers[i] = copy.header;
    Params[i] = copy.params;
    // The copy holds the document's N samples; the document keeps its own.
    const qsizetype n = std::clamp<qsizetype>(copy.params.Count, 0, copy.samples.size());
    Samples[i] = copy.samples.left(n);
    // detach gives the copy its own storage instead of sharing the document's implicitly shared
    // buffer.
    Samples[i].detach();
    Params[i].Count = std::int32_t(n);
    Colours[i] = copy.colour;
    ++DocumentCount;
    return true;
}

// The returned pointers point into this object's arrays, so they stay good only while this
// RFGComparisonData lives in place.
RFGTrace RFGComparisonData::trace(int index)
{
    if (index < 0 || index >= std::min(DocumentCount, MaxComparedTraces))
        return {};
    return {&Headers[size_t(index)], &Params[size_t(index)], &Samples[size_t(index)]};
}

RFGTrace RFGComparisonData::differenceTrace()
{
    // The difference trace has no header. Its block is the extra eleventh entry of Params.
    return {nullptr, &Params[size_t(DifferenceBlock)], &Difference};
}

void RFGComparisonData::fillSlots(RFGTraces &traces)
{
    // Slots and Order entries from n onward keep whatever they held before.
    const int n = std::clamp(DocumentCount, 0, MaxComparedTraces);
    for (int i = 0; i < n; ++i) {
        traces.Traces[size_t(i)] = trace(i);
        traces.Order[size_t(i)] = i;
    }
    traces.TraceCount = n;
}

int comparedIndexFor(int documentCount, int chosen) { return documentCount > 1 ? chosen : 0; }

// Example with omitted 2: items 0, 1, 2, 3 map to copies 0, 1, 3, 4. An omitted value of -1 leaves
// every index as it is.
int copyOfItem(int item, int omitted) { return omitted >= 0 && item >= omitted ? item + 1 : item; }

// The inverse of copyOfItem: with omitted 2, copy 3 is item 2.
int itemOfCopy(int copy, int omitted) { return omitted >= 0 && copy >= omitted ? copy - 1 : copy; }

// ---- the difference -------------------------------------------------------------------------

void orderForDifference(RFGTraces &upper, int reference, int compared)
{
    // Pass 0 swaps the reference into position 0 and pass 1 swaps the compared copy into position
    // 1. Example: Order {0,1,2}, reference 2, compared 0: pass 0 gives {2,1,0} and pass 1 gives
    // {2,0,1}. Each pass also searches every position's edge, and repeated searches leave the
    // minimum unchanged.
    const int n = upper.count();
    const std::array<int, 2> chosen = {reference, compared};
    for (int pass = 0; pass < 2; ++pass) {
        for (int p = 0; p < n; ++p) {
            // A single copy is its own compared trace: it stays in front.
            if (upper.Order[size_t(p)] == chosen[size_t(pass)] && pass < n)
                std::swap(upper.Order[size_t(p)], upper.Order[size_t(pass)]);
            searchEdge(upper, p);
        }
    }
}

namespace {
// One chosen trace as the difference reads it.
struct DifferenceSource {
    const RFGTraces &traces;
    int slot;
    double gain;   // factor to the smallest gain of all copies

    // The level of the trace at distance t, or 0 where the trace has no sample.
    double level(double t) const
    {
        // Distance to index: Count 1000, Length 10, t 2.5, XShift 0 and XScale 1 give i1 = i2 =
        // 250, which reads sample 250 + edgeShift. The level is then YScale × gain × (value −
        // Baseline) + YShift, so value 180 with Baseline 50 and unit factors gives 130. A zero
        // Length makes the quotient infinite or NaN, which guardedTrunc clamps or zeroes.
        const TRGParams &p = traces.params(slot);
        const TraceSlot &s = traces.Slots[size_t(slot)];
        const double i1 = double(guardedTrunc(p.Count * t / p.Length + s.XShift, -IndexLimit, IndexLimit));
        const std::int64_t i2 = guardedTrunc(i1 * s.XScale, -IndexLimit, IndexLimit);
        if (i2 < 0)
            return 0.0;
        const int value = traces.displaySample(slot, i2);
        if (value < 0)
            return 0.0;
        return double(guardedTrunc(s.YScale * gain * (value - p.Baseline) + s.YShift, -IndexLimit, IndexLimit));
    }
};
} // namespace

QByteArray differenceSamples(const RFGTraces &upper, int reference, int compared, double length)
{
    if (!upper.hasParams(reference) || !upper.hasParams(compared))
        return QByteArray();
    // Missing samples of the shorter trace read 0 through level(), so M can take the larger count.
    const int m = std::clamp(std::max(upper.params(reference).Count, upper.params(compared).Count), 0,
                             MaxDifferenceLength);
    const double gmin = upper.minGain();
    // Example: smallest gain 20 dB and reference gain 26 dB give 10^-0.3 ≈ 0.501, which halves the
    // reference's levels.
    const DifferenceSource r{upper, reference, gainRatio(gmin - upper.params(reference).GainDb)};
    const DifferenceSource c{upper, compared, gainRatio(gmin - upper.params(compared).GainDb)};
    // Prefilled with the zero line. An M of 0 gives an empty array.
    QByteArray out(m, char(ZeroSignal));
    for (int s = 0; s < m; ++s) {
        // The M samples are spread evenly over length: with M 1000 and length 10, sample 250 reads
        // distance 2.5.
        const double t = s * length / m;
        // Example: a reference level of 130 and a compared level of 100 give 157. The next line
        // holds the result to 0..255 before it is stored as a byte.
        const double value = r.level(t) + ZeroSignal - c.level(t);
        out[s] = char(std::uint8_t(guardedTrunc(value, 0.0, 255.0)));
    }
    return out;
}

void ComputeDifference(RFGComparisonData &data, RFGTraces &upper)
{
    // maxLength is -1 when no slot has a block. In that case the chosen slots have none either,
    // and the difference comes out empty.
    const double length = upper.maxLength();
    const int r = data.Reference;
    const int c = comparedIndexFor(data.DocumentCount, data.Compared);
    // This has to run first, because level() reads edgeShift, which comes from the TraceEdge and
    // FirstEdge values that searchEdge sets here.
    orderForDifference(upper, r, c);
    TRGParams &block = data.Params[size_t(RFGComparisonData::DifferenceBlock)];
    block.Kuk = 1.0;
    block.Length = length;
    block.Baseline = double(ZeroSignal);
    data.Difference = differenceSamples(upper, r, c, length);
    block.Count = std::int32_t(data.Difference.size());
    // Without a reference block, Peak, GainDb and Units keep whatever the difference block held
    // before.
    if (upper.hasParams(r)) {
        const TRGParams &reference = upper.params(r);
        block.Peak = reference.Peak;
        block.GainDb = reference.GainDb;
        // The difference is read in the unit of the traces it came from.
        block.Units = reference.Units;
    }
}

// ---- the compared trace's arrows ------------------------------------------------------------

double verticalShiftFor(int position) { return (position - ArrowMax / 2) * 2.0; }

// Opposite in sign to the vertical shift: position 12 gives -4 here and +4 there, and position 10
// gives 0 in both.
double horizontalShiftFor(int position) { return (ArrowMax / 2 - position) * 2.0; }

double verticalScaleFor(int position)
{
    const int n = position - ArrowMax / 2;
    if (n == 0)
        return 1.0;
    const double factor = 1.0 + 0.1 * std::abs(n);
    return n > 0 ? factor : 1.0 / factor;
}

// Steps of 0.02, inverted compared with the vertical scale: position 15 gives 1/1.1 ≈ 0.909 and
// position 5 gives 1.1. XScale multiplies the index that is read.
double horizontalScaleFor(int position)
{
    const int n = position - ArrowMax / 2;
    if (n == 0)
        return 1.0;
    const double factor = 1.0 + 0.02 * std::abs(n);
    return n > 0 ? 1.0 / factor : factor;
}
