// The channels a call keeps: those that rang for it and have not hung up, and those that hung
// up lately.
#pragma once

#include <cstddef>
#include <deque>
#include <initializer_list>
#include <set>
#include <string>
#include <string_view>

namespace vxtsp {

// The channels that have rung for a call and have not hung up since, each once by its name.
// A server may ring one user on many channels (a flood of calls joins the user's one inbound
// call), so the set holds at most kMaxChannels: a channel that rings while it is full is not
// kept, and the call then ends with the channels it keeps.
//
// Thread-compatible: the call guards it.
class LiveChannels {
public:
    static constexpr std::size_t kMaxChannels = 16;

    LiveChannels() = default;
    LiveChannels(std::initializer_list<std::u16string_view> channels);

    // Keeps a channel that rang; false when it is not kept because the set is full.
    bool Add(std::u16string_view channel);
    // Forgets a channel that hung up (nothing when it is not kept).
    void Remove(std::u16string_view channel);
    void Clear() { channels_.clear(); }
    bool Empty() const { return channels_.empty(); }
    std::size_t Size() const { return channels_.size(); }

    friend bool operator==(const LiveChannels&, const LiveChannels&) = default;

private:
    std::set<std::u16string, std::less<>> channels_;
};

// The channels that hung up on a call most lately, each once by its name, at most kMaxChannels
// (the oldest is forgotten first): an event of one of them no longer belongs to the call, so a
// channel that rings again after its own hangup is a new call.
//
// Thread-compatible: the call guards it.
class EndedChannels {
public:
    static constexpr std::size_t kMaxChannels = 16;

    void Add(std::u16string_view channel);
    bool Contains(std::u16string_view channel) const;
    std::size_t Size() const { return channels_.size(); }

private:
    std::deque<std::u16string> channels_;  // oldest first
};

}  // namespace vxtsp
