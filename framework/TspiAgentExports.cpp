// TSPI agent and queue exports, by line device id.
//
// They look the line up by device id and check its kind (a line marked removed still answers,
// as agent requests may outlive the line's removal). The eight addressed to one of the line's
// addresses check the address id too and go to the address's agent functions; the line-wide
// agent, session and queue functions are answered LINEERR_OPERATIONUNAVAIL once the line is
// found.
#include "framework/ExportSupport.h"
#include "tapi/Tspi.h"

namespace {

// Every argument besides the device id is ignored, so handles, texts and result pointers passed in
// are never read or written.
LONG ForAgentLine(DWORD deviceId) {
    return GuardExport([&]() -> LONG {
        // This is the same lookup-only check the address forms use, so both kinds of export accept
        // and refuse the same device ids.
        if (!CheckLineDeviceId(deviceId, DeviceIdCheck::kLookupOnly)) return LINEERR_BADDEVICEID;
        return LINEERR_OPERATIONUNAVAIL;
    });
}

// Body takes the address as CTSPIAddressInfo& and its LONG result is returned unchanged as the
// export's.
template <typename Body>
LONG ForAgentAddress(DWORD deviceId, DWORD addressId, Body&& body) {
    return GuardExport([&]() -> LONG {
        // LINEERR_BADDEVICEID is what WithAddress is given to return for a line not found; the
        // address id and its own error are left to WithAddress.
        return WithAddress(CheckLineDeviceId(deviceId, DeviceIdCheck::kLookupOnly),
                           LINEERR_BADDEVICEID, addressId, body);
    });
}

}  // namespace

extern "C" {

LONG TSPI_lineAgentSpecific(DRV_REQUESTID dwRequestID, DWORD dwDeviceID, DWORD dwAddressID,
                            DWORD dwAgentExtensionIDIndex, LPVOID lpParams, DWORD dwSize) {
    // The lambda captures by reference, which holds because it runs before this export returns.
    return ForAgentAddress(dwDeviceID, dwAddressID, [&](CTSPIAddressInfo& address) {
        return address.AgentSpecific(dwRequestID, dwAgentExtensionIDIndex, lpParams, dwSize);
    });
}

// The agent handle pointer and the four texts go unread; no agent is made.
LONG TSPI_lineCreateAgent(DRV_REQUESTID, DWORD dwDeviceID, LPHAGENT, LPCWSTR, LPCWSTR, LPCWSTR,
                          LPCWSTR) {
    return ForAgentLine(dwDeviceID);
}

LONG TSPI_lineCreateAgentSession(DRV_REQUESTID, DWORD dwDeviceID, LPHAGENTSESSION, HAGENT,
                                 LPCWSTR, const GUID*, DWORD) {
    return ForAgentLine(dwDeviceID);
}

// The list pointer reaches the address without a null check here; whatever check it gets is the
// address's.
LONG TSPI_lineGetAgentActivityList(DRV_REQUESTID, DWORD dwDeviceID, DWORD dwAddressID,
                                   LINEAGENTACTIVITYLIST* lpAgentActivityList) {
    return ForAgentAddress(dwDeviceID, dwAddressID, [&](CTSPIAddressInfo& address) {
        return address.GetAgentActivityList(lpAgentActivityList);
    });
}

LONG TSPI_lineGetAgentCaps(DRV_REQUESTID, DWORD dwDeviceID, DWORD dwAddressID,
                           LINEAGENTCAPS* lpAgentCaps) {
    return ForAgentAddress(dwDeviceID, dwAddressID, [&](CTSPIAddressInfo& address) {
        return address.GetAgentCaps(lpAgentCaps);
    });
}

LONG TSPI_lineGetAgentGroupList(DRV_REQUESTID, DWORD dwDeviceID, DWORD dwAddressID,
                                LINEAGENTGROUPLIST* lpAgentGroupList) {
    return ForAgentAddress(dwDeviceID, dwAddressID, [&](CTSPIAddressInfo& address) {
        return address.GetAgentGroupList(lpAgentGroupList);
    });
}

// The agent handle is not looked at; any handle on a found line gets the same answer.
LONG TSPI_lineGetAgentInfo(DRV_REQUESTID, DWORD dwDeviceID, HAGENT, LINEAGENTINFO*) {
    return ForAgentLine(dwDeviceID);
}

LONG TSPI_lineGetAgentSessionInfo(DRV_REQUESTID, DWORD dwDeviceID, HAGENTSESSION,
                                  LINEAGENTSESSIONINFO*) {
    return ForAgentLine(dwDeviceID);
}

LONG TSPI_lineGetAgentSessionList(DRV_REQUESTID, DWORD dwDeviceID, HAGENT,
                                  LINEAGENTSESSIONLIST*) {
    return ForAgentLine(dwDeviceID);
}

LONG TSPI_lineGetAgentStatus(DRV_REQUESTID, DWORD dwDeviceID, DWORD dwAddressID,
                             LINEAGENTSTATUS* lpAgentStatus) {
    return ForAgentAddress(dwDeviceID, dwAddressID, [&](CTSPIAddressInfo& address) {
        return address.GetAgentStatus(lpAgentStatus);
    });
}

// Unlike GetAgentGroupList, this form names no address, so it is answered line-wide.
LONG TSPI_lineGetGroupList(DRV_REQUESTID, DWORD dwDeviceID, LINEAGENTGROUPLIST*) {
    return ForAgentLine(dwDeviceID);
}

LONG TSPI_lineGetQueueInfo(DRV_REQUESTID, DWORD dwDeviceID, DWORD, LINEQUEUEINFO*) {
    return ForAgentLine(dwDeviceID);
}

LONG TSPI_lineGetQueueList(DRV_REQUESTID, DWORD dwDeviceID, const GUID*, LINEQUEUELIST*) {
    return ForAgentLine(dwDeviceID);
}

// The request id goes to the address with the activity; this export returns whatever the address
// returns.
LONG TSPI_lineSetAgentActivity(DRV_REQUESTID dwRequestID, DWORD dwDeviceID, DWORD dwAddressID,
                               DWORD dwActivityID) {
    return ForAgentAddress(dwDeviceID, dwAddressID, [&](CTSPIAddressInfo& address) {
        return address.SetAgentActivity(dwRequestID, dwActivityID);
    });
}

LONG TSPI_lineSetAgentGroup(DRV_REQUESTID dwRequestID, DWORD dwDeviceID, DWORD dwAddressID,
                            LINEAGENTGROUPLIST* lpAgentGroupList) {
    return ForAgentAddress(dwDeviceID, dwAddressID, [&](CTSPIAddressInfo& address) {
        return address.SetAgentGroup(dwRequestID, lpAgentGroupList);
    });
}

// Measurement periods for agents and queues take no address, so both stay unavailable.
LONG TSPI_lineSetAgentMeasurementPeriod(DRV_REQUESTID, DWORD dwDeviceID, HAGENT, DWORD) {
    return ForAgentLine(dwDeviceID);
}

LONG TSPI_lineSetAgentSessionState(DRV_REQUESTID, DWORD dwDeviceID, HAGENTSESSION, DWORD,
                                   DWORD) {
    return ForAgentLine(dwDeviceID);
}

// Both the state and the next state pass through as given; any checking of them is the address's.
LONG TSPI_lineSetAgentState(DRV_REQUESTID dwRequestID, DWORD dwDeviceID, DWORD dwAddressID,
                            DWORD dwAgentState, DWORD dwNextAgentState) {
    return ForAgentAddress(dwDeviceID, dwAddressID, [&](CTSPIAddressInfo& address) {
        return address.SetAgentState(dwRequestID, dwAgentState, dwNextAgentState);
    });
}

// The Ex form addresses an agent handle, not an address id, so it takes the line-wide path.
LONG TSPI_lineSetAgentStateEx(DRV_REQUESTID, DWORD dwDeviceID, HAGENT, DWORD, DWORD) {
    return ForAgentLine(dwDeviceID);
}

// The queue id and period are ignored like every other line-wide argument.
LONG TSPI_lineSetQueueMeasurementPeriod(DRV_REQUESTID, DWORD dwDeviceID, DWORD, DWORD) {
    return ForAgentLine(dwDeviceID);
}

}  // extern "C"
