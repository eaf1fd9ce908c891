// TSPI exports addressed to a line, by driver line handle or by line device id.
//
// Each checks its handle or id first, and its address id where it takes one. Capabilities,
// status, open and close go to the line, the address's capabilities, status and id to the
// address. The exports that make or offer calls are in TspiLineCallExports.cpp.
#include <string>

#include "framework/CServiceProvider.h"
#include "framework/CTSPIAddressInfo.h"
#include "framework/CTSPILineConnection.h"
#include "framework/ExportSupport.h"
#include "framework/LiveObjectTable.h"
#include "platform/WideText.h"
#include "tapi/Tspi.h"

namespace {

// The application's text up to its NUL, but never past `size` bytes (0: TAPI gave no size, the
// text ends at its NUL).
std::u16string_view BoundedText(LPCWSTR text, DWORD size) {
    // With no size the text is read up to its NUL with no bound, so the caller must supply a
    // terminated string.
    if (size == 0) return std::u16string_view(text);
    // The size is in bytes, so an odd last byte is dropped: a size of 9 gives a limit of 4 WCHARs.
    const std::size_t limit = size / sizeof(WCHAR);
    std::size_t length = 0;
    while (length < limit && text[length] != 0) ++length;
    // Continuing that example, "AB" followed by NUL gives length 2, and four non-NUL characters
    // with no NUL inside the limit give length 4.
    return std::u16string_view(text, length);
}

// A text argument as a wide string; null becomes empty.
std::u16string TextArgument(LPCWSTR text) {
    // Only a non-null pointer is read, and it is read up to its NUL.
    return text != nullptr ? std::u16string(text) : std::u16string();
}

}  // namespace

extern "C" {

// ---- By line device id ----------------------------------------------------------------------

LONG TSPI_lineGetDevCaps(DWORD dwDeviceID, DWORD dwTSPIVersion, DWORD dwExtVersion,
                         LINEDEVCAPS* lpLineDevCaps) {
    return GuardExport([&]() -> LONG {
        // WithLine receives the looked-up connection and the error to report when it names no
        // line.
        return WithLine(CheckLineDeviceId(dwDeviceID, DeviceIdCheck::kFull), LINEERR_BADDEVICEID,
                        [&](CTSPILineConnection& line) {
                            return line.GatherCapabilities(dwTSPIVersion, dwExtVersion,
                                                           lpLineDevCaps);
                        });
    });
}

LONG TSPI_lineGetAddressCaps(DWORD dwDeviceID, DWORD dwAddressID, DWORD dwTSPIVersion,
                             DWORD dwExtVersion, LINEADDRESSCAPS* lpAddressCaps) {
    return GuardExport([&]() -> LONG {
        return WithAddress(CheckLineDeviceId(dwDeviceID, DeviceIdCheck::kFull),
                           LINEERR_BADDEVICEID, dwAddressID, [&](CTSPIAddressInfo& address) {
                               return address.GatherCapabilities(dwTSPIVersion, dwExtVersion,
                                                                 lpAddressCaps);
                           });
    });
}

LONG TSPI_lineOpen(DWORD dwDeviceID, HTAPILINE htLine, LPHDRVLINE lphdLine,
                   DWORD dwTSPIVersion, LINEEVENT lpfnEventProc) {
    // A refused open leaves the driver handle null.
    if (lphdLine != nullptr) *lphdLine = nullptr;
    return GuardExport([&]() -> LONG {
        return WithLine(CheckLineDeviceId(dwDeviceID, DeviceIdCheck::kFull), LINEERR_BADDEVICEID,
                        [&](CTSPILineConnection& line) -> LONG {
                            // Checked after the device id, so a bad id wins over a null pointer.
                            if (lphdLine == nullptr) return LINEERR_INVALPOINTER;
                            const LONG result = line.Open(htLine, lpfnEventProc, dwTSPIVersion);
                            // The handle is written only on success; on failure it stays null from
                            // the clearing above.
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

LONG TSPI_lineGetAddressID(HDRVLINE hdLine, LPDWORD lpdwAddressID, DWORD dwAddressMode,
                           LPCWSTR lpsAddress, DWORD dwSize) {
    return GuardExport([&]() -> LONG {
        return WithLine(CheckLineHandle(hdLine), LINEERR_INVALLINEHANDLE,
                        [&](CTSPILineConnection& line) -> LONG {
                            // A null address is refused before the line is asked, and dwSize
                            // bounds how much of the text is read.
                            if (lpsAddress == nullptr) return LINEERR_INVALADDRESS;
                            return line.GetAddressID(lpdwAddressID, dwAddressMode,
                                                     BoundedText(lpsAddress, dwSize));
                        });
    });
}

LONG TSPI_lineGetAddressStatus(HDRVLINE hdLine, DWORD dwAddressID,
                               LINEADDRESSSTATUS* lpAddressStatus) {
    return GuardExport([&]() -> LONG {
        // The address id is checked inside WithAddress, after the line handle.
        return WithAddress(CheckLineHandle(hdLine), LINEERR_INVALLINEHANDLE, dwAddressID,
                           [&](CTSPIAddressInfo& address) {
                               return address.GatherStatus(lpAddressStatus);
                           });
    });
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
        // Any connection kind answers here; no cast to a line is needed to count addresses.
        RefPtr<CTSPIConnection> line = CheckLineHandle(hdLine);
        if (!line) return LINEERR_INVALLINEHANDLE;
        // Checked after the handle, so a bad handle wins over a null pointer.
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
        // The class is folded once before the select, so each branch gets the same text; a null
        // class becomes an empty one.
        switch (dwSelect) {
            case LINECALLSELECT_LINE: {
                RefPtr<CTSPIConnection> line = CheckLineHandle(hdLine);
                if (!line) return LINEERR_INVALLINEHANDLE;
                return line->GetID(deviceClass, lpDeviceID, hTargetProcess);
            }
            case LINECALLSELECT_ADDRESS: {
                RefPtr<CTSPIConnection> line = CheckLineHandle(hdLine);
                if (!line) return LINEERR_INVALLINEHANDLE;
                // The line was already checked just above, so the error passed here covers only
                // the case where the connection names no line.
                return WithAddress(line, LINEERR_INVALLINEHANDLE, dwAddressID,
                                   [&](CTSPIAddressInfo& address) {
                                       return address.GetID(deviceClass, lpDeviceID,
                                                            hTargetProcess);
                                   });
            }
            case LINECALLSELECT_CALL: {
                // The call branch ignores hdLine and dwAddressID.
                RefPtr<CTSPICallAppearance> call = CheckCallHandle(hdCall);
                if (!call) return LINEERR_INVALCALLHANDLE;
                return call->GetID(deviceClass, lpDeviceID, hTargetProcess);
            }
            default:
                // An unknown select is refused without looking at any handle.
                return LINEERR_INVALPARAM;
        }
    });
}

}  // extern "C"
