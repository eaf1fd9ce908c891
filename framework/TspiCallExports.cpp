// TSPI exports addressed to a call, by driver call handle.
//
// Each checks the call handle. A request that passes its check is answered
// LINEERR_OPERATIONUNAVAIL: calls offer no operations of their own (answer, drop, hold,
// information and status).
#include "framework/ExportSupport.h"
#include "tapi/Tspi.h"

namespace {

LONG ForCallHandle(HDRVCALL hdCall) {
    return GuardExport([&]() -> LONG {
        if (!CheckCallHandle(hdCall)) return LINEERR_INVALCALLHANDLE;
        return LINEERR_OPERATIONUNAVAIL;
    });
}

}  // namespace

extern "C" {

LONG TSPI_lineAnswer(DRV_REQUESTID /*dwRequestID*/, HDRVCALL hdCall,
                     LPCSTR /*lpsUserUserInfo*/, DWORD /*dwSize*/) {
    return ForCallHandle(hdCall);
}

LONG TSPI_lineCloseCall(HDRVCALL hdCall) { return ForCallHandle(hdCall); }

LONG TSPI_lineDrop(DRV_REQUESTID /*dwRequestID*/, HDRVCALL hdCall, LPCSTR /*lpsUserUserInfo*/,
                   DWORD /*dwSize*/) {
    return ForCallHandle(hdCall);
}

LONG TSPI_lineGetCallAddressID(HDRVCALL hdCall, LPDWORD /*lpdwAddressID*/) {
    return ForCallHandle(hdCall);
}

LONG TSPI_lineGetCallInfo(HDRVCALL hdCall, LINECALLINFO* /*lpCallInfo*/) {
    return ForCallHandle(hdCall);
}

LONG TSPI_lineGetCallStatus(HDRVCALL hdCall, LINECALLSTATUS* /*lpCallStatus*/) {
    return ForCallHandle(hdCall);
}

LONG TSPI_lineHold(DRV_REQUESTID /*dwRequestID*/, HDRVCALL hdCall) {
    return ForCallHandle(hdCall);
}

LONG TSPI_lineMonitorMedia(HDRVCALL hdCall, DWORD /*dwMediaModes*/) {
    return ForCallHandle(hdCall);
}

LONG TSPI_lineSetAppSpecific(HDRVCALL hdCall, DWORD /*dwAppSpecific*/) {
    return ForCallHandle(hdCall);
}

LONG TSPI_lineSetCallData(DRV_REQUESTID /*dwRequestID*/, HDRVCALL hdCall, LPVOID /*lpCallData*/,
                          DWORD /*dwSize*/) {
    return ForCallHandle(hdCall);
}

LONG TSPI_lineSetCallParams(DRV_REQUESTID /*dwRequestID*/, HDRVCALL hdCall,
                            DWORD /*dwBearerMode*/, DWORD /*dwMinRate*/, DWORD /*dwMaxRate*/,
                            const LINEDIALPARAMS* /*lpDialParams*/) {
    return ForCallHandle(hdCall);
}

LONG TSPI_lineSetMediaMode(HDRVCALL hdCall, DWORD /*dwMediaMode*/) {
    return ForCallHandle(hdCall);
}

LONG TSPI_lineUnhold(DRV_REQUESTID /*dwRequestID*/, HDRVCALL hdCall) {
    return ForCallHandle(hdCall);
}

}  // extern "C"
