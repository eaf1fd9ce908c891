/*
 * Turns one server channel event into the ordered TAPI call states to set, given the call's
 * direction and present state, and keeps the call's live channels up to date. ChannelEventKindOf
 * reads the event word, and MapChannelEvent picks the chain and reports whether the call lives on.
 * The caller applies the returned states itself.
 */
#include "vxtsp/CallStateMapping.h"

#include <array>
#include <utility>

#include "tapi/TapiLineConstants.h"

namespace vxtsp {

namespace {

// The lookup compares exactly, so "Ringing" or " ringing" is kUnknown.
constexpr std::array<std::pair<std::u16string_view, ChannelEventKind>, 5> kEventWords{{
    {u"ringing", ChannelEventKind::kRinging},
    {u"busy", ChannelEventKind::kBusy},
    {u"hold", ChannelEventKind::kHold},
    {u"unhold", ChannelEventKind::kUnhold},
    {u"hangup", ChannelEventKind::kHangup},
}};

constexpr CallStateChange Plain(DWORD state) { return CallStateChange{state, 0, 0}; }

// The inbound chain up to ACCEPTED.
void AppendOffering(std::vector<CallStateChange>& states) {
    states.push_back(
        {LINECALLSTATE_OFFERING, LINEOFFERINGMODE_INACTIVE, LINEMEDIAMODE_INTERACTIVEVOICE});
    states.push_back(Plain(LINECALLSTATE_ACCEPTED));
}

// The outbound chain from the second DIALTONE up to RINGBACK.
void AppendDialing(std::vector<CallStateChange>& states) {
    states.push_back(Plain(LINECALLSTATE_DIALTONE));
    states.push_back(Plain(LINECALLSTATE_DIALING));
    states.push_back(Plain(LINECALLSTATE_PROCEEDING));
    states.push_back(Plain(LINECALLSTATE_RINGBACK));
}

// "ringing" and "busy": the chain of the direction, unless the call already stands at its end.
void AppendChain(ChannelEventKind kind, bool outbound, DWORD currentState,
                 std::vector<CallStateChange>& states) {
    if (!outbound) {
        // A repeated ringing on an inbound call that is already accepted adds no states.
        if (currentState != LINECALLSTATE_ACCEPTED) AppendOffering(states);
        return;
    }
    // An outbound call that is already ringing back is not dialled again.
    if (currentState == LINECALLSTATE_RINGBACK) return;
    // Only ringing gets the first DIALTONE with modes. From IDLE, ringing sets five states:
    // DIALTONE (normal, voice), DIALTONE, DIALING, PROCEEDING, RINGBACK. Busy from IDLE sets the
    // four plain ones, then CONNECTED.
    if (kind == ChannelEventKind::kRinging) {
        states.push_back(
            {LINECALLSTATE_DIALTONE, LINEDIALTONEMODE_NORMAL, LINEMEDIAMODE_INTERACTIVEVOICE});
    }
    AppendDialing(states);
}

}  // namespace

ChannelEventKind ChannelEventKindOf(std::u16string_view eventType) {
    for (const auto& [word, kind] : kEventWords) {
        if (word == eventType) return kind;
    }
    return ChannelEventKind::kUnknown;
}

ChannelEventMapping MapChannelEvent(ChannelEventKind kind, bool outbound, DWORD currentState,
                                    std::u16string_view device, LiveChannels& channels) {
    ChannelEventMapping mapping;
    switch (kind) {
        case ChannelEventKind::kRinging:
            AppendChain(kind, outbound, currentState, mapping.states);
            // The states come before the channel is kept; when the set is full the call still goes
            // on, only without this channel.
            channels.Add(device);
            mapping.alive = true;
            return mapping;
        case ChannelEventKind::kBusy:
            mapping.alive = true;
            // A conversation the call already shows (the channel list of a new session repeats
            // it) is not dialled or offered again.
            if (currentState == LINECALLSTATE_CONNECTED) return mapping;
            AppendChain(kind, outbound, currentState, mapping.states);
            mapping.states.push_back(Plain(LINECALLSTATE_CONNECTED));
            mapping.alive = true;
            return mapping;
        case ChannelEventKind::kHold:
            mapping.states.push_back(Plain(LINECALLSTATE_ONHOLD));
            mapping.alive = true;
            return mapping;
        case ChannelEventKind::kUnhold:
            mapping.states.push_back(Plain(LINECALLSTATE_CONNECTED));
            mapping.alive = true;
            return mapping;
        case ChannelEventKind::kHangup:
            // For example, when two channels rang, the first hangup leaves one channel and sets
            // nothing. The second hangup empties the set and sets DISCONNECTED then IDLE. Either
            // way alive stays false.
            channels.Remove(device);
            if (channels.Empty()) {
                mapping.states.push_back(Plain(LINECALLSTATE_DISCONNECTED));
                mapping.states.push_back(Plain(LINECALLSTATE_IDLE));
            }
            return mapping;
        case ChannelEventKind::kUnknown:
            return mapping;
    }
    return mapping;
}

}  // namespace vxtsp
