// The framework's further TSPI functions for a call's media and its place on the switch:
// gathering, generating and monitoring digits, generating and monitoring tones, park and
// unpark, call treatment and quality of service (tapi/TspiFrameworkExportList.h).
//
// Each checks its call handle (or line handle and address id) first, reads a text TAPI passes
// into dialable addresses where the operation takes one, and hands the rest to the call or
// address, which checks the values against its capabilities.
#include "framework/CServiceProvider.h"
#include "framework/CTSPIAddressInfo.h"
#include "framework/CTSPICallAppearance.h"
#include "framework/CTSPILineConnection.h"
#include "framework/ExportSupport.h"
#include "tapi/Tspi.h"

extern "C" {

LONG TSPI_lineGatherDigits(HDRVCALL hdCall, DWORD dwEndToEndID, DWORD dwDigitModes,
                           LPWSTR lpsDigits, DWORD dwNumDigits, LPCWSTR lpszTerminationDigits,
                           DWORD dwFirstDigitTimeout, DWORD dwInterDigitTimeout) {
    return WithCallOnLine(hdCall, [&](CTSPICallAppearance& call) {
        return call.GatherDigits(dwEndToEndID, dwDigitModes, lpsDigits, dwNumDigits,
                                 lpszTerminationDigits, dwFirstDigitTimeout, dwInterDigitTimeout);
    });
}

LONG TSPI_lineGenerateDigits(HDRVCALL hdCall, DWORD dwEndToEndID, DWORD dwDigitMode,
                             LPCWSTR lpszDigits, DWORD dwDuration) {
    return WithCallOnLine(hdCall, [&](CTSPICallAppearance& call) {
        return call.GenerateDigits(dwEndToEndID, dwDigitMode, lpszDigits, dwDuration);
    });
}

LONG TSPI_lineGenerateTone(HDRVCALL hdCall, DWORD dwEndToEndID, DWORD dwToneMode, DWORD dwDuration,
                           DWORD dwNumTones, const LINEGENERATETONE* lpTones) {
    return WithCallOnLine(hdCall, [&](CTSPICallAppearance& call) {
        return call.GenerateTone(dwEndToEndID, dwToneMode, dwDuration, dwNumTones, lpTones);
    });
}

LONG TSPI_lineMonitorDigits(HDRVCALL hdCall, DWORD dwDigitModes) {
    return WithCallOnLine(
        hdCall, [&](CTSPICallAppearance& call) { return call.MonitorDigits(dwDigitModes); });
}

LONG TSPI_lineMonitorTones(HDRVCALL hdCall, DWORD dwToneListID, const LINEMONITORTONE* lpToneList,
                           DWORD dwNumEntries) {
    return WithCallOnLine(hdCall, [&](CTSPICallAppearance& call) {
        return call.MonitorTones(dwToneListID, lpToneList, dwNumEntries);
    });
}

LONG TSPI_linePark(DRV_REQUESTID dwRequestID, HDRVCALL hdCall, DWORD dwParkMode,
                   LPCWSTR lpszDirAddress, VARSTRING* lpNonDirAddress) {
    return WithCallOnLine(hdCall, [&](CTSPICallAppearance& call) -> LONG {
        // A directed park names where the call goes: its text, read as dialable addresses,
        // must give one. A non-directed park takes no address.
        if ((dwParkMode & LINEPARKMODE_DIRECTED) == 0) {
            return call.Park(dwRequestID, dwParkMode, nullptr, lpNonDirAddress);
        }
        CTSPIAddressInfo* address = call.GetAddressOwner();
        if (address == nullptr) return LINEERR_INVALCALLHANDLE;
        DialAddressList destination;
        if (const LONG result =
                ReadDialableText(*call.GetLineOwner(), *address, lpszDirAddress, destination);
            result != 0) {
            return result;
        }
        return call.Park(dwRequestID, dwParkMode, &destination, lpNonDirAddress);
    });
}

LONG TSPI_lineUnpark(DRV_REQUESTID dwRequestID, HDRVLINE hdLine, DWORD dwAddressID,
                     HTAPICALL htCall, LPHDRVCALL lphdCall, LPCWSTR lpszDestAddress) {
    // A refused unpark leaves the driver handle null.
    if (lphdCall != nullptr) *lphdCall = nullptr;
    return GuardExport([&]() -> LONG {
        const RefPtr<CTSPIConnection> connection = CheckLineHandle(hdLine);
        auto* line = dynamic_cast<CTSPILineConnection*>(connection.Get());
        if (line == nullptr) return LINEERR_INVALLINEHANDLE;
        if (!CheckAddressId(*line, dwAddressID)) return LINEERR_INVALADDRESSID;
        CTSPIAddressInfo* address = line->GetAddress(dwAddressID);
        if (address == nullptr) return LINEERR_INVALADDRESSID;
        DialAddressList destination;
        if (const LONG result = ReadDialableText(*line, *address, lpszDestAddress, destination);
            result != 0) {
            return result;
        }
        return address->Unpark(dwRequestID, htCall, lphdCall, destination);
    });
}

LONG TSPI_lineSetCallTreatment(DRV_REQUESTID dwRequestID, HDRVCALL hdCall, DWORD dwTreatment) {
    return WithCallOnLine(hdCall, [&](CTSPICallAppearance& call) {
        return call.SetCallTreatment(dwRequestID, dwTreatment);
    });
}

LONG TSPI_lineSetCallQualityOfService(DRV_REQUESTID dwRequestID, HDRVCALL hdCall,
                                      LPVOID lpSendingFlowspec, DWORD dwSendingFlowspecSize,
                                      LPVOID lpReceivingFlowspec, DWORD dwReceivingFlowspecSize) {
    return WithCallOnLine(hdCall, [&](CTSPICallAppearance& call) {
        return call.SetQualityOfService(dwRequestID, lpSendingFlowspec, dwSendingFlowspecSize,
                                        lpReceivingFlowspec, dwReceivingFlowspecSize);
    });
}

}  // extern "C"
