// The call's state machine: SetCallState and everything it drives (features, LINE_CALLSTATE,
// related and hub calls, the IDLE clean-up), and the reactions to completed requests.
//
// Locks (docs/DESIGN.md): SetCallState holds the call's state-change mutex, taken with no
// object lock held, for the whole change; the call's own lock only around reads and stores. The
// address's and line's hooks, the request completions and TAPI's callbacks run with no object
// lock held. The hub's peers hear of a change before the call's own reactions and before TAPI
// does, with the state-change mutex let go for that time, so two calls of one hub changing at
// once never wait for each other.
#include <chrono>
#include <mutex>
#include <vector>

#include "framework/CServiceProvider.h"
#include "framework/CTSPIAddressInfo.h"
#include "framework/CTSPICallAppearance.h"
#include "framework/CTSPICallHub.h"
#include "framework/CTSPIConferenceCall.h"
#include "framework/CTSPILineConnection.h"
#include "framework/CTSPIRequest.h"
#include "framework/CallStateRules.h"
#include "framework/ObjectLockGuard.h"
#include "framework/RequestPayloads.h"
#include "framework/Trace.h"
#include "platform/Clock.h"
#include "tapi/Tapi.h"

namespace {

// These states count as held, both when the line is searched and when a hub peer's new state is
// examined.
constexpr DWORD kHeldStates =
    LINECALLSTATE_ONHOLD | LINECALLSTATE_ONHOLDPENDCONF | LINECALLSTATE_ONHOLDPENDTRANSFER;
constexpr DWORD kActiveStates = 0x378;
// Both bits must be set for the line to count as in service. RecalcCallFeatures uses this mask as
// the default when there is no line.
constexpr DWORD kLineInService = LINEDEVSTATUSFLAGS_CONNECTED | LINEDEVSTATUSFLAGS_INSERVICE;

// The media modes a call without one takes from its address: UNKNOWN goes when one other mode
// is left (and alone stands for none).
DWORD DefaultMediaMode(DWORD available) {
    // Example: INTERACTIVEVOICE|UNKNOWN leaves one known bit, so INTERACTIVEVOICE is returned.
    // UNKNOWN alone leaves 0, so 0 is returned. INTERACTIVEVOICE|DATAMODEM|UNKNOWN has two known
    // bits, so the whole mask, UNKNOWN included, is returned.
    const DWORD known = available & ~LINEMEDIAMODE_UNKNOWN;
    if ((known & (known - 1)) == 0) return known;
    return available;
}

// The current clock's time as Windows' GetSystemTime gives it (UTC).
// The address's calls, each with a reference, copied under the address's lock.
std::vector<RefPtr<CTSPICallAppearance>> CallsOf(CTSPIAddressInfo* address) {
    std::vector<RefPtr<CTSPICallAppearance>> calls;
    address->ForEachCall([&calls](CTSPICallAppearance& call) {
        // Calls whose reference can no longer be taken are skipped. Adopt takes over the reference
        // TryAddRef added, so each call stays alive after the address's lock is released.
        if (call.TryAddRef()) calls.push_back(RefPtr<CTSPICallAppearance>::Adopt(&call));
        return false;
    });
    return calls;
}

SYSTEMTIME CurrentUtcTime() {
    using namespace std::chrono;
    const system_clock::time_point now = platform::CurrentClock().Now();
    // The day is floored so that the time of day is the remainder since midnight UTC. Example:
    // 14:05:09.250 gives hour 14, minute 5, second 9 and 250 milliseconds.
    const sys_days day = floor<days>(now);
    const year_month_day date(day);
    const hh_mm_ss<milliseconds> time(floor<milliseconds>(now - day));
    SYSTEMTIME result{};
    result.wYear = static_cast<WORD>(static_cast<int>(date.year()));
    result.wMonth = static_cast<WORD>(static_cast<unsigned>(date.month()));
    // c_encoding counts Sunday as 0, matching SYSTEMTIME's wDayOfWeek.
    result.wDayOfWeek = static_cast<WORD>(weekday(day).c_encoding());
    result.wDay = static_cast<WORD>(static_cast<unsigned>(date.day()));
    result.wHour = static_cast<WORD>(time.hours().count());
    result.wMinute = static_cast<WORD>(time.minutes().count());
    result.wSecond = static_cast<WORD>(time.seconds().count());
    result.wMilliseconds = static_cast<WORD>(time.subseconds().count());
    return result;
}

}  // namespace

// FeatureContext holds the inputs for ComputeCallFeatures, plus whether the address is only
// monitored. OnCallStateChange skips all feature work for a monitored-only address unless the
// state is IDLE.
struct CTSPICallAppearance::FeatureContext {
    CallFeatureInputs inputs;
    bool monitoredOnly = false;
};

// ---- SetCallState ----------------------------------------------------------------------------

void CTSPICallAppearance::SetCallState(DWORD state, DWORD stateMode, DWORD mediaMode,
                                       bool notify) {
    // Keeps the call while its address may let it go (an IDLE call without a TAPI handle).
    const RefPtr<CTSPICallAppearance> keep = RefPtr<CTSPICallAppearance>::Share(this);
    // The mutex is recursive, so a reaction on the same thread may call SetCallState again, as
    // OnPeerCallStateChange and OnRequestComplete do.
    std::unique_lock serial(stateChange_);
    // Read before the call's lock, which is never held while another object's is taken.
    const DWORD availableMedia =
        address_ != nullptr ? address_->GetAddressCaps().dwAvailableMediaModes : 0;
    DWORD oldState = 0;
    DWORD media = 0;
    bool changed = false;
    bool first = false;
    {
        const ObjectLockGuard guard(this);
        oldState = callStatus_.dwCallState;
        const DWORD oldMode = callStatus_.dwCallStateMode;
        // IDLE is final.
        if (oldState == LINECALLSTATE_IDLE && state != LINECALLSTATE_IDLE) return;
        SetFlags(kInStateChange);
        // Only the first SetCallState of a call sees this flag unset. That first call triggers the
        // early lineMakeCall completion below.
        first = (GetFlags() & kFirstStateSeen) == 0;
        SetFlags(kFirstStateSeen);
        // The stored media mode is filled only while it is 0. A later reported mode is used for
        // this change's reactions but never replaces the stored one.
        if (mediaMode == 0) {
            if (callInfo_.dwMediaMode == 0 && address_ != nullptr) {
                callInfo_.dwMediaMode = DefaultMediaMode(availableMedia);
            }
        } else if (callInfo_.dwMediaMode == 0) {
            callInfo_.dwMediaMode = mediaMode;
        }
        media = mediaMode != 0 ? mediaMode : callInfo_.dwMediaMode;
        // Example: CONNECTED/ACTIVE set again with a mode of 0 is no change. CONNECTED/ACTIVE
        // followed by CONNECTED/ACTIVEHELD is a change.
        changed = !(state == oldState && (stateMode == 0 || stateMode == oldMode));
        if (changed) {
            callStatus_.dwCallState = state;
            callStatus_.dwCallStateMode = stateMode;
            // An entry time and the atomic copy are stored only on a real change. GetCallState
            // reads the atomic copy without the lock.
            callStatus_.tStateEntryTime = CurrentUtcTime();
            callState_.store(state, std::memory_order_release);
        }
    }

    // TAPI hears that lineMakeCall succeeded before any LINE_CALLSTATE of the call; the request
    // stays queued for the line's handler.
    if (first && line_ != nullptr) {
        RefPtr<CTSPIRequest> makeCall = line_->FindRequest(this, RequestType::kMakeCall);
        if (makeCall && makeCall->GetAsynchRequestId() != 0 && !makeCall->HaveSentResponse()) {
            // The response goes to TAPI, but the request is left in the queue for the line's
            // handler to run.
            line_->CompleteRequest(makeCall.Get(), 0, /*tellTapi=*/true, /*remove=*/false);
        }
    }
    // A media mode reported with the state is a detection (monitoring, media control).
    if (mediaMode != 0) OnMediaModeDetected(mediaMode);

    if (changed) {
        // The address's pre-change hook runs before the hub's peers hear of the change.
        if (address_ != nullptr) address_->OnPreCallStateChange(this, state, oldState);
        if (!TellHubOfChange(serial, state, oldState)) {
            // Overtaken while the mutex was let go: the overtaking change is the one reported.
            ClearFlags(kInStateChange);
            return;
        }
        // The call's own reactions, features included, run only after the hub has been told.
        OnCallStateChange(state, stateMode, media);
        // A conference call is not its own related call, so only members tell their conference
        // owner.
        CTSPIConferenceCall* owner = GetConferenceOwner();
        if (owner != nullptr && GetCallType() != CallType::kConference) {
            const ObjectLockGuard ownerReference(owner, ObjectLockGuard::LockMode::kReferenceOnly);
            owner->OnRelatedCallStateChange(this, state, oldState);
        }
        if (CTSPICallAppearance* attached = GetAttachedCall()) {
            const ObjectLockGuard reference(attached, ObjectLockGuard::LockMode::kReferenceOnly);
            attached->OnRelatedCallStateChange(this, state, oldState);
        }
        // Other calls' features depend on line-wide counts, such as held and active calls, so the
        // other calls of the address are recomputed.
        if (GetCallType() != CallType::kConference) RecalcOtherCallsOfAddress();
        if (notify) NotifyCallStateChange();
    }
    // The address's post-change hook runs even when the state did not change.
    if (address_ != nullptr) address_->OnCallStateChange(this, state, oldState);
    ClearFlags(kInStateChange);
}

bool CTSPICallAppearance::TellHubOfChange(std::unique_lock<std::recursive_mutex>& serial,
                                          DWORD state, DWORD oldState) {
    RefPtr<CTSPICallHub> hub;
    {
        const ObjectLockGuard guard(this);
        // The hub is read under the call's lock but told of the change without any lock held.
        hub = RefPtr<CTSPICallHub>::Share(hub_);
    }
    if (!hub) return true;
    // A peer's reaction changes the peer's state, which may be telling this call of its own
    // change on another thread: neither waits for the other's mutex while holding its own.
    serial.unlock();
    // The peers' reactions run here with the state-change mutex released.
    hub->OnCallStateChange(this, state, oldState);
    serial.lock();
    // If another change landed while the mutex was free, the state differs from `state` and false
    // is returned.
    return GetCallState() == state;
}

void CTSPICallAppearance::RecalcOtherCallsOfAddress() {
    if (address_ == nullptr) return;
    for (const RefPtr<CTSPICallAppearance>& call : CallsOf(address_)) {
        // The call itself, conference members and IDLE calls are skipped.
        if (call.Get() == this || call->GetConferenceOwner() != nullptr) continue;
        if (call->GetCallState() == LINECALLSTATE_IDLE) continue;
        // RecalcCallFeatures only tries the lock, so a call that is in the middle of its own
        // change is skipped.
        call->RecalcCallFeatures(0);
    }
}

void CTSPICallAppearance::NotifyCallStateChange() {
    // A call without a TAPI handle sends no LINE_CALLSTATE.
    if (GetCallHandle() == nullptr) return;
    DWORD state = 0;
    DWORD mode = 0;
    DWORD media = 0;
    CTSPIConferenceCall* owner = nullptr;
    {
        const ObjectLockGuard guard(this);
        state = callStatus_.dwCallState;
        mode = callStatus_.dwCallStateMode;
        media = callInfo_.dwMediaMode;
        owner = conferenceOwner_.load();
    }
    // A conference member's event carries its owner's TAPI handle. Any other call's event carries
    // 0.
    const DWORD_PTR conference =
        owner != nullptr ? reinterpret_cast<DWORD_PTR>(owner->GetCallHandle()) : 0;
    SendLineEvent(LINE_CALLSTATE, state, CallStateParam2(state, mode, GetTspiVersion(), conference),
                  media);
}

// ---- Features --------------------------------------------------------------------------------

void CTSPICallAppearance::RecalcCallFeatures(DWORD state) {
    // A state change running on another thread computes the features itself.
    std::unique_lock serial(stateChange_, std::try_to_lock);
    // The call whose change holds the mutex computes its features itself, so there is no need to
    // wait for it.
    if (!serial.owns_lock()) return;
    const RefPtr<CTSPICallAppearance> keep = RefPtr<CTSPICallAppearance>::Share(this);
    const DWORD flags = line_ != nullptr ? line_->GetDevStatusFlags() : kLineInService;
    // A line that is not both connected and in service clears every call feature.
    if ((flags & kLineInService) != kLineInService) {
        SetCallFeatures(0, true);
        return;
    }
    DWORD mode = 0;
    DWORD media = 0;
    {
        const ObjectLockGuard guard(this);
        // A state of 0 stands for the call's current state.
        if (state == 0) state = callStatus_.dwCallState;
        mode = callStatus_.dwCallStateMode;
        media = callInfo_.dwMediaMode;
    }
    OnCallStateChange(state, mode, media);
}

CTSPICallAppearance::FeatureContext CTSPICallAppearance::ReadFeatureContext(DWORD state) {
    FeatureContext context;
    CallFeatureInputs& in = context.inputs;
    in.state = state;
    in.isConference = GetCallType() == CallType::kConference;
    in.isConsultation = GetCallType() == CallType::kConsultation;
    {
        const ObjectLockGuard guard(this);
        in.hasConferenceOwner = conferenceOwner_.load() != nullptr;
        in.hasUserUserInfo = !userUserInfo_.empty();
        in.hasTerminals = !terminalModes_.empty();
        in.bearerMode = callInfo_.dwBearerMode;
    }
    if (address_ == nullptr) {
        // Without an address, every feature is allowed and every other input keeps its default.
        in.addressCallFeatures = 0xFFFFFFFF;
        return context;
    }
    const LINEADDRESSCAPS caps = address_->GetAddressCaps();
    const LINEADDRESSSTATUS status = address_->GetAddressStatus();
    context.monitoredOnly = caps.dwAddressSharing == LINEADDRESSSHARING_MONITORED;
    in.incomingAllowed = address_->CanAnswerCalls();
    in.outgoingAllowed = address_->CanMakeCalls();
    in.addressCapFlags = caps.dwAddrCapFlags;
    in.addressCallFeatures = caps.dwCallFeatures;
    // Both counts must be below their maxima. Example: with dwMaxNumOnHoldCalls 1 and one call
    // already on hold, roomToHold is false.
    in.roomToHold = status.dwNumOnHoldCalls < caps.dwMaxNumOnHoldCalls &&
                    status.dwNumOnHoldPendCalls < caps.dwMaxNumOnHoldPendingCalls;
    if (line_ != nullptr) {
        in.heldCallOnLine = line_->HasCallInState(kHeldStates);
        in.activeCallOnLine = line_->HasCallInState(kActiveStates);
        in.onHoldCallOnLine = line_->HasCallInState(LINECALLSTATE_ONHOLD);
        in.pendingTransferOnLine =
            line_->HasCallInState(LINECALLSTATE_ONHOLDPENDTRANSFER);
        in.canAddToConference = line_->CanAddToConference(this);
        in.canCompleteTransfer = line_->CanCompleteTransfer(this);
    }
    if (CTSPIConferenceCall* owner = GetConferenceOwner()) {
        in.canRemoveFromConference = owner->CanRemoveFromConference(this);
    }
    return context;
}

void CTSPICallAppearance::OnCallStateChange(DWORD state, DWORD /*stateMode*/, DWORD /*mediaMode*/) {
    RunCallStateMediaControl(state);
    const FeatureContext context = ReadFeatureContext(state);
    if (context.monitoredOnly && state != LINECALLSTATE_IDLE) return;
    // Waiting requests are failed before the features are computed and the call is possibly
    // removed.
    if (state == LINECALLSTATE_IDLE) CleanUpIdleCall();
    DWORD features = ComputeCallFeatures(context.inputs);
    if (state == LINECALLSTATE_CONNECTED) UpdateConnectedID();
    // The address may change the computed features before they are stored.
    if (address_ != nullptr) features = address_->OnNewCallFeatures(this, features);
    SetCallFeatures(features, true);
    // An IDLE call with no TAPI handle leaves its address here. Close removes the other IDLE
    // calls.
    if (state == LINECALLSTATE_IDLE && GetCallHandle() == nullptr && address_ != nullptr) {
        address_->RemoveCallAppearance(this);
    }
}

void CTSPICallAppearance::UpdateConnectedID() {
    DWORD connectedFlags = 0;
    DWORD reason = 0;
    DWORD origin = 0;
    {
        const ObjectLockGuard guard(this);
        connectedFlags = callInfo_.dwConnectedIDFlags;
        reason = callInfo_.dwReason;
        origin = callInfo_.dwOrigin;
    }
    // A connected ID that is already known, neither UNKNOWN nor UNAVAIL, only needs TAPI told of
    // it.
    if (connectedFlags != 0 &&
        (connectedFlags & (LINECALLPARTYID_UNKNOWN | LINECALLPARTYID_UNAVAIL)) == 0) {
        OnCallInfoChange(LINECALLINFOSTATE_CONNECTEDID);
        return;
    }
    // On a transferred call the connected ID is left as it is.
    if (reason == LINECALLREASON_TRANSFER) return;
    // Outbound calls take the called party as connected, and all other calls take the caller.
    const PartyIdInfo party = GetPartyInfo((origin & LINECALLORIGIN_OUTBOUND) != 0 ? Party::kCalled
                                                                                  : Party::kCaller);
    SetConnectedID(PartyFlags(party.number, party.name), party.number, party.name);
}

void CTSPICallAppearance::CleanUpIdleCall() {
    ForgetMediaWorkOnIdle();
    FailWaitingRequests();
}

void CTSPICallAppearance::FailWaitingRequests() {
    if (line_ != nullptr) {
        // Only requests that have not started yet are failed.
        line_->CompleteMatchingRequests(this, kAnyRequestType, LINEERR_INVALCALLSTATE,
                                        /*onlyNotStarted=*/true, nullptr);
    }
}

void CTSPICallAppearance::SetCallFeatures(DWORD features, bool notify) {
    if (address_ != nullptr) {
        const DWORD offered = address_->GetAddressCaps().dwCallFeatures;
        // Features the address does not offer are traced and masked away. A value of 0 skips the
        // check.
        if (features != 0 && (features & ~offered) != 0) {
            TraceGeneral(u"LINEADDRESSCAPS.dwCallFeatures doesn't have 0x%lx in it.\n", features);
            features &= offered;
        }
    }
    DWORD features2 = 0;
    {
        const ObjectLockGuard guard(this);
        // An unchanged feature set returns early, so features2 is not refiltered either.
        if (callStatus_.dwCallFeatures == features) return;
        callStatus_.dwCallFeatures = features;
        callFeatures_.store(features, std::memory_order_release);
        features2 = callStatus_.dwCallFeatures2;
    }
    SetCallFeatures2(features2, notify);
    if (notify && (GetFlags() & kInStateChange) == 0) NotifyCallStateChange();
}

void CTSPICallAppearance::SetCallFeatures2(DWORD features2, bool notify) {
    const DWORD offered2 = address_ != nullptr ? address_->GetAddressCaps().dwCallFeatures2 : 0;
    // An address that offers no second features leaves the stored value untouched.
    if (offered2 == 0) return;
    if (features2 != 0 && (features2 & ~offered2) != 0) {
        TraceGeneral(u"LINEADDRESSCAPS.dwCallFeatures2 doesn't have 0x%lx in it.\n", features2);
        features2 &= offered2;
    }
    {
        const ObjectLockGuard guard(this);
        // The second features are filtered against the first features that are now stored.
        features2 = FilterCallFeatures2(features2, callStatus_.dwCallFeatures);
        if (features2 == callStatus_.dwCallFeatures2) return;
        callStatus_.dwCallFeatures2 = features2;
        callFeatures2_.store(features2, std::memory_order_release);
    }
    if (notify && (GetFlags() & kInStateChange) == 0) NotifyCallStateChange();
}

// ---- Related and peer calls ------------------------------------------------------------------

void CTSPICallAppearance::OnAttachedCallIdle(CTSPICallAppearance* /*call*/) {}

void CTSPICallAppearance::OnRelatedCallStateChange(CTSPICallAppearance* /*call*/, DWORD newState,
                                                   DWORD /*oldState*/) {
    // Only a related call going IDLE is acted on.
    if (newState != LINECALLSTATE_IDLE) return;
    CTSPICallAppearance* attached = GetAttachedCall();
    if (GetCallType() != CallType::kConsultation) OnAttachedCallIdle(attached);
    if (attached != nullptr) attached->DetachCall();
    DetachCall();
    if (GetCallState() != LINECALLSTATE_IDLE && address_ != nullptr) {
        // The first live call of the address that still points at this call becomes its new
        // attached call.
        for (const RefPtr<CTSPICallAppearance>& other : CallsOf(address_)) {
            if (other.Get() == this || other->IsDeleted() || other->GetAttachedCall() != this) {
                continue;
            }
            SetAttachedCall(other.Get());
            break;
        }
    }
    // A consultation call left with no attached call becomes a normal call and recomputes its
    // features.
    if (GetAttachedCall() == nullptr && GetCallType() == CallType::kConsultation) {
        SetCallType(CallType::kNormal);
        RecalcCallFeatures(0);
    }
}

void CTSPICallAppearance::OnPeerCallStateChange(CTSPICallAppearance* peer, DWORD newState,
                                                DWORD /*oldState*/, std::size_t hubCallCount) {
    // Only a two-party hub whose call is outside any conference mirrors its peer.
    if (hubCallCount > 2 || GetConferenceOwner() != nullptr) return;
    const DWORD state = GetCallState();
    if (newState == LINECALLSTATE_IDLE && state != LINECALLSTATE_IDLE) {
        // When the peer goes IDLE, this call is disconnected. It goes IDLE at once only if TAPI
        // holds no handle for it.
        SetCallState(LINECALLSTATE_DISCONNECTED, LINEDISCONNECTMODE_NORMAL, 0, true);
        if (GetCallHandle() == nullptr) SetCallState(LINECALLSTATE_IDLE, 0, 0, true);
        return;
    }
    // Example: when the peer goes ONHOLD while this call is CONNECTED, this call becomes
    // CONNECTED/ACTIVEHELD.
    if ((newState & kHeldStates) != 0 && state == LINECALLSTATE_CONNECTED) {
        SetCallState(LINECALLSTATE_CONNECTED, LINECONNECTEDMODE_ACTIVEHELD, 0, true);
        return;
    }
    if (newState == LINECALLSTATE_CONNECTED &&
        (state & (LINECALLSTATE_OFFERING | LINECALLSTATE_RINGBACK | LINECALLSTATE_CONNECTED)) != 0) {
        SetCallState(LINECALLSTATE_CONNECTED, LINECONNECTEDMODE_ACTIVE, 0, true);
        return;
    }
    if (newState == LINECALLSTATE_CONFERENCED && state == LINECALLSTATE_CONNECTED) {
        CTSPIConferenceCall* owner = peer->GetConferenceOwner();
        if (owner == nullptr) return;
        // The mode follows whether the peer's conference owner is in a held state.
        const bool held = (owner->GetCallState() & kHeldStates) != 0;
        SetCallState(LINECALLSTATE_CONNECTED,
                     held ? LINECONNECTEDMODE_ACTIVEHELD : LINECONNECTEDMODE_ACTIVE, 0, true);
    }
}

// ---- Completed requests ----------------------------------------------------------------------

void CTSPICallAppearance::OnRequestComplete(CTSPIRequest* request, LONG result) {
    const RequestType type = request->GetRequestType();
    if (type == RequestType::kDropCall) {
        // The drop is no longer queued, whatever its outcome: a later lineDrop queues anew.
        ClearFlags(kDropPending);
    }
    if (type == RequestType::kRemoveFromConference) {
        // The member's completion is the conference's to act on.
        CTSPIConferenceCall* conference =
            static_cast<RTRemoveFromConference*>(request)->GetConferenceCall();
        // The check against this call prevents the conference from passing the completion back to
        // itself.
        if (conference != nullptr && conference != this) {
            conference->OnRequestComplete(request, result);
        }
        return;
    }
    // Failed requests change nothing on the call.
    if (result != 0) return;
    switch (type) {
        case RequestType::kAccept:
            // The call moves to ACCEPTED only from OFFERING, and only when the address lists
            // ACCEPTED among its states.
            if (GetCallState() == LINECALLSTATE_OFFERING && address_ != nullptr &&
                (address_->GetAddressCaps().dwCallStates & LINECALLSTATE_ACCEPTED) != 0) {
                SetCallState(LINECALLSTATE_ACCEPTED, 0, 0, true);
            }
            return;
        case RequestType::kDropCall:
            if (line_ != nullptr) {
                // After a successful drop, the call's other requests fail, whether started or not.
                // The drop request itself is excluded.
                line_->CompleteMatchingRequests(this, kAnyRequestType, LINEERR_OPERATIONFAILED,
                                                /*onlyNotStarted=*/false, request);
            }
            return;
        case RequestType::kSetTerminal: {
            const auto* terminal = static_cast<RTSetTerminal*>(request);
            SetTerminalModes(terminal->GetTerminalID(), terminal->GetTerminalModes(),
                             terminal->Enable());
            return;
        }
        case RequestType::kSetMediaControl:
            SetMediaControlInfo(static_cast<RTSetMediaControl*>(request)->GetMediaControlInfo());
            return;
        case RequestType::kSecureCall: {
            DWORD flags = 0;
            {
                const ObjectLockGuard guard(this);
                flags = callInfo_.dwCallParamFlags | LINECALLPARAMFLAGS_SECURE;
            }
            SetCallParameterFlags(flags);
            return;
        }
        case RequestType::kSetCallParams: {
            const auto* params = static_cast<RTSetCallParams*>(request);
            SetBearerMode(params->GetBearerMode());
            SetDialParameters(params->GetDialParams());
            return;
        }
        case RequestType::kSetCallData: {
            const auto* data = static_cast<RTSetCallData*>(request);
            const SIZEDDATA& block = data->GetBlock(CallDataBlock::kCallData);
            StoreCallData(block.GetPtr(), block.GetSize());
            return;
        }
        case RequestType::kSwapHold: {
            CTSPICallAppearance* other = static_cast<RTSwapHold*>(request)->GetHoldingCall();
            // Types are swapped only between a call and its attached holding call, and only when
            // neither is a conference.
            if (other == nullptr || GetAttachedCall() != other ||
                GetCallType() == CallType::kConference ||
                other->GetCallType() == CallType::kConference) {
                return;
            }
            const CallType mine = GetCallType();
            SetCallType(other->GetCallType());
            other->SetCallType(mine);
            return;
        }
        case RequestType::kReleaseUserInfo:
            ReleaseUserUserInfo();
            return;
        case RequestType::kSetQualityOfService: {
            const auto* qos = static_cast<RTSetQualityOfService*>(request);
            const SIZEDDATA& sending = qos->GetBlock(QualityOfServiceBlock::kSendingFlowspec);
            const SIZEDDATA& receiving = qos->GetBlock(QualityOfServiceBlock::kReceivingFlowspec);
            SetFlowSpecs(sending.GetPtr(), sending.GetSize(), receiving.GetPtr(),
                         receiving.GetSize());
            return;
        }
        case RequestType::kSetCallTreatment:
            SetTreatment(
                static_cast<RTSetCallTreatment*>(request)->Get(CallTreatmentField::kTreatment));
            return;
        case RequestType::kGenerateDigits:
        case RequestType::kGenerateTone: {
            const DWORD endToEndId =
                type == RequestType::kGenerateDigits
                    ? static_cast<RTGenerateDigits*>(request)->GetIdentifier()
                    : static_cast<RTGenerateTone*>(request)->GetIdentifier();
            // LINE_GENERATE carries the request's end-to-end identifier and the current tick
            // count.
            SendLineEvent(LINE_GENERATE, LINEGENERATETERM_DONE, endToEndId,
                          platform::GetTickCount());
            return;
        }
        default:
            return;
    }
}
