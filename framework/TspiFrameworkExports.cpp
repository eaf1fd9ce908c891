// The framework's TSPI functions beyond the provider library's exports
// (tapi/TspiFrameworkExportList.h): forward, terminals, transfer and conference set-up, call
// completion, media control, device status and device-specific requests, media-service-provider
// instances, call-hub tracking and the freeing of dialog instances. The provider library keeps
// them hidden; a provider library built with every framework export offers them to TAPI.
//
// Each checks its handles, ids and selects first, as the exported line and call functions do.
#include "framework/CMSPDriver.h"
#include "framework/CServiceProvider.h"
#include "framework/CTSPIAddressInfo.h"
#include "framework/CTSPICallAppearance.h"
#include "framework/CTSPILineConnection.h"
#include "framework/ExportSupport.h"
#include "framework/ForwardList.h"
#include "framework/LiveObjectTable.h"
#include "framework/MediaControlReader.h"
#include "tapi/Tspi.h"

namespace {

// The line behind a checked handle; null when the connection is no line device.
CTSPILineConnection* AsLine(const RefPtr<CTSPIConnection>& connection) {
    // dynamic_cast of a null pointer yields null, so one test covers both a handle CheckLineHandle
    // rejected and a connection that is not a line device.
    return dynamic_cast<CTSPILineConnection*>(connection.Get());
}

// What lineSetTerminal, lineSetMediaControl and lineDevSpecific act on: the line, and the
// address and call the select (or the arguments) name, each checked; `error` is the TAPI
// result when a check failed.
struct Target {
    // Keeps the reference CheckLineHandle returned for the line and address selects, because
    // `line` is a raw pointer into it; for a call select it stays empty and `call` holds the
    // reference instead.
    RefPtr<CTSPIConnection> lineReference;
    // Filled only for LINECALLSELECT_CALL, so `call.Get()` hands null to the line's handlers for
    // line and address requests.
    RefPtr<CTSPICallAppearance> call;
    CTSPILineConnection* line = nullptr;
    // Null for LINECALLSELECT_LINE; for a call select it is whatever the call reports as its
    // address owner.
    CTSPIAddressInfo* address = nullptr;
    // Zero means every check passed; callers test it before using `line`, which is null whenever
    // `error` is set.
    LONG error = 0;
};

// All pointers stay null in a refused target, so nothing partly checked reaches the caller.
Target Refused(LONG error) {
    Target target;
    target.error = error;
    return target;
}

// LINECALLSELECT_LINE: the line; _ADDRESS: the line's address `addressId`; _CALL: the call
// (and its own line and address). Any other select: LINEERR_INVALPARAM.
Target SelectTarget(HDRVLINE hdLine, DWORD addressId, HDRVCALL hdCall, DWORD select) {
    // The call select is handled first because it uses neither hdLine nor addressId; the line and
    // address selects share the line-handle check below.
    Target target;
    if (select == LINECALLSELECT_CALL) {
        target.call = CheckCallHandle(hdCall);
        if (!target.call) return Refused(LINEERR_INVALCALLHANDLE);
        target.line = target.call->GetLineOwner();
        target.address = target.call->GetAddressOwner();
        // The line is needed by every caller, so a call that reports no owning line is refused as
        // a bad call handle rather than passing a null line on.
        if (target.line == nullptr) return Refused(LINEERR_INVALCALLHANDLE);
        return target;
    }
    // An unknown select is refused before hdLine is looked at, so a bad select wins over a bad
    // line handle.
    if (select != LINECALLSELECT_LINE && select != LINECALLSELECT_ADDRESS) {
        return Refused(LINEERR_INVALPARAM);
    }
    target.lineReference = CheckLineHandle(hdLine);
    target.line = AsLine(target.lineReference);
    if (target.line == nullptr) return Refused(LINEERR_INVALLINEHANDLE);
    if (select == LINECALLSELECT_ADDRESS) {
        // The address id is checked only for the address select; a line select ignores addressId
        // and leaves `address` null.
        if (!CheckAddressId(*target.line, addressId)) return Refused(LINEERR_INVALADDRESSID);
        target.address = target.line->GetAddress(addressId);
    }
    return target;
}

// The line as BuildForwardList sees it: its call-parameter defaults, and its Forward for the
// address named (or for all of them).
class LineForwardTarget final : public ForwardTarget {
public:
    // Built on TSPI_lineForward's stack and used only during its BuildForwardList call, so the
    // line it refers to is held by that export's reference for its whole life.
    LineForwardTarget(CTSPILineConnection& line, CTSPIAddressInfo* address)
        : line_(line), address_(address) {}

    // Interface
    LONG ApplyCallParamDefaults(LINECALLPARAMS& params) override {
        // Delegates to the line itself, so call parameters for a forward get the same defaults as
        // the line applies elsewhere.
        return line_.ApplyCallParamDefaults(params);
    }
    LONG Forward(DRV_REQUESTID requestId, ForwardEntryList entries, DWORD ringCount,
                 HTAPICALL consultCall, HDRVCALL* driverConsultCall,
                 CallParamsCopy callParams) override {
        // Adds the address chosen at construction, which the provider's ForwardTarget interface
        // does not carry; entries and call parameters are moved, so each Forward call hands its
        // copies over once.
        return line_.Forward(requestId, address_, std::move(entries), ringCount, consultCall,
                             driverConsultCall, std::move(callParams));
    }

private:
    CTSPILineConnection& line_;
    // Null when TSPI_lineForward was asked to forward all addresses of the line.
    CTSPIAddressInfo* address_;
};

template <typename Body>
LONG WithLineHandle(HDRVLINE hdLine, Body&& body) {
    // Runs `body` inside GuardExport on the line behind hdLine; an unknown handle and a non-line
    // connection both give LINEERR_INVALLINEHANDLE.
    return GuardExport([&]() -> LONG {
        // Held for the whole body, since `line` is only a raw pointer into this reference.
        const RefPtr<CTSPIConnection> connection = CheckLineHandle(hdLine);
        CTSPILineConnection* line = AsLine(connection);
        if (line == nullptr) return LINEERR_INVALLINEHANDLE;
        return body(*line);
    });
}

template <typename Body>
LONG WithCallHandle(HDRVCALL hdCall, Body&& body) {
    // Runs `body` only for a call that is found and reports an owning line, so bodies may use
    // GetLineOwner() without testing it again.
    return GuardExport([&]() -> LONG {
        // Keeps the call referenced while `body` runs.
        const RefPtr<CTSPICallAppearance> call = CheckCallHandle(hdCall);
        if (!call || call->GetLineOwner() == nullptr) return LINEERR_INVALCALLHANDLE;
        return body(*call);
    });
}

}  // namespace

extern "C" {

LONG TSPI_lineForward(DRV_REQUESTID dwRequestID, HDRVLINE hdLine, DWORD bAllAddresses,
                      DWORD dwAddressID, const LINEFORWARDLIST* lpForwardList,
                      DWORD dwNumRingsNoAnswer, HTAPICALL htConsultCall,
                      LPHDRVCALL lphdConsultCall, const LINECALLPARAMS* lpCallParams) {
    return WithLineHandle(hdLine, [&](CTSPILineConnection& line) -> LONG {
        CServiceProvider* provider = GetSP();
        // The provider is needed for BuildForwardList; without it the request fails before any
        // address is checked.
        if (provider == nullptr) return LINEERR_OPERATIONFAILED;
        CTSPIAddressInfo* address = nullptr;
        // A nonzero bAllAddresses leaves `address` null and skips the address-id check entirely;
        // only a single-address forward needs a valid dwAddressID.
        if (bAllAddresses == 0) {
            if (!CheckAddressId(line, dwAddressID)) return LINEERR_INVALADDRESSID;
            address = line.GetAddress(dwAddressID);
        }
        // Line capability flags are always given; address flags only when one address is named, so
        // the optional stays empty for an all-address forward.
        DialCapabilities caps{line.GetLineDevCaps().dwDevCapFlags, std::nullopt};
        if (address != nullptr) caps.addressCapFlags = address->GetAddressCaps().dwAddrCapFlags;
        LineForwardTarget target(line, address);
        // BuildForwardList calls back into `target` for defaults and for the Forward itself, which
        // is why the target pairs the line with the chosen address.
        return provider->BuildForwardList(target, caps, dwRequestID, lpForwardList,
                                          dwNumRingsNoAnswer, htConsultCall, lphdConsultCall,
                                          lpCallParams);
    });
}

// SelectTarget resolves the select, so hdLine, dwAddressID and hdCall are each checked only when
// dwSelect makes them matter.
LONG TSPI_lineSetTerminal(DRV_REQUESTID dwRequestID, HDRVLINE hdLine, DWORD dwAddressID,
                          HDRVCALL hdCall, DWORD dwSelect, DWORD dwTerminalModes,
                          DWORD dwTerminalID, DWORD bEnable) {
    return GuardExport([&]() -> LONG {
        const Target target = SelectTarget(hdLine, dwAddressID, hdCall, dwSelect);
        // The TAPI error chosen by SelectTarget is returned unchanged.
        if (target.error != 0) return target.error;
        // A call's request names the call; the address only when the select names it.
        CTSPIAddressInfo* address = dwSelect == LINECALLSELECT_ADDRESS ? target.address : nullptr;
        // target.call.Get() is null unless the select named a call.
        return target.line->SetTerminal(dwRequestID, address, target.call.Get(), dwTerminalModes,
                                        dwTerminalID, bEnable != 0);
    });
}

LONG TSPI_lineSetupTransfer(DRV_REQUESTID dwRequestID, HDRVCALL hdCall, HTAPICALL htConsultCall,
                            LPHDRVCALL lphdConsultCall, const LINECALLPARAMS* lpCallParams) {
    return WithCallHandle(hdCall, [&](CTSPICallAppearance& call) {
        // GetLineOwner() is non-null here because WithCallHandle refused calls without one.
        return call.GetLineOwner()->SetupTransfer(dwRequestID, &call, htConsultCall,
                                                  lphdConsultCall, lpCallParams);
    });
}

LONG TSPI_lineSetupConference(DRV_REQUESTID dwRequestID, HDRVCALL hdCall, HDRVLINE hdLine,
                              HTAPICALL htConfCall, LPHDRVCALL lphdConfCall,
                              HTAPICALL htConsultCall, LPHDRVCALL lphdConsultCall,
                              DWORD dwNumParties, const LINECALLPARAMS* lpCallParams) {
    // A non-null call handle takes precedence and hdLine is then ignored; only without a call does
    // the line set up the conference, with a null call.
    if (hdCall != nullptr) {
        return WithCallHandle(hdCall, [&](CTSPICallAppearance& call) {
            return call.GetLineOwner()->SetupConference(dwRequestID, &call, htConfCall,
                                                        lphdConfCall, htConsultCall,
                                                        lphdConsultCall, dwNumParties,
                                                        lpCallParams);
        });
    }
    return WithLineHandle(hdLine, [&](CTSPILineConnection& line) {
        return line.SetupConference(dwRequestID, nullptr, htConfCall, lphdConfCall, htConsultCall,
                                    lphdConsultCall, dwNumParties, lpCallParams);
    });
}

LONG TSPI_lineCompleteCall(DRV_REQUESTID dwRequestID, HDRVCALL hdCall, LPDWORD lpdwCompletionID,
                           DWORD dwCompletionMode, DWORD dwMessageID) {
    return WithCallHandle(hdCall, [&](CTSPICallAppearance& call) {
        // Completion is asked of the call itself; its result, including any completion id written
        // through lpdwCompletionID, comes from CompleteCall.
        return call.CompleteCall(dwRequestID, lpdwCompletionID, dwCompletionMode, dwMessageID);
    });
}

LONG TSPI_lineUncompleteCall(DRV_REQUESTID dwRequestID, HDRVLINE hdLine, DWORD dwCompletionID) {
    return WithLineHandle(hdLine, [&](CTSPILineConnection& line) {
        // Only the completion id identifies the request here, so the line rather than a call
        // handles it.
        return line.UncompleteCall(dwRequestID, dwCompletionID);
    });
}

LONG TSPI_lineSetMediaControl(HDRVLINE hdLine, DWORD dwAddressID, HDRVCALL hdCall,
                              DWORD dwSelect, const LINEMEDIACONTROLDIGIT* lpDigitList,
                              DWORD dwDigitNumEntries, const LINEMEDIACONTROLMEDIA* lpMediaList,
                              DWORD dwMediaNumEntries, const LINEMEDIACONTROLTONE* lpToneList,
                              DWORD dwToneNumEntries,
                              const LINEMEDIACONTROLCALLSTATE* lpCallStateList,
                              DWORD dwCallStateNumEntries) {
    return GuardExport([&]() -> LONG {
        // The provider is looked up before the select, so a missing provider gives
        // LINEERR_OPERATIONFAILED even when the handles are also bad.
        CServiceProvider* provider = GetSP();
        if (provider == nullptr) return LINEERR_OPERATIONFAILED;
        const Target target = SelectTarget(hdLine, dwAddressID, hdCall, dwSelect);
        if (target.error != 0) return target.error;
        // The four list pointers and their counts are bundled unread; the provider receives them
        // together.
        const MediaControlLists lists{lpDigitList, dwDigitNumEntries,   lpMediaList,
                                      dwMediaNumEntries, lpToneList, dwToneNumEntries,
                                      lpCallStateList, dwCallStateNumEntries};
        // Same rule as lineSetTerminal: the address goes on only for an address select.
        CTSPIAddressInfo* address = dwSelect == LINECALLSELECT_ADDRESS ? target.address : nullptr;
        return provider->lineSetMediaControl(target.line, address, target.call.Get(), lists);
    });
}

LONG TSPI_lineDevSpecific(DRV_REQUESTID dwRequestID, HDRVLINE hdLine, DWORD dwAddressID,
                          HDRVCALL hdCall, LPVOID lpParams, DWORD dwSize) {
    return WithLineHandle(hdLine, [&](CTSPILineConnection& line) -> LONG {
        CServiceProvider* provider = GetSP();
        if (provider == nullptr) return LINEERR_OPERATIONFAILED;
        // Unlike SelectTarget, the address id is checked on every request, and the call is
        // optional.
        if (!CheckAddressId(line, dwAddressID)) return LINEERR_INVALADDRESSID;
        RefPtr<CTSPICallAppearance> call;
        if (hdCall != nullptr) {
            call = CheckCallHandle(hdCall);
            // A call must belong to this very line; a call from another line is refused as a bad
            // call handle.
            if (!call || call->GetLineOwner() != &line) return LINEERR_INVALCALLHANDLE;
        }
        // A block without data has no size: nothing past the caller's memory is ever named.
        const DWORD size = lpParams != nullptr ? dwSize : 0;
        // GetAddress is safe to call here because dwAddressID passed CheckAddressId above.
        return provider->lineDevSpecific(&line, line.GetAddress(dwAddressID), call.Get(),
                                         dwRequestID, lpParams, size);
    });
}

LONG TSPI_lineDevSpecificFeature(DRV_REQUESTID dwRequestID, HDRVLINE hdLine, DWORD dwFeature,
                                 LPVOID lpParams, DWORD dwSize) {
    return WithLineHandle(hdLine, [&](CTSPILineConnection& line) {
        // Same rule as lineDevSpecific: a null parameter block is passed with size 0.
        return line.DevSpecificFeature(dwFeature, dwRequestID, lpParams,
                                       lpParams != nullptr ? dwSize : 0);
    });
}

LONG TSPI_lineSetLineDevStatus(DRV_REQUESTID dwRequestID, HDRVLINE hdLine,
                               DWORD dwStatusToChange, DWORD fStatus) {
    return WithLineHandle(hdLine, [&](CTSPILineConnection& line) {
        // Any nonzero fStatus counts as true.
        return line.SetLineDevStatus(dwRequestID, dwStatusToChange, fStatus != 0);
    });
}

LONG TSPI_lineMSPIdentify(DWORD dwDeviceID, GUID* pCLSID) {
    return GuardExport([&]() -> LONG {
        // Found by device id rather than by handle, so this works for a line that TAPI has not
        // opened.
        const RefPtr<CTSPIConnection> connection =
            CheckLineDeviceId(dwDeviceID, DeviceIdCheck::kFull);
        CTSPILineConnection* line = AsLine(connection);
        // An id naming a phone, or nothing, is reported as LINEERR_BADDEVICEID.
        if (line == nullptr) return LINEERR_BADDEVICEID;
        return line->MSPIdentify(pCLSID);
    });
}

LONG TSPI_lineCreateMSPInstance(HDRVLINE hdLine, DWORD dwAddressID, HTAPIMSPLINE htMSPLine,
                                HDRVMSPLINE* lphdMSPLine) {
    return WithLineHandle(hdLine, [&](CTSPILineConnection& line) -> LONG {
        // The address id is checked before the output pointer, so a bad id wins over a null
        // pointer.
        if (!CheckAddressId(line, dwAddressID)) return LINEERR_INVALADDRESSID;
        if (lphdMSPLine == nullptr) return LINEERR_INVALPOINTER;
        RefPtr<CMSPDriver> driver;
        // `driver` is filled by CreateMSPInstance; the handle is written out only on a zero
        // result, otherwise the caller gets null.
        const LONG result = line.GetAddress(dwAddressID)->CreateMSPInstance(htMSPLine, driver);
        *lphdMSPLine = result == 0 ? driver->GetHandle() : nullptr;
        return result;
    });
}

LONG TSPI_lineCloseMSPInstance(HDRVMSPLINE hdMSPLine) {
    return GuardExport([&]() -> LONG {
        // A closed instance, or one whose line is gone, is not there any more.
        const RefPtr<CMSPDriver> driver = LiveObjectTable::Instance().FindMspDriver(hdMSPLine);
        // An unknown or already closed instance handle fails the request.
        if (!driver) return LINEERR_OPERATIONFAILED;
        // The instance's own line handle is checked again, so an instance whose line was closed is
        // refused.
        const RefPtr<CTSPIConnection> line = CheckLineHandle(driver->GetLineHandle());
        if (!line) return LINEERR_OPERATIONFAILED;
        // Closes through the address the instance recorded, not through any address id from the
        // caller.
        return driver->GetAddressInfo()->CloseMSPInstance(driver.Get());
    });
}

LONG TSPI_lineGetCallHubTracking(HDRVLINE hdLine, LINECALLHUBTRACKINGINFO* lpTrackingInfo) {
    return WithLineHandle(hdLine, [&](CTSPILineConnection& line) {
        // The tracking structure is passed on as given; the line does the reading and writing.
        return line.GetCallHubTracking(lpTrackingInfo);
    });
}

LONG TSPI_lineSetCallHubTracking(HDRVLINE hdLine, LINECALLHUBTRACKINGINFO* lpTrackingInfo) {
    return WithLineHandle(hdLine, [&](CTSPILineConnection& line) {
        // The tracking structure is passed on as given; the line applies the settings.
        return line.SetCallHubTracking(lpTrackingInfo);
    });
}

LONG TSPI_providerFreeDialogInstance(HDRVDIALOGINSTANCE hdDlgInst) {
    return GuardExport([&]() -> LONG {
        CServiceProvider* provider = GetSP();
        // Dialog instances belong to the provider, so without one nothing can be freed.
        if (provider == nullptr) return LINEERR_OPERATIONFAILED;
        return provider->providerFreeDialogInstance(hdDlgInst);
    });
}

}  // extern "C"
