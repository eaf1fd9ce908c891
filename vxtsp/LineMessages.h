// What a line sees of a server message: the typed view the device builds once per message and
// hands to the line's intake, whose request handlers get it through ReceiveData's data.
#pragma once

#include <cstdint>

#include "client/IncomingMessages.h"

namespace vxtsp {

// A server message for the lines, its kind decided once by the device: a channel event of some
// user, or a failure answering a message a line sent. It does not own the event: it lives on the
// delivering thread for the one offer and is never kept.
struct LineMessage {
    enum class Kind { kChannelEvent, kFailure };

    static LineMessage Of(const korvex::ChannelEvent& event) {
        return {Kind::kChannelEvent, &event, 0};
    }
    // A failure the server sent with the id of the message it answers.
    static LineMessage FailureAnswering(std::uint64_t id) { return {Kind::kFailure, nullptr, id}; }

    Kind kind;
    const korvex::ChannelEvent* channelEvent;  // set for kChannelEvent only
    std::uint64_t answeredId;                  // for kFailure: the envelope's id
};

// The message of a pass (ReceiveData's data: on the provider's lines only ever a LineMessage);
// null for a tick or a request's first pass.
inline const LineMessage* LineMessageOf(const void* data) {
    return static_cast<const LineMessage*>(data);
}

// The channel event of a pass, or null.
inline const korvex::ChannelEvent* ChannelEventOf(const LineMessage* message) {
    return message != nullptr ? message->channelEvent : nullptr;
}

inline bool IsFailure(const LineMessage* message) {
    return message != nullptr && message->kind == LineMessage::Kind::kFailure;
}

}  // namespace vxtsp
