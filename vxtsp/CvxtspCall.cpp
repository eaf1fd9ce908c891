/*
 * A TAPI call that follows the server's channel events. eventMutex_ serialises each event, which
 * is copied into the call's identity under the object lock and mapped to call states through
 * MapChannelEvent with the call's live channels. While the call lives on, the event also sets the
 * caller, called, origin and reason data. For a drop, BeginDrop snapshots the identity,
 * AnswersDrop recognises the matching hangup, and EndByDrop ends the call even when other channels
 * remain.
 */
#include "vxtsp/CvxtspCall.h"

#include "client/IncomingMessages.h"
#include "client/Settings.h"
#include "framework/CServiceProvider.h"
#include "framework/DynamicCreate.h"
#include "framework/ObjectLockGuard.h"
#include "tapi/TapiLineConstants.h"
#include "vxtsp/CallCounter.h"
#include "vxtsp/CallMatching.h"
#include "vxtsp/CallParties.h"
#include "vxtsp/CallSettings.h"
#include "vxtsp/FormatE123Number.h"

namespace {

const TDynamicCreate::TFactory<CvxtspCall> callFactory(CvxtspCall::kClassName);

// The provider's kept setting; read straight from the settings when no provider of this library
// is current.
bool ReadE123Setting() {
    // When the current provider does not implement CallSettings, the stored value is read instead,
    // and any nonzero value turns the setting on.
    if (const auto* provider = dynamic_cast<const CallSettings*>(GetSP())) {
        return provider->IsE123Enabled();
    }
    return korvex::ReadSettingDword(u"doE123") != 0;
}

bool IsHangup(const korvex::ChannelEvent& event) {
    return vxtsp::ChannelEventKindOf(event.eventType) == vxtsp::ChannelEventKind::kHangup;
}

bool IsOnChannelOf(const korvex::ChannelEvent& event, const CvxtspCall::Identity& call) {
    // The numeric id becomes text to compare with the identity; the text is never empty, at least
    // "0".
    const std::u16string phonecallId = vxtsp::PhonecallIdText(event.phonecallId);
    return vxtsp::IsOnChannel({event.device, phonecallId}, {call.device, call.phonecallId});
}

bool SameParty(const PartyIdInfo& party, std::u16string_view number, std::u16string_view name) {
    return party.number == number && party.name == name;
}

}  // namespace

// The setting is read once, so a call keeps the value it had when it was made.
CvxtspCall::CvxtspCall() : doE123_(ReadE123Setting()) {}

CvxtspCall::~CvxtspCall() = default;

CvxtspCall::Identity CvxtspCall::GetIdentity() {
    const ObjectLockGuard guard(this);
    return identity_;
}

void CvxtspCall::OnChannelEvent(const korvex::ChannelEvent& event) {
    // eventMutex_ keeps one call's events in order and applies each one whole; the object lock is
    // only taken briefly inside.
    const std::lock_guard<std::mutex> serialised(eventMutex_);
    ApplyEventLockHeld(event);
}

void CvxtspCall::ApplyEventLockHeld(const korvex::ChannelEvent& event) {
    // The first event gives the call its id; NextCallId never hands out 0, so this runs once.
    if (GetCallID() == 0) SetCallID(vxtsp::NextCallId());
    {
        const ObjectLockGuard guard(this);
        // The latest event's fields replace the identity, so after a second channel rings the
        // identity names that channel.
        identity_.phonecallId = vxtsp::PhonecallIdText(event.phonecallId);
        identity_.eventId = event.eventId;
        identity_.device = event.device;
        identity_.userName = event.userName;
        identity_.outbound = event.outbound;
        identity_.internal = event.internal;
        if (IsHangup(event)) endedChannels_.Add(event.device);
    }
    const bool alive = event.outbound ? OnOutboundEvent(event) : OnInboundEvent(event);
    if (alive) UpdateParties(event);
}

bool CvxtspCall::IsOnOwnChannel(const korvex::ChannelEvent& event) {
    return IsOnChannelOf(event, GetIdentity());
}

bool CvxtspCall::HasEndedChannel(std::u16string_view channel) {
    const ObjectLockGuard guard(this);
    return endedChannels_.Contains(channel);
}

std::u16string CvxtspCall::BeginDrop() {
    const ObjectLockGuard guard(this);
    // The snapshot fixes which phone call the drop named, even if later events change the
    // identity.
    dropTarget_ = identity_;
    return dropTarget_.phonecallId;
}

bool CvxtspCall::AnswersDrop(const korvex::ChannelEvent& event) {
    if (!IsHangup(event)) return false;
    Identity target;
    {
        const ObjectLockGuard guard(this);
        target =
            dropTarget_.device.empty() && dropTarget_.phonecallId.empty() ? identity_ : dropTarget_;
    }
    return IsOnChannelOf(event, target);
}

void CvxtspCall::EndByDrop(const korvex::ChannelEvent& hangup) {
    const std::lock_guard<std::mutex> serialised(eventMutex_);
    ApplyEventLockHeld(hangup);
    // When the hangup removed the last live channel the call is already IDLE; otherwise the
    // remaining channels are cleared and the call ends here.
    if (GetCallState() == LINECALLSTATE_IDLE) return;
    // The server hung up the phone call the drop named; channels of other phone calls that
    // joined this call are no longer its concern: an event of theirs makes a call of its own.
    liveChannels_.Clear();
    SetCallState(LINECALLSTATE_DISCONNECTED, 0, 0, /*notify=*/true);
    SetCallState(LINECALLSTATE_IDLE, 0, 0, /*notify=*/true);
}

bool CvxtspCall::OnInboundEvent(const korvex::ChannelEvent& event) { return ApplyStates(event); }

bool CvxtspCall::OnOutboundEvent(const korvex::ChannelEvent& event) { return ApplyStates(event); }

bool CvxtspCall::ApplyStates(const korvex::ChannelEvent& event) {
    const vxtsp::ChannelEventMapping mapping =
        vxtsp::MapChannelEvent(vxtsp::ChannelEventKindOf(event.eventType), event.outbound,
                               GetCallState(), event.device, liveChannels_);
    for (const vxtsp::CallStateChange& change : mapping.states) {
        SetCallState(change.state, change.stateMode, change.mediaMode, /*notify=*/true);
    }
    return mapping.alive;
}

void CvxtspCall::UpdateParties(const korvex::ChannelEvent& event) {
    const std::u16string callerNumber =
        vxtsp::FormatE123Number(event.sourceNumber, !event.outbound && doE123_);
    // Setting the party only on a change keeps repeated events from setting the same party again.
    if (!SameParty(GetCallerIDInfo(), callerNumber, event.sourceName)) {
        SetCallerID(vxtsp::PartyIdFlags(callerNumber, event.sourceName), callerNumber,
                    event.sourceName);
    }
    const std::u16string calledNumber =
        vxtsp::FormatE123Number(event.targetNumber, event.outbound && doE123_);
    if (!SameParty(GetCalledIDInfo(), calledNumber, event.targetName)) {
        SetCalledID(vxtsp::PartyIdFlags(calledNumber, event.targetName), calledNumber,
                    event.targetName);
    }
    // SetCallOrigin and SetCallReason store under the call's lock and report only a change.
    SetCallOrigin(vxtsp::CallOriginOf(event.outbound, event.internal));
    SetCallReason(LINECALLREASON_DIRECT);
}
