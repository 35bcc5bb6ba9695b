// A "*.fir" filter file from outside: what the reader takes stays within the filter record's
// limits, and the filter it makes smooths a trace the same way on the fast and the direct path.
#include "FuzzInput.h"

#include "shell/FirFilterSet.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::optional<TFirFilter> filter =
        ParseFirFilter(QByteArrayView(reinterpret_cast<const char *>(data), qsizetype(size)));
    if (!filter)
        return 0;
    if (filter->TapCount < 1 || filter->TapCount > FirMaxTaps || filter->FilterName.size() > FirMaxNameLength)
        fuzz::broken("a filter outside the record's limits");
    std::vector<quint8> trace(300);
    for (std::size_t i = 0; i < trace.size(); ++i)
        trace[i] = quint8((i * 37 + (i / 50) * 90) & 0xFF);
    if (ApplyFirFilter(*filter, trace, 127.0) != ApplyFirFilterDirect(*filter, trace, 127.0))
        fuzz::broken("the fast and the direct filtering differ");
    return 0;
}
