/*
 * Turns a notebook entry held by the device into a document's data. readNotebookEntry asks for the
 * entry's header under a raised time-out, refuses entries that deviceEntryLoadable rejects or that
 * exceed DeviceSampleCapacity, and then asks for the samples. It trims them around the pulse edge
 * with trimAtPulseEdge and fills the header and samples through headerFromDevice and
 * deviceSamplesToDocument. The data is filled even when the sample request fails, and the missing
 * samples then read as 0; notebookEntryFailureText words the failure afterwards.
 */
#include "documents/RGDeviceLoad.h"

#include "device/LinkRQ624.h"
#include "documents/RGParams.h"
#include "localisation/Localize.h"
#include "platform/CodePage.h"


#include <algorithm>
#include <cmath>
#include <cstring>

bool deviceEntryLoadable(int count, int edgeIndex)
{
    return count >= 2 && edgeIndex >= 0 && edgeIndex < count;
}

EdgeTrim trimAtPulseEdge(int count, int edgeIndex)
{
    // Worked cases: N = 1000, K = 100 gives m = trunc(900 x 0.1) = 90, kept as is, so first = 10
    // and count = 990. N = 1000, K = 20 gives m = 98 > K, so m becomes 50 and the min cuts it to
    // 20: first = 0, count = 1000.
    int before = int(std::trunc((count - edgeIndex) * 0.1));
    if (edgeIndex < before)
        before = 50;
    before = std::min(before, edgeIndex);
    return EdgeTrim{edgeIndex - before, count - edgeIndex + before};
}

TRGHeader headerFromDevice(const TRGDeviceHeader &device, const TCableInfo &cable, int trimmedCount)
{
    TRGHeader h;
    // The name is copied without a terminator and NameLen records its length; the cable name below
    // is cut one byte short of its capacity.
    const QByteArray name = device.nameBytes().left(TRGHeader::NameCapacity);
    std::memcpy(h.Name.data(), name.constData(), std::size_t(name.size()));
    h.NameLen = std::uint8_t(name.size());
    const QByteArray cableName = toCp1251(cable.name).left(TRGHeader::CableNameCapacity - 1);
    std::memcpy(h.CableName.data(), cableName.constData(), std::size_t(cableName.size()));
    h.Flags = TRGHeader::NewFormFlag;
    h.Marker1 = 0;
    h.Marker2 = 0;
    h.Pulse = device.PulseIndex;
    h.Averages = 1;
    h.OldOffset = 0xFF;
    h.Offset = 0;
    h.GainCode = device.GainCode;
    h.RangeExp = device.RangeExp;
    h.Units = device.Units;
    h.KukCode = KukCodeFromKuk(cable.k);
    h.ScaleExp = FineScaleExp;
    h.Year = device.Year;
    h.Month = device.Month;
    h.Day = device.Day;
    h.Hour = device.Hour;
    h.Minute = device.Minute;
    h.Impedance = std::uint8_t(truncToInt32(cable.R));
    h.Count = std::uint16_t(trimmedCount);
    h.EdgeIndex = device.EdgeIndex;
    return h;
}

QByteArray deviceSamplesToDocument(const QByteArray &raw, EdgeTrim trim)
{
    // Adding 0x80 moves the signed range to the unsigned one: device byte 0x00 becomes 0x80, 0xFF
    // (-1) becomes 0x7F, and 0x90 wraps to 0x10.
    QByteArray samples(trim.count + 1, '\0');
    for (int i = 0; i < trim.count; ++i) {
        const qsizetype from = qsizetype(trim.first) + i;
        const std::uint8_t value = from < raw.size() ? std::uint8_t(raw[from]) : 0;
        samples[i] = char(std::uint8_t(value + 0x80));
    }
    samples[trim.count] = char(0x7F);
    return samples;
}

QString deviceDocumentFileName(int entry)
{
    return QStringLiteral("%1 - %2.tdr").arg(GetMsg(QStringLiteral("Рефлектограмма"), 36)).arg(entry);
}

NotebookEntryRead readNotebookEntry(int entry, RGDocData &data)
{
    // Restores the previous time-out when it goes out of scope, on every return below.
    const LinkRaisedTimeout raised(LinkListTimeoutMs);

    TCableInfo cable;
    TRGDeviceHeader device;
    if (!LinkReadRGHeader(std::uint16_t(entry), cable, device))
        return NotebookEntryRead::Nothing;
    // An entry without a trace to show, or one larger than a document holds, is refused
    // before any sample is asked for.
    if (!deviceEntryLoadable(device.Count, device.EdgeIndex) || device.Count > DeviceSampleCapacity) {
        linkSetState(linkstate::Failed);
        return NotebookEntryRead::Nothing;
    }
    QByteArray raw;
    // The result is only looked at on return: the document is filled whether or not the samples
    // arrived.
    const bool read = LinkReadRGSamples(std::uint16_t(entry), raw, DeviceSampleCapacity);

    const EdgeTrim trim = trimAtPulseEdge(device.Count, device.EdgeIndex);
    data.Header = headerFromDevice(device, cable, trim.count);
    data.Samples = deviceSamplesToDocument(raw, trim);
    // The view covers the whole trimmed trace; ViewSamples is the samples without the end mark.
    data.N = trim.count;
    data.ViewFirst = 1;
    data.ViewLast = data.N;
    data.ViewSamples = data.Samples.left(data.N);
    // Modified makes closing ask about saving, and FromDevice makes that save a Save As.
    data.Modified = true;
    data.Loaded = true;
    data.FromDevice = true;
    return read ? NotebookEntryRead::Whole : NotebookEntryRead::SamplesMissing;
}

QString notebookEntryFailureText(int entry)
{
    // A gap in the notebook or a refused size leaves no reason in the link's status.
    const QString reason = LinkStatus != 0 ? LinkStatusText()
                                           : GetMsg(QStringLiteral("Ошибка чтения перечня рефлектограмм!"), 54);
    // For example "Рефлектограмма - 3: <reason>", with the first word taken from message 36.
    return QStringLiteral("%1 - %2: %3").arg(GetMsg(QStringLiteral("Рефлектограмма"), 36)).arg(entry).arg(reason);
}
