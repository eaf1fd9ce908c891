// The way out of the lines' request handlers: the device's session with the server.
#pragma once

#include <atomic>
#include <cstdint>

#include "message.pb.h"

class CTSPIRequest;
class ServerMessageTarget;

// Where a sender learns the id its message went out with: written before the message's bytes
// reach the socket, so an answer to it, read on the client's I/O thread, always finds it.
using SentMessageId = std::atomic<std::uint64_t>;

// Where the answer to a sent message goes: the sender's word that learns the message's id, and
// the line a failure answering it is handed to. Both empty for a message nobody waits on.
struct AnswerRoute {
    SentMessageId* sentId = nullptr;
    ServerMessageTarget* line = nullptr;
};

// What a line sends through. The device implements it and hands it to each of its lines once
// they are made; the line holds it without owning it.
// Thread-safe: called from every thread that runs a line's request handlers.
class SessionOutbox {
public:
    virtual ~SessionOutbox() = default;

    // Sends `envelope` at once in session (its id, or 0 when the send failed), otherwise queues a
    // copy with a reference on `request` and returns 0. The route's `sentId`, when given,
    // receives the id the message goes out with: at once, or when the session start sends the
    // queued copy (not when its request has completed by then); from then on a failure with that
    // id goes to the route's line. Both must outlive the device's queue (the line and its member
    // do: the device drops its queue before it lets go of its lines).
    virtual std::uint64_t SendOrQueue(kx::proto::message::ClientMessage& envelope,
                                      CTSPIRequest* request, const AnswerRoute& answerRoute) = 0;
    // Removes the queued messages of the request's call (of the request itself when it has no
    // call), releasing their requests.
    virtual void PurgeQueuedMessages(CTSPIRequest* request) = 0;
};
