// The call on its address: owner, TAPI handle, state setter and the consultation partner.
#include "framework/CTSPIAddressInfo.h"
#include "framework/CTSPICallAppearance.h"
#include "framework/CTSPILineConnection.h"
#include "framework/RequestPayloads.h"
#include "tapi/TapiResults.h"

// The address is stored before the call-ID overload runs, so that overload already finds this
// call's owner. The bearer mode, rate, flags, origin, reason, trunk and completion arguments are
// not used here.
void CTSPICallAppearance::Init(CTSPIAddressInfo* address, DWORD /*bearerMode*/, DWORD /*rate*/,
                               DWORD /*callParamFlags*/, DWORD /*origin*/, DWORD /*reason*/,
                               DWORD /*trunk*/, DWORD /*completionId*/) {
    address_.store(address, std::memory_order_release);
    Init(GetCallID());
}

// Yields null while the call has no address owner, so every caller here must check the result
// before using the line.
CTSPILineConnection* CTSPICallAppearance::GetLineOwner() const {
    const CTSPIAddressInfo* address = GetAddressOwner();
    return address != nullptr ? address->GetLineOwner() : nullptr;
}

// Setting the state the call already has returns at once, and neither address hook fires.
// Otherwise the order is: the pre-change hook runs while GetCallState still reports the old state,
// then the new state is stored, then the post-change hook runs. The mode, media mode and tellTapi
// arguments are ignored.
void CTSPICallAppearance::SetCallState(DWORD state, DWORD /*mode*/, DWORD /*mediaMode*/,
                                       bool /*tellTapi*/) {
    const DWORD oldState = GetCallState();
    if (state == oldState) return;
    CTSPIAddressInfo* address = GetAddressOwner();
    if (address != nullptr) address->OnPreCallStateChange(this, state, oldState);
    callState_.store(state, std::memory_order_release);
    if (address != nullptr) address->OnCallStateChange(this, state, oldState);
}

void CTSPICallAppearance::RecalcCallFeatures(DWORD /*state*/) {}

// This records the partner call in attached_. DetachCall clears it by storing null.
void CTSPICallAppearance::AttachCall(CTSPICallAppearance* call) { attached_.store(call); }

void CTSPICallAppearance::DetachCall() { attached_.store(nullptr); }

void CTSPICallAppearance::OnRelatedCallStateChange(CTSPICallAppearance* /*call*/,
                                                   DWORD /*state*/, DWORD /*oldState*/) {}

// On success the request ID is returned as the result of the asynchronous request.
// LINEERR_OPERATIONFAILED is returned when there is no line owner or the line refuses the request.
LONG CTSPICallAppearance::Pickup(DRV_REQUESTID requestId, const DialAddressList& destination,
                                 std::u16string_view groupId) {
    CTSPILineConnection* line = GetLineOwner();
    if (line == nullptr) return LINEERR_OPERATIONFAILED;
    // The group ID is copied into an owned string because a string_view need not be
    // null-terminated, and the request takes a C string.
    const std::u16string group(groupId);
    auto* request = new RTPickup(line, this, requestId, destination, group.c_str());
    return line->QueueRequest(request) ? static_cast<LONG>(requestId) : LINEERR_OPERATIONFAILED;
}

// Follows the same pattern as Pickup: it needs a line owner, queues an RTUnpark request, and
// answers with the request ID or LINEERR_OPERATIONFAILED.
LONG CTSPICallAppearance::Unpark(DRV_REQUESTID requestId, const DialAddressList& destination) {
    CTSPILineConnection* line = GetLineOwner();
    if (line == nullptr) return LINEERR_OPERATIONFAILED;
    auto* request = new RTUnpark(line, this, requestId, destination);
    return line->QueueRequest(request) ? static_cast<LONG>(requestId) : LINEERR_OPERATIONFAILED;
}
