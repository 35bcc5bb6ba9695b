/*
 * Cuts the line's bytes into whole device replies: append adds bytes, next checks address, length
 * and XOR sum at the read position and either takes a reply or passes over one byte, and
 * passOverFirstByte also serves the caller when the line falls quiet.
 */
#include "device/LinkReplyScanner.h"

#include "platform/LittleEndian.h"

namespace {

constexpr std::uint8_t DeviceAddress = 0x4C;
constexpr int HeadSize = 5;

} // namespace

void LinkReplyScanner::append(const QByteArray &bytes)
{
    // Everything held is done with, so the buffer starts afresh instead of growing.
    if (from_ > 0 && from_ == bytes_.size()) {
        bytes_.clear();
        from_ = 0;
    }
    bytes_ += bytes;
}

std::optional<std::uint32_t> LinkReplyScanner::next()
{
    for (;;) {
        const qsizetype held = bytes_.size() - from_;
        const auto *at = reinterpret_cast<const std::uint8_t *>(bytes_.constData() + from_);
        if (held < 2)
            return std::nullopt;
        if (at[1] != DeviceAddress) {
            passOverFirstByte();
            continue;
        }
        if (held < HeadSize)
            return std::nullopt;
        const std::uint32_t len = le::read16(at + 2);
        // A frame is LEN + 4 bytes: LEN 10 puts the XOR at offset 13 and gives 8 data bytes.
        if (len < 2 || len > LongestData + 2) {
            passOverFirstByte();
            continue;
        }
        if (held < qsizetype(len) + 4)
            return std::nullopt;
        std::uint8_t sum = 0;
        for (std::uint32_t i = 1; i < len + 3; ++i)
            sum ^= at[i];
        if (sum != at[len + 3]) {
            passOverFirstByte();
            continue;
        }
        from_ += qsizetype(len) + 4;
        return len - 2;
    }
}

void LinkReplyScanner::passOverFirstByte()
{
    if (!holdsBytes())
        return;
    ++from_;
    passedOver_ = true;
    // What is done with goes once it outweighs what is held.
    if (from_ > 4096 && from_ * 2 > bytes_.size()) {
        bytes_.remove(0, from_);
        from_ = 0;
    }
}

void LinkReplyScanner::clear()
{
    bytes_.clear();
    from_ = 0;
    passedOver_ = false;
}
