#pragma once
// The serial link's account of the requests the device has not answered yet. The device takes
// its requests in order and answers each with one reply that names the command it answers (the
// reply's byte 4). A request whose reply did not come within its time-out is either lost (the
// device never saw it) or still to be answered: a device that was busy answers its backlog
// later, and those replies come before the reply to the request that waits then. Matching each
// reply's command against the unanswered requests, oldest first, tells a late reply to an
// earlier request from this request's own, so that a late reply is never taken for a later
// command's.
#include <cstddef>
#include <cstdint>
#include <deque>

class LinkUnansweredRequests
{
public:
    // Requests that never get a reply are forgotten beyond this many.
    static constexpr std::size_t Capacity = 16;

    enum class Reply {
        Ours,                 // the reply to the request that waits
        Earlier,              // a late reply to an earlier request with another command
        EarlierSameCommand,   // a late reply to an earlier request with the waiting one's command;
                              // or the waiting one's own, when the earlier one was lost
        Stray,                // the reply to no request on record
    };

    // A request with this command went out and waits for its reply.
    void sent(std::uint8_t command);
    // A whole reply for `command` came: notes the request it answers (the first unanswered one
    // with that command; the ones before it were lost) and says whose reply it is.
    Reply answered(std::uint8_t command);
    // The request that waited gets no more time: it stays unanswered.
    void endWait() { waiting_ = false; }
    // Whatever was unanswered has been answered or is lost (the line has been read until quiet).
    void clear();
    bool waiting() const { return waiting_; }
    std::size_t size() const { return commands_.size(); }

private:
    std::deque<std::uint8_t> commands_;   // oldest first; while waiting_, the last one waits
    bool waiting_ = false;
};
