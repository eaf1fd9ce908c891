// TSPI agent and queue exports, by line device id.
//
// They look the line up by device id and check its kind (a line marked removed still answers,
// as agent requests may outlive the line's removal); those addressed to one of the line's
// addresses check the address id too. The framework handles no agents: a request that passes
// its checks is answered LINEERR_OPERATIONUNAVAIL.
#include "framework/ExportSupport.h"
#include "tapi/Tspi.h"

namespace {

LONG ForAgentLine(DWORD deviceId) {
    return GuardExport([&]() -> LONG {
        if (!CheckLineDeviceId(deviceId, DeviceIdCheck::kLookupOnly)) return LINEERR_BADDEVICEID;
        return LINEERR_OPERATIONUNAVAIL;
    });
}

LONG ForAgentAddress(DWORD deviceId, DWORD addressId) {
    return GuardExport([&]() -> LONG {
        RefPtr<CTSPIConnection> line = CheckLineDeviceId(deviceId, DeviceIdCheck::kLookupOnly);
        if (!line) return LINEERR_BADDEVICEID;
        if (!CheckAddressId(*line, addressId)) return LINEERR_INVALADDRESSID;
        return LINEERR_OPERATIONUNAVAIL;
    });
}

}  // namespace

extern "C" {

LONG TSPI_lineAgentSpecific(DRV_REQUESTID, DWORD dwDeviceID, DWORD dwAddressID, DWORD, LPVOID,
                            DWORD) {
    return ForAgentAddress(dwDeviceID, dwAddressID);
}

LONG TSPI_lineCreateAgent(DRV_REQUESTID, DWORD dwDeviceID, LPHAGENT, LPCWSTR, LPCWSTR, LPCWSTR,
                          LPCWSTR) {
    return ForAgentLine(dwDeviceID);
}

LONG TSPI_lineCreateAgentSession(DRV_REQUESTID, DWORD dwDeviceID, LPHAGENTSESSION, HAGENT,
                                 LPCWSTR, const GUID*, DWORD) {
    return ForAgentLine(dwDeviceID);
}

LONG TSPI_lineGetAgentActivityList(DRV_REQUESTID, DWORD dwDeviceID, DWORD dwAddressID,
                                   LINEAGENTACTIVITYLIST*) {
    return ForAgentAddress(dwDeviceID, dwAddressID);
}

LONG TSPI_lineGetAgentCaps(DRV_REQUESTID, DWORD dwDeviceID, DWORD dwAddressID, LINEAGENTCAPS*) {
    return ForAgentAddress(dwDeviceID, dwAddressID);
}

LONG TSPI_lineGetAgentGroupList(DRV_REQUESTID, DWORD dwDeviceID, DWORD dwAddressID,
                                LINEAGENTGROUPLIST*) {
    return ForAgentAddress(dwDeviceID, dwAddressID);
}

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

LONG TSPI_lineGetAgentStatus(DRV_REQUESTID, DWORD dwDeviceID, DWORD dwAddressID, LINEAGENTSTATUS*) {
    return ForAgentAddress(dwDeviceID, dwAddressID);
}

LONG TSPI_lineGetGroupList(DRV_REQUESTID, DWORD dwDeviceID, LINEAGENTGROUPLIST*) {
    return ForAgentLine(dwDeviceID);
}

LONG TSPI_lineGetQueueInfo(DRV_REQUESTID, DWORD dwDeviceID, DWORD, LINEQUEUEINFO*) {
    return ForAgentLine(dwDeviceID);
}

LONG TSPI_lineGetQueueList(DRV_REQUESTID, DWORD dwDeviceID, const GUID*, LINEQUEUELIST*) {
    return ForAgentLine(dwDeviceID);
}

LONG TSPI_lineSetAgentActivity(DRV_REQUESTID, DWORD dwDeviceID, DWORD dwAddressID, DWORD) {
    return ForAgentAddress(dwDeviceID, dwAddressID);
}

LONG TSPI_lineSetAgentGroup(DRV_REQUESTID, DWORD dwDeviceID, DWORD dwAddressID, LINEAGENTGROUPLIST*) {
    return ForAgentAddress(dwDeviceID, dwAddressID);
}

LONG TSPI_lineSetAgentMeasurementPeriod(DRV_REQUESTID, DWORD dwDeviceID, HAGENT, DWORD) {
    return ForAgentLine(dwDeviceID);
}

LONG TSPI_lineSetAgentSessionState(DRV_REQUESTID, DWORD dwDeviceID, HAGENTSESSION, DWORD,
                                   DWORD) {
    return ForAgentLine(dwDeviceID);
}

LONG TSPI_lineSetAgentState(DRV_REQUESTID, DWORD dwDeviceID, DWORD dwAddressID, DWORD, DWORD) {
    return ForAgentAddress(dwDeviceID, dwAddressID);
}

LONG TSPI_lineSetAgentStateEx(DRV_REQUESTID, DWORD dwDeviceID, HAGENT, DWORD, DWORD) {
    return ForAgentLine(dwDeviceID);
}

LONG TSPI_lineSetQueueMeasurementPeriod(DRV_REQUESTID, DWORD dwDeviceID, DWORD, DWORD) {
    return ForAgentLine(dwDeviceID);
}

}  // extern "C"
