// The TAPI host's call functions: each calls the provider's export of the same name.
#include "tapi/host/TapiHost.h"

namespace tapi {

// The driver call handle is whatever the provider wrote into outcome.call, and it stays null if
// the provider writes nothing. A positive result is a request id whose completion arrives later in
// Events().
CallOutcome TapiHost::MakeCall(DRV_REQUESTID request_id, HDRVLINE line, HTAPICALL tapi_call,
                               const WCHAR* destination, DWORD country_code,
                               const LINECALLPARAMS* params) {
    CallOutcome outcome;
    outcome.result = exports_.lineMakeCall(request_id, line, tapi_call, &outcome.call,
                                           destination, country_code, params);
    return outcome;
}

// The same out-handle rule as MakeCall applies. destination and group_id reach the provider
// unchanged.
CallOutcome TapiHost::Pickup(DRV_REQUESTID request_id, HDRVLINE line, DWORD address_id,
                             HTAPICALL tapi_call, const WCHAR* destination,
                             const WCHAR* group_id) {
    CallOutcome outcome;
    outcome.result = exports_.linePickup(request_id, line, address_id, tapi_call, &outcome.call,
                                         destination, group_id);
    return outcome;
}

LONG TapiHost::Answer(DRV_REQUESTID request_id, HDRVCALL call) {
    // Sends no user-user information: a null buffer of size 0.
    return exports_.lineAnswer(request_id, call, nullptr, 0);
}

LONG TapiHost::Hold(DRV_REQUESTID request_id, HDRVCALL call) {
    return exports_.lineHold(request_id, call);
}

LONG TapiHost::Unhold(DRV_REQUESTID request_id, HDRVCALL call) {
    return exports_.lineUnhold(request_id, call);
}

LONG TapiHost::Drop(DRV_REQUESTID request_id, HDRVCALL call) {
    // As in Answer, no user-user information goes with the drop.
    return exports_.lineDrop(request_id, call, nullptr, 0);
}

// The caller must set info's dwTotalSize. A short buffer is not regrown here, unlike the
// self-sizing queries.
LONG TapiHost::GetCallInfo(HDRVCALL call, LINECALLINFO* info) {
    return exports_.lineGetCallInfo(call, info);
}

LONG TapiHost::GetCallStatus(HDRVCALL call, LINECALLSTATUS* status) {
    return exports_.lineGetCallStatus(call, status);
}

LONG TapiHost::CloseCall(HDRVCALL call) { return exports_.lineCloseCall(call); }

LONG TapiHost::MonitorMedia(HDRVCALL call, DWORD media_modes) {
    return exports_.lineMonitorMedia(call, media_modes);
}

LONG TapiHost::SetDefaultMediaDetection(HDRVLINE line, DWORD media_modes) {
    return exports_.lineSetDefaultMediaDetection(line, media_modes);
}

}  // namespace tapi
