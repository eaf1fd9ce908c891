/*
 * Keeps a conference call's member list and the list of calls pointed at it as conference owner,
 * and turns TAPI's prepare-add, add and remove requests into queued call requests. Members join in
 * OnRelatedCallStateChange when they reach CONFERENCED. They leave through RemoveConferenceMember,
 * which relies on UnlistMember to edit the list under the conference's lock. Both lists hold one
 * reference per call, and every reader gets copies with their own references, so members are
 * called with no lock held. ReleaseOwnedCalls clears the ownership links on IDLE, and the
 * destructor clears them again; completed remove requests come back through OnRequestComplete.
 */
#include "framework/CTSPIConferenceCall.h"

#include <algorithm>
#include <utility>

#include "framework/CTSPIAddressInfo.h"
#include "framework/CTSPICallHub.h"
#include "framework/CTSPILineConnection.h"
#include "framework/CallParamsCopy.h"
#include "framework/DynamicCreate.h"
#include "framework/LiveObjectTable.h"
#include "framework/ObjectLockGuard.h"
#include "framework/RequestPayloads.h"
#include "tapi/Tapi.h"

namespace {
// Registers a factory for this class under the name "CTSPIConferenceCall" at static
// initialisation.
const TDynamicCreate::TFactory<CTSPIConferenceCall> conferenceFactory("CTSPIConferenceCall");

using CallList = std::vector<RefPtr<CTSPICallAppearance>>;

// Compares addresses only, so a call counts as listed just when that exact object is held in the
// list.
bool Lists(const CallList& calls, const CTSPICallAppearance* call) {
    return std::any_of(calls.begin(), calls.end(),
                       [call](const RefPtr<CTSPICallAppearance>& c) { return c.Get() == call; });
}

// Passes the conference along so that each call can tell whether it still names this conference
// before its owner is cleared.
void ClearOwner(const CallList& calls, const CTSPIConferenceCall* conference) {
    for (const RefPtr<CTSPICallAppearance>& call : calls) call->ClearConferenceOwner(conference);
}
}  // namespace

// The type is set at construction; PrepareAddToConference refuses any call whose type is no longer
// kConference.
CTSPIConferenceCall::CTSPIConferenceCall() { SetCallType(CallType::kConference); }

CTSPIConferenceCall::~CTSPIConferenceCall() {
    // No other thread reaches a conference being destroyed: its list needs no lock.
    ClearOwner(owned_, this);
}

// ---- Members -----------------------------------------------------------------------------------

std::size_t CTSPIConferenceCall::GetConferenceCount() {
    // The count is read under the lock, but it may be stale as soon as the lock is released.
    const ObjectLockGuard guard(this);
    return members_.size();
}

bool CTSPIConferenceCall::IsConferenceMember(const CTSPICallAppearance* call) {
    const ObjectLockGuard guard(this);
    return Lists(members_, call);
}

RefPtr<CTSPICallAppearance> CTSPIConferenceCall::GetFirstConferenceMember() {
    const ObjectLockGuard guard(this);
    if (members_.empty()) return {};
    // Share takes a new reference, so the caller's pointer stays valid even if the member leaves
    // the list right after the lock is released.
    return RefPtr<CTSPICallAppearance>::Share(members_.front().Get());
}

// The copy is built under the lock with one new reference per member, so callers such as
// OnCallStateChange can iterate it and call members with no lock held.
std::vector<RefPtr<CTSPICallAppearance>> CTSPIConferenceCall::GetConferenceMembers() {
    std::vector<RefPtr<CTSPICallAppearance>> copy;
    const ObjectLockGuard guard(this);
    copy.reserve(members_.size());
    for (const RefPtr<CTSPICallAppearance>& member : members_) {
        copy.push_back(RefPtr<CTSPICallAppearance>::Share(member.Get()));
    }
    return copy;
}

// Membership and the address caps are read without the conference's lock, which is taken only for
// the LAST check. Without an address the caps count as NONE. Example: with LAST and members A, B,
// C joined in that order, only C may leave.
bool CTSPIConferenceCall::CanRemoveFromConference(const CTSPICallAppearance* call) {
    if (!IsConferenceMember(call)) return false;
    CTSPIAddressInfo* address = GetAddressOwner();
    const DWORD caps = address != nullptr ? address->GetAddressCaps().dwRemoveFromConfCaps : 0;
    if (caps == LINEREMOVEFROMCONF_NONE) return false;
    if (caps != LINEREMOVEFROMCONF_LAST) return true;
    const ObjectLockGuard guard(this);
    return !members_.empty() && members_.back().Get() == call;
}

// Example: three members, and one of them is unlisted, gives 2; a call that is not listed gives -1
// and leaves `removed` untouched.
long CTSPIConferenceCall::UnlistMember(CTSPICallAppearance* call,
                                       RefPtr<CTSPICallAppearance>& removed) {
    const ObjectLockGuard guard(this);
    const auto found =
        std::find_if(members_.begin(), members_.end(),
                     [call](const RefPtr<CTSPICallAppearance>& m) { return m.Get() == call; });
    if (found == members_.end()) return -1;
    // The list's reference moves out before the erase, so the erase releases nothing under the
    // lock and any last release happens in the caller.
    removed = std::move(*found);
    members_.erase(found);
    return static_cast<long>(members_.size());
}

void CTSPIConferenceCall::NoteOwnedCall(CTSPICallAppearance* call) {
    const ObjectLockGuard guard(this);
    // A call is noted once however often it is named owner, so each call holds one reference here
    // at most.
    if (!Lists(owned_, call)) owned_.push_back(RefPtr<CTSPICallAppearance>::Share(call));
}

void CTSPIConferenceCall::ReleaseOwnedCalls() {
    CallList owned;
    {
        const ObjectLockGuard guard(this);
        // The list is swapped out under the lock, leaving owned_ empty, so a second call (IDLE,
        // then the destructor) finds nothing left to clear.
        owned.swap(owned_);
    }
    // The references go with no lock held: a call released last is handed to the provider.
    ClearOwner(owned, this);
}

void CTSPIConferenceCall::RemoveConferenceMember(CTSPICallAppearance* call) {
    // Holds the conference alive for the rest of this method, since clearing owners and going IDLE
    // may drop the other references to it.
    const RefPtr<CTSPICallAppearance> keepConference = RefPtr<CTSPICallAppearance>::Share(this);
    RefPtr<CTSPICallAppearance> removed;
    const long left = UnlistMember(call, removed);
    // A call that was not a member is ignored without touching its owner or the conference's
    // state.
    if (left < 0) return;
    removed->ClearConferenceOwner(this);

    // Trace: with members A and B, removing A leaves 1. B is fetched and removed recursively,
    // which leaves 0 and sets the conference IDLE. B then gets the address's
    // remove-from-conference state if it is still CONFERENCED. With three members, one removal
    // leaves 2 and nothing more happens.
    if (left == 0) {
        SetCallState(LINECALLSTATE_IDLE, 0, 0, true);
        return;
    }
    if (left != 1) return;
    // The last member leaves too (which leaves the conference empty and IDLE) and takes the
    // address's remove-from-conference state.
    const RefPtr<CTSPICallAppearance> last = GetFirstConferenceMember();
    if (!last) return;
    // The recursion goes one level deep at most: the inner call finds 0 members left and returns
    // after setting IDLE.
    RemoveConferenceMember(last.Get());
    if (last->GetCallState() != LINECALLSTATE_CONFERENCED) return;
    CTSPIAddressInfo* address = GetAddressOwner();
    DWORD state = address != nullptr ? address->GetAddressCaps().dwRemoveFromConfState : 0;
    // A state of IDLE, or 0 when there is no address, becomes CONNECTED, so the last member is
    // never sent IDLE here.
    if (state == LINECALLSTATE_IDLE || state == 0) state = LINECALLSTATE_CONNECTED;
    last->SetCallState(state, 0, 0, true);
}

// ---- TAPI's conference requests
// ------------------------------------------------------------------

LONG CTSPIConferenceCall::PrepareAddToConference(DRV_REQUESTID requestId, HTAPICALL htConsultCall,
                                                 HDRVCALL* hdConsultCall,
                                                 const LINECALLPARAMS* callParams) {
    // The feature check comes first, so a conference without PREPAREADDCONF fails before any
    // parameters are copied.
    if ((GetCallFeatures() & LINECALLFEATURE_PREPAREADDCONF) == 0) {
        return LINEERR_OPERATIONUNAVAIL;
    }
    CallParamsCopy params;
    if (callParams != nullptr) {
        // The line's defaults are applied to the private copy, never to the caller's
        // LINECALLPARAMS; a non-zero result from either step is returned as it is.
        if (CallParamsCopy::Make(callParams, params) != 0) return LINEERR_INVALCALLPARAMS;
        CTSPILineConnection* line = GetLineOwner();
        if (line != nullptr) {
            if (const LONG result = line->ApplyCallParamDefaults(*params.Get()); result != 0) {
                return result;
            }
        }
    }
    if (GetCallType() != CallType::kConference) return LINEERR_INVALCONFCALLHANDLE;
    CTSPIAddressInfo* address = GetAddressOwner();
    if (address == nullptr) return LINEERR_CALLUNAVAIL;
    // Example: with dwMaxNumConference 3, a conference that already has 2 members gets
    // CONFERENCEFULL, because 2 + 1 >= 3; a maximum of 0 or 1 refuses every prepare.
    if (GetConferenceCount() + 1 >= address->GetAddressCaps().dwMaxNumConference) {
        return LINEERR_CONFERENCEFULL;
    }
    CTSPICallAppearance* consult = address->CreateCallAppearance(
        htConsultCall, 0, LINECALLORIGIN_UNKNOWN, LINECALLREASON_UNKNOWN);
    if (consult == nullptr) return LINEERR_CALLUNAVAIL;
    SetFlags(kPlacedByMakeCall);
    // Attaching the new call lets OnRelatedCallStateChange recognise it later as the consultation
    // call, both when it joins and when it goes IDLE.
    AttachCall(consult);
    auto request =
        MakeRefPtr<RTPrepareAddToConference>(GetLineOwner(), this, consult, requestId, std::move(params));
    // QueueCallRequest returns the request id on success; anything else undoes the attach and the
    // new call appearance before failing.
    if (QueueCallRequest(std::move(request), requestId) != static_cast<LONG>(requestId)) {
        AttachCall(nullptr);
        address->RemoveCallAppearance(consult);
        return LINEERR_OPERATIONFAILED;
    }
    // The handle is written only after the request was queued, so TAPI never gets a handle to a
    // call that was removed again.
    if (hdConsultCall != nullptr) *hdConsultCall = ToCallHandle(consult);
    return static_cast<LONG>(requestId);
}

LONG CTSPIConferenceCall::AddToConference(DRV_REQUESTID requestId, CTSPICallAppearance* call) {
    if (call == nullptr || (call->GetCallFeatures() & LINECALLFEATURE_ADDTOCONF) == 0) {
        return LINEERR_OPERATIONUNAVAIL;
    }
    CTSPIAddressInfo* address = GetAddressOwner();
    const LINEADDRESSCAPS caps = address != nullptr ? address->GetAddressCaps() : LINEADDRESSCAPS{};
    // A consultation call is always accepted. Any other call must not be a conference itself, the
    // address needs CONFERENCEMAKE, and a call on another address also needs the line's
    // CROSSADDRCONF.
    if (call->GetCallType() != CallType::kConsultation) {
        CTSPILineConnection* line = GetLineOwner();
        const DWORD devCapFlags = line != nullptr ? line->GetLineDevCaps().dwDevCapFlags : 0;
        const bool crossAddress = call->GetAddressOwner() != address;
        if (call->GetCallType() == CallType::kConference ||
            (caps.dwAddrCapFlags & LINEADDRCAPFLAGS_CONFERENCEMAKE) == 0 ||
            (crossAddress && (devCapFlags & LINEDEVCAPFLAGS_CROSSADDRCONF) == 0)) {
            return LINEERR_INVALCONSULTCALLHANDLE;
        }
    }
    const DWORD state = GetCallState();
    const bool heldOk = state == LINECALLSTATE_ONHOLD &&
                        (caps.dwAddrCapFlags & LINEADDRCAPFLAGS_CONFERENCEHELD) != 0;
    // The conference must be ONHOLDPENDCONF, or ONHOLD on an address with CONFERENCEHELD.
    if (state != LINECALLSTATE_ONHOLDPENDCONF && !heldOk) return LINEERR_INVALCALLSTATE;
    CTSPIConferenceCall* previousOwner = call->GetConferenceOwner();
    // The owner is set before queueing and restored to the previous owner if queueing fails.
    call->SetConferenceOwner(this);
    auto request = MakeRefPtr<RTAddToConference>(GetLineOwner(), this, call, requestId);
    if (QueueCallRequest(std::move(request), requestId) != static_cast<LONG>(requestId)) {
        call->SetConferenceOwner(previousOwner);
        return LINEERR_OPERATIONFAILED;
    }
    return static_cast<LONG>(requestId);
}

LONG CTSPIConferenceCall::RemoveFromConference(DRV_REQUESTID requestId, CTSPICallAppearance* call) {
    if (call == nullptr || (call->GetCallFeatures() & LINECALLFEATURE_REMOVEFROMCONF) == 0) {
        return LINEERR_OPERATIONUNAVAIL;
    }
    if (call->GetCallState() != LINECALLSTATE_CONFERENCED) return LINEERR_INVALCALLSTATE;
    if (!CanRemoveFromConference(call)) return LINEERR_OPERATIONUNAVAIL;
    CTSPILineConnection* line = GetLineOwner();
    if (line == nullptr) return LINEERR_OPERATIONFAILED;
    // Queued straight on the conference's line, whose QueueRequest returns a bool, not a request
    // id.
    auto request = MakeRefPtr<RTRemoveFromConference>(line, call, requestId, this);
    return line->QueueRequest(std::move(request)) ? static_cast<LONG>(requestId) : LINEERR_OPERATIONFAILED;
}

// ---- Overrides ----------------------------------------------------------------------------------

void CTSPIConferenceCall::OnCallStateChange(DWORD state, DWORD /*stateMode*/, DWORD /*mediaMode*/) {
    // The feature setters tell TAPI nothing while the flag is set; the limited features below
    // are what TAPI hears of with the state.
    const bool wasInStateChange = (GetFlags() & kInStateChange) != 0;
    // If this is a nested state change, the outer call keeps the flag, and it is cleared only by
    // the call that set it.
    SetFlags(kInStateChange);
    CTSPICallAppearance::OnCallStateChange(state, 0, 0);
    if (!wasInStateChange) ClearFlags(kInStateChange);

    // The features are masked before the address's filter runs and again after it, so the filter
    // cannot add a feature outside kConferenceCallFeatures.
    DWORD features = GetCallFeatures() & kConferenceCallFeatures;
    if (CTSPIAddressInfo* address = GetAddressOwner()) {
        features = address->OnNewCallFeatures(this, features) & kConferenceCallFeatures;
    }
    SetCallFeatures(features, false);

    // No member is recalculated or notified on IDLE; releasing the owned calls is the only
    // follow-up.
    if (state == LINECALLSTATE_IDLE) {
        // Members, and any other call made to point here, let go of the conference.
        ReleaseOwnedCalls();
        return;
    }
    // Iterates a copy with its own references, so members can be called here with the conference's
    // lock not held.
    for (const RefPtr<CTSPICallAppearance>& member : GetConferenceMembers()) {
        member->RecalcCallFeatures(0);
        if (CTSPICallHub* hub = member->GetCallHub()) {
            // Holds the hub alive while it is notified; old and new state are the member's current
            // state.
            const RefPtr<CTSPICallHub> keepHub = RefPtr<CTSPICallHub>::Share(hub);
            const DWORD memberState = member->GetCallState();
            keepHub->OnCallStateChange(member.Get(), memberState, memberState);
        }
    }
}

void CTSPIConferenceCall::OnRelatedCallStateChange(CTSPICallAppearance* call, DWORD newState,
                                                   DWORD /*oldState*/) {
    // Notifications about null or about the conference itself are ignored.
    if (call == nullptr || call == this) return;
    if (newState == LINECALLSTATE_CONFERENCED) {
        {
            // Duplicates are skipped, so a member reaching CONFERENCED twice is listed once; its
            // owner is set after the lock is released.
            const ObjectLockGuard guard(this);
            if (!Lists(members_, call)) {
                members_.push_back(RefPtr<CTSPICallAppearance>::Share(call));
            }
        }
        call->SetConferenceOwner(this);
        // The attached consultation call joining ends the consultation: both sides detach and the
        // call becomes a normal call.
        if (GetAttachedCall() == call) {
            call->DetachCall();
            DetachCall();
            call->SetCallType(CallType::kNormal);
        }
        call->RecalcCallFeatures(LINECALLSTATE_CONFERENCED);
        return;
    }
    if (newState != LINECALLSTATE_IDLE) return;
    // The attached consultation call going IDLE is handled by OnAttachedCallIdle and detached; it
    // is never treated as a member.
    if (GetAttachedCall() == call) {
        OnAttachedCallIdle(call);
        call->DetachCall();
        DetachCall();
        return;
    }
    // Any other call going IDLE leaves the conference; a non-member is ignored by
    // RemoveConferenceMember.
    RemoveConferenceMember(call);
}

void CTSPIConferenceCall::OnRequestComplete(CTSPIRequest* request, LONG result) {
    if (request == nullptr) return;
    if (request->GetRequestType() == RequestType::kDropCall && request->GetCallInfo() == this) {
        // As for every call: a later lineDrop of the conference queues anew.
        ClearFlags(kDropPending);
        return;
    }
    // Only a successful remove request goes further; failed removals and other request types
    // change nothing here.
    if (request->GetRequestType() != RequestType::kRemoveFromConference || result != 0) return;
    // A conference that went IDLE has let its members go: a late removal changes nothing.
    if (GetCallState() == LINECALLSTATE_IDLE) return;
    CTSPICallAppearance* member = request->GetCallInfo();
    // The member is checked again, since it may have left through another route before the request
    // completed.
    if (member != nullptr && IsConferenceMember(member)) RemoveConferenceMember(member);
}
