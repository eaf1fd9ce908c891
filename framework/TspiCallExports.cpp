// TSPI exports addressed to a call, by driver call handle.
//
// Each checks the call handle first (a null, forged, stale or deleted call gets
// LINEERR_INVALCALLHANDLE), then hands the request to the call.
#include "framework/CTSPIAddressInfo.h"
#include "framework/ExportSupport.h"
#include "tapi/Tspi.h"

namespace {

// A checked call runs `body`.
template <typename Body>
LONG WithCall(HDRVCALL hdCall, Body&& body) {
    // The body runs only with a call CheckCallHandle returned, and the RefPtr holding it stays in
    // scope until the body returns.
    return GuardExport([&]() -> LONG {
        RefPtr<CTSPICallAppearance> call = CheckCallHandle(hdCall);
        // The handle is checked before any argument, so a bad handle with a null output pointer
        // gets LINEERR_INVALCALLHANDLE, not LINEERR_INVALPOINTER.
        if (!call) return LINEERR_INVALCALLHANDLE;
        return body(*call);
    });
}

}  // namespace

extern "C" {

LONG TSPI_lineAnswer(DRV_REQUESTID dwRequestID, HDRVCALL hdCall, LPCSTR lpsUserUserInfo,
                     DWORD dwSize) {
    return WithCall(hdCall, [&](CTSPICallAppearance& call) {
        return call.Answer(dwRequestID, lpsUserUserInfo, dwSize);
    });
}

// Closing takes no request id: the call's result is the export's.
LONG TSPI_lineCloseCall(HDRVCALL hdCall) {
    return WithCall(hdCall, [](CTSPICallAppearance& call) { return call.Close(); });
}

LONG TSPI_lineDrop(DRV_REQUESTID dwRequestID, HDRVCALL hdCall, LPCSTR lpsUserUserInfo,
                   DWORD dwSize) {
    return WithCall(hdCall, [&](CTSPICallAppearance& call) {
        return call.Drop(dwRequestID, lpsUserUserInfo, dwSize);
    });
}

LONG TSPI_lineGetCallAddressID(HDRVCALL hdCall, LPDWORD lpdwAddressID) {
    return WithCall(hdCall, [&](CTSPICallAppearance& call) -> LONG {
        // Only the address id is asked of GetCallIDs; its other two outputs are passed as null.
        if (lpdwAddressID == nullptr) return LINEERR_INVALPOINTER;
        return call.GetCallIDs(lpdwAddressID, nullptr, nullptr);
    });
}

// The structure pointer goes to the call unchecked here; any check of it is the call's.
LONG TSPI_lineGetCallInfo(HDRVCALL hdCall, LINECALLINFO* lpCallInfo) {
    return WithCall(hdCall,
                    [&](CTSPICallAppearance& call) { return call.GatherCallInfo(lpCallInfo); });
}

LONG TSPI_lineGetCallStatus(HDRVCALL hdCall, LINECALLSTATUS* lpCallStatus) {
    return WithCall(hdCall,
                    [&](CTSPICallAppearance& call) { return call.GatherStatus(lpCallStatus); });
}

LONG TSPI_lineHold(DRV_REQUESTID dwRequestID, HDRVCALL hdCall) {
    return WithCall(hdCall, [&](CTSPICallAppearance& call) { return call.Hold(dwRequestID); });
}

LONG TSPI_lineMonitorMedia(HDRVCALL hdCall, DWORD dwMediaModes) {
    return WithCall(hdCall,
                    [&](CTSPICallAppearance& call) { return call.MonitorMedia(dwMediaModes); });
}

LONG TSPI_lineSetAppSpecific(HDRVCALL hdCall, DWORD dwAppSpecific) {
    return WithCall(hdCall, [&](CTSPICallAppearance& call) {
        return call.SetAppSpecific(dwAppSpecific);
    });
}

LONG TSPI_lineSetCallData(DRV_REQUESTID dwRequestID, HDRVCALL hdCall, LPVOID lpCallData,
                          DWORD dwSize) {
    return WithCall(hdCall, [&](CTSPICallAppearance& call) {
        return call.SetCallData(dwRequestID, lpCallData, dwSize);
    });
}

// All call parameters, including a possibly null dial-parameter pointer, pass through to the call
// as given.
LONG TSPI_lineSetCallParams(DRV_REQUESTID dwRequestID, HDRVCALL hdCall, DWORD dwBearerMode,
                            DWORD dwMinRate, DWORD dwMaxRate, const LINEDIALPARAMS* lpDialParams) {
    return WithCall(hdCall, [&](CTSPICallAppearance& call) {
        return call.SetCallParams(dwRequestID, dwBearerMode, dwMinRate, dwMaxRate, lpDialParams);
    });
}

LONG TSPI_lineSetMediaMode(HDRVCALL hdCall, DWORD dwMediaMode) {
    return WithCall(hdCall, [&](CTSPICallAppearance& call) -> LONG {
        // An unchanged mode succeeds before the owner is looked up: a call whose address is gone
        // still gets 0 when asked for the mode it already has.
        if (dwMediaMode == call.GetCallInfo().dwMediaMode) return 0;
        CTSPIAddressInfo* address = call.GetAddressOwner();
        // A missing owner and an unsupported mode give the same LINEERR_INVALMEDIAMODE.
        if (address == nullptr || !address->CanSupportMediaModes(dwMediaMode)) {
            return LINEERR_INVALMEDIAMODE;
        }
        // The mode is set directly and 0 returned; this export has no request id to complete.
        call.SetMediaMode(dwMediaMode);
        return 0;
    });
}

// Unhold mirrors Hold: the request id and the call are all it passes.
LONG TSPI_lineUnhold(DRV_REQUESTID dwRequestID, HDRVCALL hdCall) {
    return WithCall(hdCall, [&](CTSPICallAppearance& call) { return call.Unhold(dwRequestID); });
}

}  // extern "C"
