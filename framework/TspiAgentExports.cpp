// TSPI agent and queue exports, by line device id.
//
// They look the line up by device id and check its kind (a line marked removed still answers,
// as agent requests may outlive the line's removal). Agent handling is not part of this
// framework yet: a request that passes its check is answered LINEERR_OPERATIONUNAVAIL.
#include "framework/ExportSupport.h"
#include "tapi/Tspi.h"

namespace {

LONG ForAgentLine(DWORD deviceId) {
    return GuardExport([&]() -> LONG {
        if (!CheckLineDeviceId(deviceId, DeviceIdCheck::kLookupOnly)) return LINEERR_BADDEVICEID;
        return LINEERR_OPERATIONUNAVAIL;
    });
}

}  // namespace

extern "C" {

LONG TSPI_lineAgentSpecific(DRV_REQUESTID, DWORD dwDeviceID, DWORD, DWORD, LPVOID, DWORD) {
    return ForAgentLine(dwDeviceID);
}

LONG TSPI_lineCreateAgent(DRV_REQUESTID, DWORD dwDeviceID, LPHAGENT, LPCWSTR, LPCWSTR, LPCWSTR,
                          LPCWSTR) {
    return ForAgentLine(dwDeviceID);
}

LONG TSPI_lineCreateAgentSession(DRV_REQUESTID, DWORD dwDeviceID, LPHAGENTSESSION, HAGENT,
                                 LPCWSTR, const GUID*, DWORD) {
    return ForAgentLine(dwDeviceID);
}

LONG TSPI_lineGetAgentActivityList(DRV_REQUESTID, DWORD dwDeviceID, DWORD,
                                   LINEAGENTACTIVITYLIST*) {
    return ForAgentLine(dwDeviceID);
}

LONG TSPI_lineGetAgentCaps(DRV_REQUESTID, DWORD dwDeviceID, DWORD, LINEAGENTCAPS*) {
    return ForAgentLine(dwDeviceID);
}

LONG TSPI_lineGetAgentGroupList(DRV_REQUESTID, DWORD dwDeviceID, DWORD, LINEAGENTGROUPLIST*) {
    return ForAgentLine(dwDeviceID);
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

LONG TSPI_lineGetAgentStatus(DRV_REQUESTID, DWORD dwDeviceID, DWORD, LINEAGENTSTATUS*) {
    return ForAgentLine(dwDeviceID);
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

LONG TSPI_lineSetAgentActivity(DRV_REQUESTID, DWORD dwDeviceID, DWORD, DWORD) {
    return ForAgentLine(dwDeviceID);
}

LONG TSPI_lineSetAgentGroup(DRV_REQUESTID, DWORD dwDeviceID, DWORD, LINEAGENTGROUPLIST*) {
    return ForAgentLine(dwDeviceID);
}

LONG TSPI_lineSetAgentMeasurementPeriod(DRV_REQUESTID, DWORD dwDeviceID, HAGENT, DWORD) {
    return ForAgentLine(dwDeviceID);
}

LONG TSPI_lineSetAgentSessionState(DRV_REQUESTID, DWORD dwDeviceID, HAGENTSESSION, DWORD,
                                   DWORD) {
    return ForAgentLine(dwDeviceID);
}

LONG TSPI_lineSetAgentState(DRV_REQUESTID, DWORD dwDeviceID, DWORD, DWORD, DWORD) {
    return ForAgentLine(dwDeviceID);
}

LONG TSPI_lineSetAgentStateEx(DRV_REQUESTID, DWORD dwDeviceID, HAGENT, DWORD, DWORD) {
    return ForAgentLine(dwDeviceID);
}

LONG TSPI_lineSetQueueMeasurementPeriod(DRV_REQUESTID, DWORD dwDeviceID, DWORD, DWORD) {
    return ForAgentLine(dwDeviceID);
}

}  // extern "C"
