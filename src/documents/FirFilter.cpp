#include "documents/FirFilter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

std::span<const float> TFirFilter::taps() const
{
    return std::span<const float>(Coef).first(size_t(std::clamp(TapCount, 0, FirMaxTaps)));
}

bool TFirFilter::operator==(const TFirFilter &other) const
{
    const std::span<const float> mine = taps();
    const std::span<const float> theirs = other.taps();
    return TapCount == other.TapCount && FilterName == other.FilterName
           && std::equal(mine.begin(), mine.end(), theirs.begin(), theirs.end());
}

TFirFilter BoxFirFilter(const QString &name, int tapCount)
{
    TFirFilter filter;
    filter.TapCount = std::clamp(tapCount, 0, FirMaxTaps);
    std::fill_n(filter.Coef.begin(), filter.TapCount, 1.0f);
    filter.FilterName = name.left(FirMaxNameLength);
    return filter;
}

namespace {
// d(j) = trunc(s[j] - b) for every sample value, and the value that stands for the samples
// before the first one. Whole numbers, held as the single-precision factors of the sum.
struct Deviations {
    std::array<float, 256> ofSample{};
    float beforeStart = 0.0f;

    explicit Deviations(double baseline)
    {
        for (int value = 0; value < 256; ++value)
            ofSample[size_t(value)] = float(std::trunc(double(value) - baseline));
        beforeStart = float(std::trunc(std::trunc(baseline) - baseline));
    }

    float at(std::span<const quint8> samples, qsizetype index) const
    {
        return index >= 0 ? ofSample[samples[size_t(index)]] : beforeStart;
    }
};

// A box filter's outputs are sums of whole numbers; single precision holds every partial sum
// exactly while no sum can exceed 2^24 in magnitude, and then a running sum of integers gives
// the very values the term-by-term sum gives. With any baseline a header gives (-127 .. 127)
// a deviation stays within 382, far inside that bound for 513 taps.
bool sumsExactlyAsIntegers(std::span<const float> taps, const Deviations &d)
{
    if (!std::all_of(taps.begin(), taps.end(), [](float c) { return c == 1.0f; }))
        return false;
    // Written so that a baseline that is not a number never passes.
    const double largestExact = double(1 << 24) / double(std::max<size_t>(taps.size(), 1));
    auto exact = [&](float deviation) { return std::fabs(double(deviation)) <= largestExact; };
    return exact(d.beforeStart) && std::all_of(d.ofSample.begin(), d.ofSample.end(), exact);
}

void sumBoxOutputs(size_t tapCount, std::span<const quint8> samples, const Deviations &d,
                   std::span<float> outputs)
{
    std::array<std::int64_t, 256> whole{};
    for (size_t value = 0; value < whole.size(); ++value)
        whole[value] = std::int64_t(d.ofSample[value]);
    const std::int64_t beforeStart = std::int64_t(d.beforeStart);
    // The window of outputs[i] holds d(i - T + 1) .. d(i); before the first output it holds T
    // copies of the value before the start.
    std::int64_t sum = std::int64_t(tapCount) * beforeStart;
    const size_t count = samples.size();
    const size_t filling = std::min(tapCount, count);
    for (size_t i = 0; i < filling; ++i) {
        sum += whole[samples[i]] - beforeStart;
        outputs[i] = float(sum);
    }
    for (size_t i = filling; i < count; ++i) {
        sum += whole[samples[i]] - whole[samples[i - tapCount]];
        outputs[i] = float(sum);
    }
}

// Block outputs summed side by side: each output still adds its terms one by one in the order
// k = 0 .. T-1, so every value is the one the definition gives; the side-by-side sums only let
// the processor work on several outputs at once instead of waiting for each addition.
constexpr size_t Block = 256;

void sumOutputBlock(std::span<const float> taps, const float *deviations, float *outputs, size_t len)
{
    float acc[Block] = {};
    for (size_t k = 0; k < taps.size(); ++k) {
        const float c = taps[k];
        const float *source = deviations - k;
        for (size_t j = 0; j < Block; ++j)
            acc[j] += c * source[j];
    }
    std::copy_n(acc, len, outputs);
}

void sumOutputs(std::span<const float> taps, std::span<const quint8> samples, const Deviations &d,
                std::span<float> outputs)
{
    const size_t tapCount = taps.size();
    const size_t count = samples.size();
    const size_t blocks = (count + Block - 1) / Block;
    // d(j) for j = -T .. N-1, so that every term reads memory without a test, and room for a
    // whole last block (its extra outputs are not kept).
    std::vector<float> padded(tapCount + blocks * Block, 0.0f);
    std::fill_n(padded.begin(), tapCount, d.beforeStart);
    for (size_t j = 0; j < count; ++j)
        padded[tapCount + j] = d.ofSample[samples[j]];
    const float *deviations = padded.data() + tapCount;
    for (size_t first = 0; first < count; first += Block)
        sumOutputBlock(taps, deviations + first, outputs.data() + first, std::min(Block, count - first));
}

quint8 heldSample(double value)
{
    if (std::isnan(value))
        return 0;
    // |trunc(value)| held within 0 .. 255; the conversion to an integer truncates.
    const double magnitude = std::fabs(value);
    return magnitude >= 255.0 ? quint8(255) : quint8(int(magnitude));
}

// Scales the outputs back to the raw trace's largest deviation from the baseline.
std::vector<quint8> scaledToSamples(std::span<const float> outputs, std::span<const quint8> samples,
                                    double baseline)
{
    // P, the largest trunc(|s - b|): |s - b| is largest at the smallest or the largest sample.
    double largestDeviation = 0.0;
    if (!samples.empty()) {
        const auto [lowest, highest] = std::minmax_element(samples.begin(), samples.end());
        largestDeviation = std::max(std::trunc(std::fabs(double(*lowest) - baseline)),
                                    std::trunc(std::fabs(double(*highest) - baseline)));
    }
    float largestOutput = 0.0f; // Y
    for (const float y : outputs)
        largestOutput = std::max(largestOutput, std::fabs(y)); // NaN outputs are passed over

    std::vector<quint8> view(samples.size(), heldSample(baseline));
    // Every output 0: the scale has no divisor, and the smoothed trace is flat at the baseline.
    if (largestOutput == 0.0f)
        return view;
    for (size_t i = 0; i < outputs.size(); ++i) {
        double scaled = largestDeviation * double(outputs[i]) / double(largestOutput);
        // Overflowing sums (coefficients near the single-precision limit) give no usable
        // value; the trace shows the baseline there.
        if (std::isnan(scaled))
            scaled = 0.0;
        view[i] = heldSample(scaled + baseline);
    }
    return view;
}
} // namespace

std::vector<quint8> ApplyFirFilter(const TFirFilter &filter, std::span<const quint8> samples,
                                   double baseline)
{
    const std::span<const float> taps = filter.taps();
    const Deviations d(baseline);
    std::vector<float> outputs(samples.size());
    if (sumsExactlyAsIntegers(taps, d))
        sumBoxOutputs(taps.size(), samples, d, outputs);
    else
        sumOutputs(taps, samples, d, outputs);
    return scaledToSamples(outputs, samples, baseline);
}

QByteArray ApplyFirFilter(const TFirFilter &filter, const QByteArray &samples, double baseline)
{
    const auto bytes = std::span<const quint8>(reinterpret_cast<const quint8 *>(samples.constData()),
                                               size_t(samples.size()));
    const std::vector<quint8> view = ApplyFirFilter(filter, bytes, baseline);
    return QByteArray(reinterpret_cast<const char *>(view.data()), qsizetype(view.size()));
}

std::vector<quint8> ApplyFirFilterDirect(const TFirFilter &filter,
                                         std::span<const quint8> samples, double baseline)
{
    const std::span<const float> taps = filter.taps();
    const Deviations d(baseline);
    std::vector<float> outputs(samples.size());
    for (qsizetype i = 0; i < qsizetype(samples.size()); ++i) {
        float sum = 0.0f;
        for (qsizetype k = 0; k < qsizetype(taps.size()); ++k)
            sum += taps[size_t(k)] * d.at(samples, i - k);
        outputs[size_t(i)] = sum;
    }
    return scaledToSamples(outputs, samples, baseline);
}
