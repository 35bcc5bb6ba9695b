#include "device/LinkOwedReplies.h"

#include <algorithm>

void LinkOwedReplies::sent(std::uint32_t longest)
{
    owed_.push_back(Owed{0, longest, false});
}

void LinkOwedReplies::sentSeparator(std::uint32_t length)
{
    owed_.push_back(Owed{length, length, true});
    lastSeparator_ = length;
    const auto separators = std::count_if(owed_.begin(), owed_.end(), [](const Owed &owed) { return owed.separator; });
    if (std::size_t(separators) > SeparatorCapacity)
        owed_.erase(std::find_if(owed_.begin(), owed_.end(), [](const Owed &owed) { return owed.separator; }));
}

std::optional<std::uint32_t> LinkOwedReplies::separatorLength() const
{
    // Longer than any owed request's reply may be, and none of the owed separating lengths.
    std::uint32_t base = 1;
    for (const Owed &owed : owed_) {
        if (!owed.separator)
            base = std::max(base, owed.longest + 1);
    }
    if (base + SeparatorLengths - 1 > LongestSeparator)
        return std::nullopt;
    // The lengths go round from the last one used, so that one taken as lost serves again
    // only after all the others.
    const std::uint32_t start = lastSeparator_ >= base && lastSeparator_ < base + SeparatorLengths
                                    ? lastSeparator_ + 1 - base
                                    : 0;
    for (std::uint32_t step = 0; step < SeparatorLengths; ++step) {
        const std::uint32_t length = base + (start + step) % SeparatorLengths;
        const bool taken = std::any_of(owed_.begin(), owed_.end(), [length](const Owed &owed) {
            return owed.separator && owed.shortest == length;
        });
        if (!taken)
            return length;
    }
    return std::nullopt;   // not reached: fewer separators are owed than there are lengths
}

LinkOwedReplies::Whose LinkOwedReplies::wholeReply(std::uint32_t dataLength)
{
    if (owed_.empty())
        return Whose::Nobody;
    if (owed_.size() == 1) {
        clear();
        return Whose::Last;
    }
    const auto first = std::find_if(owed_.begin(), owed_.end(),
                                    [this, dataLength](const Owed &owed) { return canBe(owed, dataLength); });
    if (first == owed_.end())
        return Whose::Nobody;
    if (first + 1 == owed_.end()) {
        clear();
        return Whose::Last;
    }
    // The earliest request that can have sent it: whether it did or a later one did, every
    // request up to that one has been answered or is lost.
    owed_.erase(owed_.begin(), first + 1);
    return Whose::Earlier;
}

void LinkOwedReplies::damagedReply()
{
    if (owed_.size() == 1)
        clear();
}

void LinkOwedReplies::clear()
{
    owed_.clear();
    lastSeparator_ = 0;
}
