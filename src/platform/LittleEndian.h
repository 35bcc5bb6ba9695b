#pragma once
// Little-endian 16- and 32-bit fields in byte buffers: the device's packets, the reflectogram
// header and the "*.tdr" file all store their numbers low byte first, whatever the machine.
#include <cstdint>

// Byte is any one-byte element: char, unsigned char, std::uint8_t.
namespace le {

template <typename Byte>
constexpr std::uint16_t read16(const Byte *bytes)
{
    static_assert(sizeof(Byte) == 1);
    return std::uint16_t(std::uint8_t(bytes[0]) | (std::uint16_t(std::uint8_t(bytes[1])) << 8));
}

template <typename Byte>
constexpr std::uint32_t read32(const Byte *bytes)
{
    return std::uint32_t(read16(bytes)) | (std::uint32_t(read16(bytes + 2)) << 16);
}

template <typename Byte>
constexpr void write16(Byte *bytes, std::uint16_t value)
{
    static_assert(sizeof(Byte) == 1);
    bytes[0] = Byte(value & 0xFF);
    bytes[1] = Byte(value >> 8);
}

template <typename Byte>
constexpr void write32(Byte *bytes, std::uint32_t value)
{
    write16(bytes, std::uint16_t(value & 0xFFFF));
    write16(bytes + 2, std::uint16_t(value >> 16));
}

// Appends to a byte container (QByteArray, std::vector<std::uint8_t>).
template <typename Container>
void append16(Container &bytes, std::uint16_t value)
{
    using Byte = typename Container::value_type;
    static_assert(sizeof(Byte) == 1);
    bytes.push_back(Byte(value & 0xFF));
    bytes.push_back(Byte(value >> 8));
}

template <typename Container>
void append32(Container &bytes, std::uint32_t value)
{
    append16(bytes, std::uint16_t(value & 0xFFFF));
    append16(bytes, std::uint16_t(value >> 16));
}

} // namespace le
