// Device replies on the serial port: the bytes the line delivers, in the pieces the port hands
// over (a read takes what the line holds, as many as asked for or fewer when it fell silent).
// Input: the caller's maximum (2 bytes), then the line's bytes.
#include "ReplyOracle.h"

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::uint32_t maximum = fuzz::takeMaximum(data, size);
    std::size_t at = 0;
    const LinkSerialRead line = [&](QByteArray &out, int n) {
        const std::size_t taken = std::min(std::size_t(std::max(n, 0)), size - at);
        out = QByteArray(reinterpret_cast<const char *>(data + at), qsizetype(taken));
        at += taken;
        return true;
    };
    std::vector<std::uint8_t> buffer(maximum + 16, fuzz::Guard);
    int count = -2;
    LinkReceiveSerialReply(line, buffer.data(), count, maximum);
    fuzz::checkReply(buffer, count, maximum);
    return 0;
}
