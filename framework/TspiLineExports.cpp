// TSPI exports addressed to a line, by driver line handle or by line device id.
//
// Each checks its handle or id first, and its address id where it takes one. Capabilities,
// status, open, close and the line-state messages go to the line; a request for anything else
// that passes its checks is answered LINEERR_OPERATIONUNAVAIL (calls, addresses).
#include <string>

#include "framework/CTSPILineConnection.h"
#include "framework/ExportSupport.h"
#include "framework/LiveObjectTable.h"
#include "platform/WideText.h"
#include "tapi/Tspi.h"

namespace {

// The checks of a line-handle export, then LINEERR_OPERATIONUNAVAIL.
LONG ForLineHandle(HDRVLINE hdLine) {
    return GuardExport([&]() -> LONG {
        if (!CheckLineHandle(hdLine)) return LINEERR_INVALLINEHANDLE;
        return LINEERR_OPERATIONUNAVAIL;
    });
}

// The checks of a line-handle export that names an address, then LINEERR_OPERATIONUNAVAIL.
LONG ForLineAddress(HDRVLINE hdLine, DWORD addressId) {
    return GuardExport([&]() -> LONG {
        RefPtr<CTSPIConnection> line = CheckLineHandle(hdLine);
        if (!line) return LINEERR_INVALLINEHANDLE;
        if (!CheckAddressId(*line, addressId)) return LINEERR_INVALADDRESSID;
        return LINEERR_OPERATIONUNAVAIL;
    });
}

// A checked line connection that is a line device runs `body`; another kind of line
// connection offers no line operations.
template <typename Body>
LONG WithLine(const RefPtr<CTSPIConnection>& connection, LONG refused, Body&& body) {
    if (!connection) return refused;
    auto* line = dynamic_cast<CTSPILineConnection*>(connection.Get());
    if (line == nullptr) return LINEERR_OPERATIONUNAVAIL;
    return body(*line);
}

// A text argument as a wide string; null becomes empty.
std::u16string TextArgument(LPCWSTR text) {
    return text != nullptr ? std::u16string(text) : std::u16string();
}

}  // namespace

extern "C" {

// ---- By line device id ----------------------------------------------------------------------

LONG TSPI_lineGetDevCaps(DWORD dwDeviceID, DWORD dwTSPIVersion, DWORD dwExtVersion,
                         LINEDEVCAPS* lpLineDevCaps) {
    return GuardExport([&]() -> LONG {
        return WithLine(CheckLineDeviceId(dwDeviceID, DeviceIdCheck::kFull), LINEERR_BADDEVICEID,
                        [&](CTSPILineConnection& line) {
                            return line.GatherCapabilities(dwTSPIVersion, dwExtVersion,
                                                           lpLineDevCaps);
                        });
    });
}

LONG TSPI_lineGetAddressCaps(DWORD dwDeviceID, DWORD dwAddressID, DWORD /*dwTSPIVersion*/,
                             DWORD /*dwExtVersion*/, LINEADDRESSCAPS* /*lpAddressCaps*/) {
    return GuardExport([&]() -> LONG {
        RefPtr<CTSPIConnection> line = CheckLineDeviceId(dwDeviceID, DeviceIdCheck::kFull);
        if (!line) return LINEERR_BADDEVICEID;
        if (!CheckAddressId(*line, dwAddressID)) return LINEERR_INVALADDRESSID;
        return LINEERR_OPERATIONUNAVAIL;
    });
}

LONG TSPI_lineOpen(DWORD dwDeviceID, HTAPILINE htLine, LPHDRVLINE lphdLine,
                   DWORD dwTSPIVersion, LINEEVENT lpfnEventProc) {
    // A refused open leaves the driver handle null.
    if (lphdLine != nullptr) *lphdLine = nullptr;
    return GuardExport([&]() -> LONG {
        return WithLine(CheckLineDeviceId(dwDeviceID, DeviceIdCheck::kFull), LINEERR_BADDEVICEID,
                        [&](CTSPILineConnection& line) -> LONG {
                            if (lphdLine == nullptr) return LINEERR_INVALPOINTER;
                            const LONG result = line.Open(htLine, lpfnEventProc, dwTSPIVersion);
                            if (result == 0) *lphdLine = ToLineHandle(&line);
                            return result;
                        });
    });
}

// ---- By driver line handle ------------------------------------------------------------------

LONG TSPI_lineClose(HDRVLINE hdLine) {
    return GuardExport([&]() -> LONG {
        return WithLine(CheckLineHandle(hdLine), LINEERR_INVALLINEHANDLE,
                        [](CTSPILineConnection& line) { return line.Close(); });
    });
}

LONG TSPI_lineGetAddressID(HDRVLINE hdLine, LPDWORD /*lpdwAddressID*/, DWORD /*dwAddressMode*/,
                           LPCWSTR /*lpsAddress*/, DWORD /*dwSize*/) {
    return ForLineHandle(hdLine);
}

LONG TSPI_lineGetAddressStatus(HDRVLINE hdLine, DWORD dwAddressID,
                               LINEADDRESSSTATUS* /*lpAddressStatus*/) {
    return ForLineAddress(hdLine, dwAddressID);
}

LONG TSPI_lineGetLineDevStatus(HDRVLINE hdLine, LINEDEVSTATUS* lpLineDevStatus) {
    return GuardExport([&]() -> LONG {
        return WithLine(CheckLineHandle(hdLine), LINEERR_INVALLINEHANDLE,
                        [&](CTSPILineConnection& line) {
                            return line.GatherStatus(lpLineDevStatus);
                        });
    });
}

LONG TSPI_lineGetNumAddressIDs(HDRVLINE hdLine, LPDWORD lpdwNumAddressIDs) {
    return GuardExport([&]() -> LONG {
        RefPtr<CTSPIConnection> line = CheckLineHandle(hdLine);
        if (!line) return LINEERR_INVALLINEHANDLE;
        if (lpdwNumAddressIDs == nullptr) return LINEERR_INVALPOINTER;
        *lpdwNumAddressIDs = line->GetAddressCount();
        return 0;
    });
}

LONG TSPI_lineGetID(HDRVLINE hdLine, DWORD dwAddressID, HDRVCALL hdCall, DWORD dwSelect,
                    VARSTRING* lpDeviceID, LPCWSTR lpszDeviceClass, HANDLE hTargetProcess) {
    return GuardExport([&]() -> LONG {
        // Device classes are kept in lower case.
        const std::u16string deviceClass = platform::FoldCase(TextArgument(lpszDeviceClass));
        switch (dwSelect) {
            case LINECALLSELECT_LINE: {
                RefPtr<CTSPIConnection> line = CheckLineHandle(hdLine);
                if (!line) return LINEERR_INVALLINEHANDLE;
                return line->GetID(deviceClass, lpDeviceID, hTargetProcess);
            }
            case LINECALLSELECT_ADDRESS: {
                RefPtr<CTSPIConnection> line = CheckLineHandle(hdLine);
                if (!line) return LINEERR_INVALLINEHANDLE;
                if (!CheckAddressId(*line, dwAddressID)) return LINEERR_INVALADDRESSID;
                return LINEERR_OPERATIONUNAVAIL;
            }
            case LINECALLSELECT_CALL: {
                RefPtr<CTSPICallAppearance> call = CheckCallHandle(hdCall);
                if (!call) return LINEERR_INVALCALLHANDLE;
                return call->GetID(deviceClass, lpDeviceID, hTargetProcess);
            }
            default:
                return LINEERR_INVALPARAM;
        }
    });
}

}  // extern "C"
