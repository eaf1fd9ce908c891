// The TSPI functions the agent proxy's requests run.
#pragma once

#include "tapi/Tspi.h"

// One pointer per TSPI agent function that a request of the agent proxy runs: the provider's own
// exports, unless a derived device (or a test) puts others in their place
// (CTSPIDevice::SetAgentProxyFunctions). Each is called with the request's arguments taken
// from the proxy's record, and fills its output structures inside that record.
struct AgentProxyFunctions {
    PFN_TSPI_lineSetAgentGroup setAgentGroup = &TSPI_lineSetAgentGroup;
    PFN_TSPI_lineSetAgentState setAgentState = &TSPI_lineSetAgentState;
    PFN_TSPI_lineSetAgentActivity setAgentActivity = &TSPI_lineSetAgentActivity;
    PFN_TSPI_lineGetAgentCaps getAgentCaps = &TSPI_lineGetAgentCaps;
    PFN_TSPI_lineGetAgentStatus getAgentStatus = &TSPI_lineGetAgentStatus;
    PFN_TSPI_lineAgentSpecific agentSpecific = &TSPI_lineAgentSpecific;
    PFN_TSPI_lineGetAgentActivityList getAgentActivityList = &TSPI_lineGetAgentActivityList;
    PFN_TSPI_lineGetAgentGroupList getAgentGroupList = &TSPI_lineGetAgentGroupList;
    PFN_TSPI_lineCreateAgent createAgent = &TSPI_lineCreateAgent;
    PFN_TSPI_lineSetAgentMeasurementPeriod setAgentMeasurementPeriod =
        &TSPI_lineSetAgentMeasurementPeriod;
    PFN_TSPI_lineGetAgentInfo getAgentInfo = &TSPI_lineGetAgentInfo;
    PFN_TSPI_lineCreateAgentSession createAgentSession = &TSPI_lineCreateAgentSession;
    PFN_TSPI_lineGetAgentSessionList getAgentSessionList = &TSPI_lineGetAgentSessionList;
    PFN_TSPI_lineSetAgentSessionState setAgentSessionState = &TSPI_lineSetAgentSessionState;
    PFN_TSPI_lineGetAgentSessionInfo getAgentSessionInfo = &TSPI_lineGetAgentSessionInfo;
    PFN_TSPI_lineGetQueueList getQueueList = &TSPI_lineGetQueueList;
    PFN_TSPI_lineSetQueueMeasurementPeriod setQueueMeasurementPeriod =
        &TSPI_lineSetQueueMeasurementPeriod;
    PFN_TSPI_lineGetQueueInfo getQueueInfo = &TSPI_lineGetQueueInfo;
    PFN_TSPI_lineGetGroupList getGroupList = &TSPI_lineGetGroupList;
    PFN_TSPI_lineSetAgentStateEx setAgentStateEx = &TSPI_lineSetAgentStateEx;
};
