#include "device/LinkUnanswered.h"

#include <algorithm>

void LinkUnansweredRequests::sent(std::uint8_t command)
{
    commands_.push_back(command);
    if (commands_.size() > Capacity)
        commands_.pop_front();
    waiting_ = true;
    couldBeOurs_ = false;
}

LinkUnansweredRequests::Reply LinkUnansweredRequests::answered(std::uint8_t command)
{
    if (waiting_ && commands_.size() == 1) {
        // Nothing earlier is owed: the reply is this request's, whatever it names.
        if (command != commands_.back())
            namesCommands_ = false;
        clear();
        return Reply::Ours;
    }
    if (commands_.empty())
        return Reply::Unknown;   // nothing is owed: the account has lost track
    // The earliest request the reply can answer; those before it were lost.
    const auto candidate = namesCommands_ ? std::find(commands_.begin(), commands_.end(), command) : commands_.begin();
    if (candidate == commands_.end()) {
        // Named after no request owed: the device does not name what it answers, or the
        // account has lost track. Either way no reply can be told apart any more.
        namesCommands_ = false;
        return Reply::Unknown;
    }
    if (waiting_ && candidate + 1 == commands_.end()) {
        clear();
        return Reply::Ours;
    }
    const bool waitingCould = waiting_ && (!namesCommands_ || commands_.back() == command);
    commands_.erase(commands_.begin(), candidate + 1);
    couldBeOurs_ = couldBeOurs_ || waitingCould;
    return Reply::Earlier;
}

bool LinkUnansweredRequests::owes(std::uint8_t command) const
{
    return std::find(commands_.begin(), commands_.end(), command) != commands_.end();
}

void LinkUnansweredRequests::endWait()
{
    waiting_ = false;
    couldBeOurs_ = false;
}

void LinkUnansweredRequests::clear()
{
    commands_.clear();
    waiting_ = false;
    couldBeOurs_ = false;
}

void LinkUnansweredRequests::restart()
{
    clear();
    namesCommands_ = true;
}
