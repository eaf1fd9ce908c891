// What the line's intake and request handlers see of a pass's data: the message object the
// device handed over, or nothing. Private to the line's sources.
#pragma once

#include "client/IncomingMessages.h"
#include "client/Message.h"

namespace vxtsp {

// The message of a pass (ReceiveData's data); null for a tick.
inline const korvex::Message* AsMessage(const void* data) {
    return static_cast<const korvex::Message*>(data);
}

// The channel event a message is, or null.
inline const korvex::ChannelEvent* AsChannelEvent(const korvex::Message* message) {
    return dynamic_cast<const korvex::ChannelEvent*>(message);
}

}  // namespace vxtsp
