/*
 * Derives a document's shown parameters from its header and samples: velocity factor, range
 * length, pulse, offset, gain, pre-pulse length, marker distances, peak and title. GetParams also
 * writes back into the document: N for a live trace, PrePulse and the marker positions while they
 * are 0, PeakValue and the header's Peak byte. Values already set there are kept on later calls.
 */
#include "documents/RGParams.h"

#include "device/LinkRQ624Commands.h"
#include "localisation/Localize.h"
#include "localisation/Progcontrol.h"

#include <algorithm>
#include <cmath>

std::uint8_t RGDocData::viewSample(qint64 index) const
{
    // Reads stay within both N and the samples held; an out-of-range index gives the nearest end
    // sample, and an empty trace gives 0.
    const qint64 available = std::min<qint64>(N, ViewSamples.size());
    if (available <= 0)
        return 0;
    return std::uint8_t(ViewSamples[qsizetype(std::clamp<qint64>(index, 0, available - 1))]);
}

QString lengthUnitText(int units)
{
    return LinkUnitTextOf(units);
}

QString thousandsUnitText(int units)
{
    return units == 1 ? GetMsg(QStringLiteral("кфт"), 86) : GetMsg(QStringLiteral("км"), 5);
}

QString readoutUnitText(int units)
{
    if (units == 0)
        return GetMsg(QStringLiteral("м"), 5);
    if (units == 1)
        return GetMsg(QStringLiteral("фт"), 85);
    // Any unit other than metres and feet has no readout text.
    return QString();
}

QString titleFromFileName(const QString &fileName)
{
    // The last backslash, colon or slash ends the folder part; with none of them, -1 keeps the
    // whole name. The title is cut at its first dot, so "C:\d\a.b.tdr" gives "a".
    const qsizetype slash = std::max({fileName.lastIndexOf(u'\\'), fileName.lastIndexOf(u':'),
                                      fileName.lastIndexOf(u'/')});
    QString title = fileName.mid(slash + 1).left(255);
    const qsizetype dot = title.indexOf(u'.');
    if (dot >= 0)
        title.truncate(dot);
    return title;
}

// Example: range exponent 3 in metres gives 12.5 x 8 = 100 m.
double rangeLength(int rangeExp, int units)
{
    // Units other than feet are computed as metres: the program knows no third unit.
    return (units == 1 ? 37.5 : 12.5) * std::ldexp(1.0, rangeExp);
}

std::int32_t liveSampleCount(const TRGHeader &h, int units)
{
    // The device measures 8 ranges and factors up to 3.0: a header outside them must not size
    // a trace beyond what the device sends.
    const int rangeExp = std::min<int>(h.RangeExp, LiveMaxRangeExp);
    const int kukCode = std::min<int>(h.KukCode, LiveMaxKukCode);
    const double base = units == 1 ? 11.42625 : 12.5;
    // Example: exponent 3, metres, KukCode 500: 8 x 12.5 x 1500 / 150 = 1000 samples, plus 10
    // gives 1010.
    return truncToInt32(std::ldexp(1.0, rangeExp) * base * (1000.0 + kukCode) / 150.0) + 10;
}

namespace {

double stepOffBaseline(const RGDocData &doc, qsizetype i)
{
    return double(std::uint8_t(doc.Samples[i + 1])) - double(std::uint8_t(doc.Samples[i]));
}
} // namespace

void GetParams(RGDocData &doc, TRGParams &p, const LinkFacts &link)
{
    TRGHeader &h = doc.Header;
    const bool newForm = h.isNewForm();
    const int n = h.RangeExp;

    // Example: KukCode 500 gives 1.5.
    p.Kuk = h.KukCode * 0.001 + 1.0;
    p.ShownKuk = KukToDisplay(p.Kuk);
    // A shift of 8 or more would not fit the byte, so it gives 0.
    p.RangeMul = n < 8 ? std::uint8_t(1u << n) : 0;
    // A live trace takes its units from the link; a file takes them from its header.
    p.Units = doc.Live ? std::uint8_t(link.lengthUnits) : h.Units;
    p.Length = rangeLength(n, p.Units);
    if (doc.Live)
        doc.N = liveSampleCount(h, p.Units);

    if (newForm)
        p.PulseNs = h.Pulse < PulseTable.size() ? PulseTable[h.Pulse] : 0.0;
    else
        p.PulseNs = h.Pulse * 125 * 0.03125;
    // New form: 1024 gives 50%. Old form: (OldOffset − 128) x 100 / 128 − 100, so 128 gives −100%
    // and 255 gives about −0.8%.
    p.OffsetPct = newForm ? h.Offset * 100.0 / 2048.0 : (h.OldOffset - 128) * 100 * 0.0078125 - 100.0;
    p.GainDb = std::uint8_t(h.GainCode * (newForm ? 3 : 6));
    // In the old form the baseline follows the offset: −100% puts it at 0.
    p.Baseline = newForm ? 127.0 : 1.27 * p.OffsetPct + 127.0;
    p.Name = h.name();

    const qint64 count = std::min<qint64>(doc.N, doc.Samples.size());
    // Searched only while 0, so a found pre-pulse is kept; with no edge it stays 0 and is sought
    // again on the next call.
    if (doc.PrePulse == 0.0) {
        // The probe pulse's rising edge: the first step of more than 5 after sample 0.
        for (qint64 i = 1; i + 1 < count; ++i) {
            if (stepOffBaseline(doc, qsizetype(i)) > 5.0) {
                // Example: edge at sample 10 with N = 1010 and a 100 m range gives 10 x 100 / 999
                // ≈ 1.0 m. It is added to Length after the search, so the search uses the bare
                // range length.
                doc.PrePulse = double(i) * p.Length / double(doc.N - 1 - i);
                break;
            }
        }
    }
    p.Length += doc.PrePulse;

    const std::array<std::uint16_t, 2> stored = {h.Marker1, h.Marker2};
    // Only a marker still at position 0 is read from the header, so a marker placed at sample 0 is
    // read again on each call.
    for (size_t k = 0; k < 2; ++k)
        if (doc.MarkerPos[k] == 0.0)
            doc.MarkerPos[k] = markerFromStored(stored[k], doc.N, h.ScaleExp);
    const double span = double(doc.N - 1);
    // A one-sample trace has a span of 0 and gets distance 0 instead of a division by zero.
    p.Marker1Dist = span != 0.0 ? p.Length * doc.MarkerPos[0] / span : 0.0;
    p.Marker2Dist = span != 0.0 ? p.Length * doc.MarkerPos[1] / span : 0.0;

    p.Averages = h.Averages;

    int highest = 0;
    const qint64 peakCount = std::min<qint64>(count, 1000);
    for (qint64 i = 0; i < peakCount; ++i)
        highest = std::max<int>(highest, std::uint8_t(doc.Samples[qsizetype(i)]));
    // Without samples, PeakValue and the header's Peak keep their earlier values; the header keeps
    // only the low byte of the peak.
    if (peakCount > 0) {
        doc.PeakValue = truncToInt32(highest - p.Baseline);
        h.Peak = std::uint8_t(std::uint32_t(doc.PeakValue) & 0xFF);
    }
    p.Peak = doc.PeakValue;

    if (doc.Live) {
        p.Title = QStringLiteral("%1 -> %2").arg(GetMsg(QStringLiteral("DO-624"), 35), link.portName);
        p.Path = p.Title;
    } else {
        p.Title = titleFromFileName(doc.FileName);
        p.Path = doc.FileName;
    }
    p.Count = doc.N;
}
