// TSPI exports addressed to a line that act on calls or offer calls: lineMakeCall, linePickup,
// media detection and the status messages. Each checks its line handle (and address id) first.
#include <string>

#include "framework/CServiceProvider.h"
#include "framework/CTSPIAddressInfo.h"
#include "framework/CTSPILineConnection.h"
#include "framework/CallParamsCopy.h"
#include "framework/ExportSupport.h"
#include "tapi/Tspi.h"

namespace {

// A checked line handle that names a line device runs `body`; another device's handle is
// LINEERR_OPERATIONUNAVAIL here.
template <typename Body>
LONG WithLineOrUnavailable(HDRVLINE hdLine, Body&& body) {
    // `connection` keeps the line referenced while `body` runs; an unknown handle is still
    // LINEERR_INVALLINEHANDLE.
    return GuardExport([&]() -> LONG {
        RefPtr<CTSPIConnection> connection = CheckLineHandle(hdLine);
        if (!connection) return LINEERR_INVALLINEHANDLE;
        auto* line = dynamic_cast<CTSPILineConnection*>(connection.Get());
        if (line == nullptr) return LINEERR_OPERATIONUNAVAIL;
        return body(*line);
    });
}

}  // namespace

extern "C" {

LONG TSPI_lineMakeCall(DRV_REQUESTID dwRequestID, HDRVLINE hdLine, HTAPICALL htCall,
                       LPHDRVCALL lphdCall, LPCWSTR lpszDestAddress, DWORD dwCountryCode,
                       const LINECALLPARAMS* lpCallParams) {
    // A refused call leaves the driver handle null.
    if (lphdCall != nullptr) *lphdCall = nullptr;
    return WithLineOrUnavailable(hdLine, [&](CTSPILineConnection& line) {
        // MakeCall receives lphdCall already cleared, so it fills it only when it creates the
        // call.
        return line.MakeCall(dwRequestID, htCall, lphdCall, lpszDestAddress, dwCountryCode,
                             lpCallParams);
    });
}

LONG TSPI_linePickup(DRV_REQUESTID dwRequestID, HDRVLINE hdLine, DWORD dwAddressID,
                     HTAPICALL htCall, LPHDRVCALL lphdCall, LPCWSTR lpszDestAddress,
                     LPCWSTR lpszGroupID) {
    // Cleared before any check, so every refusal, including a bad line handle, leaves the driver
    // handle null.
    if (lphdCall != nullptr) *lphdCall = nullptr;
    return GuardExport([&]() -> LONG {
        RefPtr<CTSPIConnection> connection = CheckLineHandle(hdLine);
        if (!connection) return LINEERR_INVALLINEHANDLE;
        // The address id is checked on the connection before the line cast, so a bad id gives
        // LINEERR_INVALADDRESSID while a valid id on a non-line connection gives
        // LINEERR_OPERATIONUNAVAIL.
        if (!CheckAddressId(*connection, dwAddressID)) return LINEERR_INVALADDRESSID;
        auto* line = dynamic_cast<CTSPILineConnection*>(connection.Get());
        CTSPIAddressInfo* address = line != nullptr ? line->GetAddress(dwAddressID) : nullptr;
        if (address == nullptr) return LINEERR_OPERATIONUNAVAIL;
        DialAddressList destination;
        // The destination is parsed against this line and address; a nonzero parse result is
        // returned and Pickup is not called.
        if (const LONG result = ReadDialableText(*line, *address, lpszDestAddress, destination);
            result != 0) {
            return result;
        }
        // A null group id becomes an empty group.
        const std::u16string group = lpszGroupID != nullptr ? lpszGroupID : u"";
        return address->Pickup(dwRequestID, htCall, lphdCall, destination, group);
    });
}

LONG TSPI_lineSetDefaultMediaDetection(HDRVLINE hdLine, DWORD dwMediaModes) {
    return WithLineOrUnavailable(hdLine, [&](CTSPILineConnection& line) {
        return line.SetDefaultMediaDetection(dwMediaModes);
    });
}

LONG TSPI_lineConditionalMediaDetection(HDRVLINE hdLine, DWORD dwMediaModes,
                                        const LINECALLPARAMS* lpCallParams) {
    return WithLineOrUnavailable(hdLine, [&](CTSPILineConnection& line) -> LONG {
        // Null parameters are refused before any copy is made.
        if (lpCallParams == nullptr) return LINEERR_INVALCALLPARAMS;
        CallParamsCopy copy;
        // Works on a private copy, so the caller's LINECALLPARAMS is not modified.
        if (CallParamsCopy::Make(lpCallParams, copy) != 0) return LINEERR_INVALCALLPARAMS;
        LINECALLPARAMS& params = *copy.Get();
        // An address-id mode is cleared to 0 and the media modes are taken from dwMediaModes
        // before the line applies its defaults; the result of that check is the detection's
        // answer, and the copy is discarded.
        if (params.dwAddressMode == LINEADDRESSMODE_ADDRESSID) params.dwAddressMode = 0;
        params.dwMediaMode = dwMediaModes;
        return line.ApplyCallParamDefaults(params);
    });
}

LONG TSPI_lineSetStatusMessages(HDRVLINE hdLine, DWORD dwLineStates, DWORD dwAddressStates) {
    return WithLineOrUnavailable(hdLine, [&](CTSPILineConnection& line) {
        return line.SetStatusMessages(dwLineStates, dwAddressStates);
    });
}

}  // extern "C"
