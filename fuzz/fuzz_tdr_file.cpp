// A "*.tdr" file from outside: the reader either takes it whole (header, count, every sample)
// or refuses it with a status; what it took must match the file's bytes. A file it took is then
// decoded and laid out the way an opened document does it, so that headers with absurd values
// reach the decoder, the markers and the distance grid.
#include "FuzzInput.h"

#include "documents/RGHeader.h"
#include "documents/RGParams.h"
#include "documents/RGReadout.h"
#include "documents/RGView.h"
#include "documents/TdrFile.h"
#include "platform/LittleEndian.h"

namespace {

void decodeLikeADocument(TdrContents &contents)
{
    RGDocData doc;
    doc.Header = contents.header;
    doc.N = int(contents.samples.size());
    doc.Samples = contents.samples;
    doc.ViewSamples = contents.samples;
    doc.ViewFirst = 0;
    doc.ViewLast = doc.N - 1;
    doc.Loaded = true;
    TRGParams params;
    GetParams(doc, params);
    (void)doc.Header.name();
    (void)doc.Header.cableName();
    const ViewWindow view{doc.ViewFirst, doc.ViewLast};
    const GridLayout grid = layoutGrid(params.Length, doc.PrePulse, doc.N, view, 800, 40);
    // One line per column, and the one at the right edge.
    if (grid.lines.size() > 801)
        fuzz::broken("more grid lines than columns");
    (void)traceFor(reinterpret_cast<const std::uint8_t *>(doc.ViewSamples.constData()), doc.N, view, 800, 500);
    (void)markerDistanceText(params, readoutUnitText(params.Units));
    for (const double marker : doc.MarkerPos)
        (void)hoverReadout(params, doc.PrePulse, true, doc.viewSample(qint64(marker)), marker);
    (void)zoomView(view, doc.N, 3);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const fuzz::MemoryFile file(data, size);
    TdrContents contents = readTdrFile(file.path());
    if (contents.status != TdrReadStatus::Ok) {
        if (!contents.samples.isEmpty())
            fuzz::broken("a refused file left samples behind");
        (void)tdrReadFailureText(contents.status);
        return 0;
    }
    const int count = le::read16(data + TdrCountOffset);
    if (contents.samples.size() != count || std::size_t(TdrSamplesOffset + count) != size)
        fuzz::broken("the samples taken differ from the count");
    if (contents.header.NameLen > TRGHeader::NameCapacity)
        fuzz::broken("a name longer than the header holds was taken");
    if (contents.header.toBytes() != QByteArrayView(data, TRGHeader::Size))
        fuzz::broken("the header does not go back to the bytes it came from");
    decodeLikeADocument(contents);
    return 0;
}
