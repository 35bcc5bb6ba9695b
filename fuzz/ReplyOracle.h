#pragma once
// What every received reply must keep to, whatever the device sent: data only with a clean
// status, never more than the caller's maximum, and not a byte written past it.
#include "FuzzInput.h"

#include "device/LinkRQ624.h"

#include <cstdint>
#include <vector>

namespace fuzz {

inline constexpr std::uint8_t Guard = 0xEE;

// The caller's maximum from the input's first two bytes (a little above the longest reply).
inline std::uint32_t takeMaximum(const std::uint8_t *&data, std::size_t &size)
{
    if (size < 2)
        return 1;
    const std::uint32_t maximum = (std::uint32_t(data[0]) | std::uint32_t(data[1]) << 8) % 10050;
    data += 2;
    size -= 2;
    return maximum;
}

inline void checkReply(const std::vector<std::uint8_t> &buffer, int count, std::uint32_t maximum)
{
    if (count >= 0 && LinkStatus != 0)
        broken("data delivered with a failure status");
    if (count < 0 && LinkStatus == 0)
        broken("no data and no failure status");
    if (count > int(maximum))
        broken("more data than the caller takes");
    for (std::size_t i = std::size_t(std::max(count, 0)); i < buffer.size(); ++i) {
        if (buffer[i] != Guard)
            broken("a byte written beyond the data");
    }
    (void)LinkStatusText();
}

} // namespace fuzz
