/*
 * Keeps bounded sets of a call's channel names: LiveChannels is a sorted set that stops taking new
 * names at 16, and EndedChannels is a queue that drops its oldest name at 16.
 */
#include "vxtsp/CallChannels.h"

#include <algorithm>

namespace vxtsp {

LiveChannels::LiveChannels(std::initializer_list<std::u16string_view> channels) {
    for (std::u16string_view channel : channels) Add(channel);
}

bool LiveChannels::Add(std::u16string_view channel) {
    // A name already kept returns true even when the set is full.
    if (channels_.contains(channel)) return true;
    if (channels_.size() >= kMaxChannels) return false;
    channels_.emplace(channel);
    return true;
}

void LiveChannels::Remove(std::u16string_view channel) {
    if (auto found = channels_.find(channel); found != channels_.end()) channels_.erase(found);
}

void EndedChannels::Add(std::u16string_view channel) {
    if (Contains(channel)) return;
    // The 17th distinct name drops the first one; a repeated name keeps its old place in the
    // queue.
    if (channels_.size() >= kMaxChannels) channels_.pop_front();
    channels_.emplace_back(channel);
}

bool EndedChannels::Contains(std::u16string_view channel) const {
    return std::find(channels_.begin(), channels_.end(), channel) != channels_.end();
}

}  // namespace vxtsp
