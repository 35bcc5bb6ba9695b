#pragma once
// The serial link's account of the requests the device has not answered yet. The device takes
// its requests in order and answers each with at most one reply. A request whose reply did not
// come within its time-out is either lost (the device never saw it) or still to be answered: a
// device that was busy answers its backlog later, and those replies come before the reply to
// the request that waits then.
//
// While nothing earlier is owed, any whole reply is the waiting request's. Once something is,
// the reply's byte 4, which names the command it answers, tells a late reply from the waiting
// request's own; a reply that could answer an earlier request as well as the waiting one is
// never taken for the waiting one's, since the earlier one may be lost as well as the waiting
// one. A device that does not name the command in its replies (a reply to the only request
// owed that names another command, or one that names no request owed) is taken at its word
// no longer: every reply then could answer any request owed.
#include <cstddef>
#include <cstdint>
#include <deque>

class LinkUnansweredRequests
{
public:
    // Requests that never get a reply are forgotten beyond this many.
    static constexpr std::size_t Capacity = 16;

    enum class Reply {
        Ours,      // the reply to the request that waits
        Earlier,   // the reply to an earlier request (the earliest it can answer is taken as answered)
        Unknown,   // the reply to no request owed: nothing can be told any more
    };

    // A request with this command went out and waits for its reply.
    void sent(std::uint8_t command);
    // True while requests before the waiting one are owed a reply.
    bool earlierOwed() const { return commands_.size() > (waiting_ ? 1 : 0); }
    // True while a request with this command is owed a reply.
    bool owes(std::uint8_t command) const;
    // A whole reply naming `command` came: notes the request it answers and says whose it is.
    // Outside a wait (replies found in the line before a request), Ours is never said.
    Reply answered(std::uint8_t command);
    // True when a reply taken for an earlier request's since the wait began could have been the
    // waiting request's own.
    bool passedOverOneThatCouldBeOurs() const { return couldBeOurs_; }
    // The request that waited gets no more time: it stays unanswered.
    void endWait();
    // Whatever was owed has been answered or is lost (the line has been read until quiet).
    void clear();
    // A line opened afresh: nothing owed, and nothing known of how the device names its replies.
    void restart();
    bool waiting() const { return waiting_; }
    bool namesCommands() const { return namesCommands_; }
    std::size_t size() const { return commands_.size(); }

private:
    std::deque<std::uint8_t> commands_;   // oldest first; while waiting_, the last one waits
    bool waiting_ = false;
    bool couldBeOurs_ = false;
    bool namesCommands_ = true;
};
