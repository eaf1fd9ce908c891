// Envelopes the WebSocket client tests send and expect.
#pragma once

#include <cstdint>
#include <string>

#include "message.pb.h"

namespace korvex::test {

// A server envelope with the given id and a failure carrying `text`; the tests encode it and feed
// it to the receive path.
inline kx::proto::message::ServerMessage Failure(std::uint64_t id, const std::string& text) {
    kx::proto::message::ServerMessage message;
    message.set_id(id);
    message.mutable_failure()->set_message(text);
    return message;
}

// Calling the mutable accessor on its own sets the session-request field, empty, as the envelope's
// content.
inline kx::proto::message::ClientMessage SessionRequest() {
    kx::proto::message::ClientMessage message;
    message.mutable_createsessionrequest();
    return message;
}

}  // namespace korvex::test
