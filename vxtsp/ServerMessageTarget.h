// What the device offers each server message to: the provider's lines.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "vxtsp/LineMessages.h"

class CTSPIRequest;
class SessionOutbox;

// A line that takes the server messages that concern it, on the thread that delivered them. The
// device hands a channel event to the line of its user (and to the lines that name none, in
// index order, until one takes it), and a failure to the line that sent the message it answers.
class ServerMessageTarget {
public:
    virtual ~ServerMessageTarget() = default;

    // True when this line took the message.
    virtual bool OnServerMessage(const vxtsp::LineMessage& message) = 0;

    // The user name whose channel events (and only those) this line takes, fixed once the line
    // is initialised; the device then hands such events to this line without asking the others.
    // Empty (the default): the line is asked about every channel event, in index order.
    virtual std::u16string_view ChannelUserName() const { return {}; }

    // The way out for the line's requests, given by the device once the line is made and taken
    // back (null) before the device goes. Nothing in the base.
    virtual void SetOutbox(SessionOutbox* /*outbox*/) {}

    // A new session's channel list, before it is replayed: every call of the line that the
    // server had told of and that no channel of the list names has ended while no session was
    // up. Nothing in the base.
    virtual void EndCallsMissingFrom(
        const std::vector<std::shared_ptr<korvex::ChannelEvent>>& /*channels*/) {}

    // A message this line queued for `request` will never reach the server: the session it
    // waited for ended, the device stopped trying, or its call ended before it could go out.
    // Called with no lock of the device held. Nothing in the base.
    virtual void OnQueuedMessageDropped(CTSPIRequest& /*request*/) {}
};
