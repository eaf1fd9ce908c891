// How the server's channel-event states become TAPI call states.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/Types.h"
#include "vxtsp/CallChannels.h"

namespace vxtsp {

// The server's state words, compared exactly (case-sensitive).
enum class ChannelEventKind { kRinging, kBusy, kHold, kUnhold, kHangup, kUnknown };

// "ringing", "busy", "hold", "unhold", "hangup"; anything else is kUnknown.
ChannelEventKind ChannelEventKindOf(std::u16string_view eventType);

// One SetCallState: state, state mode and media mode (0 for "none given").
struct CallStateChange {
    DWORD state = 0;
    DWORD stateMode = 0;
    DWORD mediaMode = 0;

    friend bool operator==(const CallStateChange&, const CallStateChange&) = default;
};

// What one event does to a call.
struct ChannelEventMapping {
    std::vector<CallStateChange> states;  // to set in this order, each with notification
    bool alive = false;  // the call lives on after a known state; false after "hangup" or unknown
};

// Maps an event of `kind` on a call whose state is `currentState` (as it was before the event)
// and updates its live channels with the event's `device`:
// - "ringing" adds the channel (unless the call keeps as many as it may); an inbound call is OFFERING (inactive, voice) then ACCEPTED
//   unless already ACCEPTED; an outbound call runs DIALTONE (normal, voice), DIALTONE, DIALING,
//   PROCEEDING, RINGBACK unless already in RINGBACK.
// - "busy" runs the same chains (the outbound one without its first DIALTONE) under the same
//   conditions, then CONNECTED; the channels stay. On a call already CONNECTED it sets nothing.
// - "hold" sets ONHOLD, "unhold" CONNECTED.
// - "hangup" removes the channel and, when none is left, sets DISCONNECTED then IDLE.
// - any other word changes nothing.
ChannelEventMapping MapChannelEvent(ChannelEventKind kind, bool outbound, DWORD currentState,
                                    std::u16string_view device, LiveChannels& channels);

}  // namespace vxtsp
