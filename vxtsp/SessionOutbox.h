// The way out of the lines' request handlers: the device's session with the server.
#pragma once

#include <cstdint>

#include "message.pb.h"

class CTSPIRequest;

// What a line sends through. The device implements it and hands it to each of its lines once
// they are made; the line holds it without owning it.
// Thread-safe: called from every thread that runs a line's request handlers.
class SessionOutbox {
public:
    virtual ~SessionOutbox() = default;

    // Sends `envelope` at once in session (its id, or 0 when the send failed), otherwise queues a
    // copy with a reference on `request` and returns 0.
    virtual std::uint64_t SendOrQueue(kx::proto::message::ClientMessage& envelope,
                                      CTSPIRequest* request) = 0;
    // Removes the queued messages of the request's call (of the request itself when it has no
    // call), releasing their requests.
    virtual void PurgeQueuedMessages(CTSPIRequest* request) = 0;
};
