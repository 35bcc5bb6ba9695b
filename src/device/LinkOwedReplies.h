#pragma once
// The link's account of the replies the device still owes. The device takes its requests in
// order and answers each with at most one reply, in the same order. A request whose reply did
// not come within its time-out is either lost (the device never saw it) or still to be
// answered: a busy or slow device answers its backlog later, after any quiet on the line. So a
// quiet line proves nothing, and a request stays owed until the device has answered it, or has
// answered a later request in a way that only the later request's reply can look.
//
// Byte 4 of a reply should name the command it answers, but devices leave it 0 or put anything
// there, so it is not relied on: replies are told apart by their length. A request goes out
// only while nothing is owed, and then any reply that comes is its own. While something is
// owed, a separating request goes first: a memory read of a length that no owed reply can
// have. Its reply settles everything before it; until it has come the request is not sent.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>

class LinkOwedReplies
{
public:
    // Separating requests ask for no more than this: a memory read the device answers at
    // once, and a reply that fits the USB receive buffer.
    static constexpr std::uint32_t LongestSeparator = 4096;
    // A device holds a few requests at most. Beyond this many separating requests that went
    // unanswered in a row, the oldest is taken as lost (its length may serve again, but only
    // after twice this many others), so that a device that stays silent costs a bounded account.
    static constexpr std::size_t SeparatorCapacity = 16;
    static constexpr std::uint32_t SeparatorLengths = 2 * SeparatorCapacity;

    enum class Whose {
        Last,      // the reply to the request sent last: everything owed is settled
        Earlier,   // the reply to an earlier request (perhaps), passed over
        Nobody,    // no owed request can have sent it
    };

    bool empty() const { return owed_.empty(); }
    std::size_t size() const { return owed_.size(); }

    // A request went out whose reply carries at most `longest` data bytes.
    void sent(std::uint32_t longest);
    // A separating request went out asking for `length` bytes: its reply carries exactly that many.
    void sentSeparator(std::uint32_t length);
    // The length of the next separating request, one that no owed reply can have; none when an
    // owed reply may be as long as any separating request the link would send.
    std::optional<std::uint32_t> separatorLength() const;

    // A whole reply with this many data bytes came. While one request alone is owed it is that
    // request's reply, whatever its length; otherwise it is the reply of the earliest owed
    // request that can have that length, and every request before that one was lost.
    Whose wholeReply(std::uint32_t dataLength);
    // Bytes came that make no whole reply (cut short, garbled, longer than taken): while one
    // request alone is owed, that is its reply; otherwise they settle nothing.
    void damagedReply();
    // Nothing is owed: a line opened afresh, or a device selected afresh.
    void clear();

private:
    struct Owed {
        std::uint32_t shortest = 0;   // the reply's data length lies in [shortest, longest]
        std::uint32_t longest = 0;
        bool separator = false;
    };
    bool canBe(const Owed &owed, std::uint32_t dataLength) const
    {
        return dataLength >= owed.shortest && dataLength <= owed.longest;
    }

    std::deque<Owed> owed_;   // oldest first
    std::uint32_t lastSeparator_ = 0;   // the length the last separating request asked for
};
