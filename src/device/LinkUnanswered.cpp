#include "device/LinkUnanswered.h"

#include <algorithm>

void LinkUnansweredRequests::sent(std::uint8_t command)
{
    commands_.push_back(command);
    if (commands_.size() > Capacity)
        commands_.pop_front();
    waiting_ = true;
}

LinkUnansweredRequests::Reply LinkUnansweredRequests::answered(std::uint8_t command)
{
    const auto match = std::find(commands_.begin(), commands_.end(), command);
    if (match == commands_.end())
        return Reply::Stray;
    const bool ours = waiting_ && match + 1 == commands_.end();
    commands_.erase(commands_.begin(), match + 1);
    if (ours) {
        waiting_ = false;
        return Reply::Ours;
    }
    return waiting_ && commands_.back() == command ? Reply::EarlierSameCommand : Reply::Earlier;
}

void LinkUnansweredRequests::clear()
{
    commands_.clear();
    waiting_ = false;
}
