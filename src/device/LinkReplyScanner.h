#pragma once
// Finds the device's whole replies in the bytes that come from the line, in order: a start
// byte, the address 0x4C, LEN, the command byte, LEN - 2 data bytes and the XOR of bytes 1 to
// LEN + 2. Bytes that begin no whole reply are passed over one at a time, so that a reply that
// follows garbage or the rest of a cut reply is still found.
#include <QByteArray>

#include <cstdint>
#include <optional>

class LinkReplyScanner
{
public:
    // Replies longer than this are taken for garbage: a whole live frame of 32 KiB and the
    // byte more that a memory read accepts.
    static constexpr std::uint32_t LongestData = 32768 + 1;

    void append(const QByteArray &bytes);
    // The data length of the next whole reply, taken off the bytes held; none while the bytes
    // held begin no whole reply yet (the rest of one may still come).
    std::optional<std::uint32_t> next();
    // The line fell quiet while the bytes held begin a reply that never came whole: its first
    // byte is passed over, so that the search goes on after it.
    void passOverFirstByte();
    bool holdsBytes() const { return from_ < bytes_.size(); }
    // Bytes were passed over since the last clear: something came that was no whole reply.
    bool passedOverBytes() const { return passedOver_; }
    void clear();

private:
    QByteArray bytes_;
    qsizetype from_ = 0;   // bytes before this one are done with
    bool passedOver_ = false;
};
