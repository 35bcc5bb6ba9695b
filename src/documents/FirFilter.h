#pragma once
// FIR smoothing of a reflectogram: the filter record that the main window's filter set hands a
// document, and the filtering of the document's raw samples into the samples it displays.
#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <array>
#include <span>
#include <vector>

inline constexpr int FirMaxTaps = 513;
inline constexpr int FirMaxNameLength = 19;

// One filter. A document keeps its own copy of the filter it was given.
struct TFirFilter {
    qint32 TapCount = 0;                   // taps in use, 1 .. FirMaxTaps
    std::array<float, FirMaxTaps> Coef{};  // entries from TapCount on are not used
    QString FilterName;                    // at most FirMaxNameLength characters

    // The coefficients in use; a tap count outside 0 .. FirMaxTaps is held within it.
    std::span<const float> taps() const;

    bool operator==(const TFirFilter &other) const;
};

// A box filter: every coefficient 1.0 (the built-in filters are of this kind).
TFirFilter BoxFirFilter(const QString &name, int tapCount);

// The samples a document displays for its raw samples under a filter. With b = baseline, T taps
// c[k] and d(j) = trunc(s[j] - b) (d(j) = trunc(trunc(b) - b) before the first sample):
//   y[i] = sum over k of c[k] * d(i - k), summed in single precision in the order k = 0 .. T-1;
//   P = the largest trunc(|s[i] - b|), Y = the largest |y[i]|;
//   view[i] = |trunc(P * y[i] / Y + b)| held within 0 .. 255.
// So the smoothed trace is scaled back to the raw trace's largest deviation from the baseline.
// When every y[i] is 0 (or the sums overflow) the trace shows the baseline. The result has as
// many samples as the input; the input is never changed.
// Box filters are summed as a running sum of whole numbers, which gives the same values as the
// term-by-term sum (every partial sum is a whole number that single precision holds exactly);
// other filters sum several outputs side by side, each in the same order as the definition.
std::vector<quint8> ApplyFirFilter(const TFirFilter &filter, std::span<const quint8> samples,
                                   double baseline);
QByteArray ApplyFirFilter(const TFirFilter &filter, const QByteArray &samples, double baseline);

// The same result computed straight from the definition, one output and one term at a time:
// the yardstick that the tests and the benchmark hold the fast paths against.
std::vector<quint8> ApplyFirFilterDirect(const TFirFilter &filter,
                                         std::span<const quint8> samples, double baseline);
