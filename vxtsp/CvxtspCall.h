// The provider's call: a framework call kept up to date from the server's channel events.
#pragma once

#include <mutex>
#include <string>
#include <string_view>

#include "framework/CTSPICallAppearance.h"
#include "vxtsp/CallChannels.h"
#include "vxtsp/CallStateMapping.h"

namespace korvex {
class ChannelEvent;
}

// A call as the telephone server knows it: the server's identifiers of the last channel event
// applied to it (phone-call id, event id, channel, user name, direction, reach), the channels
// that have rung for it and not hung up (bounded), those that hung up lately, and the mapping of
// each event's state word onto TAPI call states, caller id, called id, origin and reason. A drop
// asks the server to hang up the phone call the call names when the drop goes out, and the
// hangup of that phone call ends the call, whatever other channels it kept.
//
// Lifetime: made by class name (the factory in CvxtspCall.cpp) for lineMakeCall, linePickup and
// for a ringing or busy channel no call knows; owned by its address as any framework call.
//
// Thread-safe. OnChannelEvent runs on the thread that delivers the event (the client's I/O
// thread, or a line's request handler applying an event to its call); `eventMutex_` serialises
// whole events on one call, so each sees the state its predecessor left and the live channels
// change in event order. It is the outermost lock of a call: it is taken with no object lock
// held and is held across SetCallState, SetCallerID and SetCalledID (which take the call's
// state-change mutex and object locks after it), never across anything that waits for another
// thread. The identifiers, the ended channels and the drop's target are written and read under
// the call's own lock (a leaf), so the line's search and request handlers read them from other
// threads, the search with the address's lock held.
class CvxtspCall : public CTSPICallAppearance {
public:
    static constexpr const char* kClassName = "CvxtspCall";

    // The server's identity of the call as the last event gave it.
    struct Identity {
        std::u16string phonecallId;
        std::u16string eventId;
        std::u16string device;
        std::u16string userName;
        bool outbound = false;
        bool internal = false;
    };

    // Reads `doE123` from the settings (the provider keeps it): numbers are then shown in E.123
    // form.
    CvxtspCall();
    ~CvxtspCall() override;

    // One channel event for this call: a call id on the first event, the identifiers, the
    // states of the event's word (CallStateMapping) and, while the call lives, caller id,
    // called id, origin and reason.
    void OnChannelEvent(const korvex::ChannelEvent& event);

    // Whether the event is on the call's channel or phone call (vxtsp::IsOnChannel); a call that
    // no event has reached yet takes the first one offered.
    bool IsOnOwnChannel(const korvex::ChannelEvent& event);
    // Whether the event's channel hung up on this call lately: it no longer belongs to the call.
    bool HasEndedChannel(std::u16string_view channel);

    // The drop: keeps the phone call and channel the call names now as the ones to hang up, and
    // returns the phone-call id to send.
    std::u16string BeginDrop();
    // Whether the event is the hangup of what BeginDrop named (of the call's own channel when it
    // named nothing).
    bool AnswersDrop(const korvex::ChannelEvent& event);
    // Applies the drop's hangup and ends the call: DISCONNECTED then IDLE, whatever channels it
    // still kept.
    void EndByDrop(const korvex::ChannelEvent& hangup);

    // Copies, taken under the call's lock.
    Identity GetIdentity();
    std::u16string GetPhonecallId() { return GetIdentity().phonecallId; }
    std::u16string GetEventId() { return GetIdentity().eventId; }
    std::u16string GetDevice() { return GetIdentity().device; }
    std::u16string GetUserName() { return GetIdentity().userName; }
    bool IsE123Enabled() const { return doE123_; }

private:
    // The state words of each direction; true while the call lives on after a known word.
    bool OnInboundEvent(const korvex::ChannelEvent& event);
    bool OnOutboundEvent(const korvex::ChannelEvent& event);
    bool ApplyStates(const korvex::ChannelEvent& event);
    // OnChannelEvent with eventMutex_ held.
    void ApplyEventLockHeld(const korvex::ChannelEvent& event);
    // Caller id, called id, origin and reason from an event the call lives on after.
    void UpdateParties(const korvex::ChannelEvent& event);

    const bool doE123_;
    std::mutex eventMutex_;               // serialises OnChannelEvent; see the class comment
    vxtsp::LiveChannels liveChannels_;    // guarded by eventMutex_
    Identity identity_;                   // guarded by the call's own lock
    vxtsp::EndedChannels endedChannels_;  // guarded by the call's own lock
    Identity dropTarget_;                 // guarded by the call's own lock; set by BeginDrop
};
