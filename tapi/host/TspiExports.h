// The exports of one loaded provider library, resolved by name.
#pragma once

#include <string>
#include <vector>

#include "tapi/Tspi.h"

namespace platform {
class Module;
}

namespace tapi {

// One pointer per provider export; null when the library does not export that name.
// Immutable once resolved; the pointers stay valid while the module stays loaded.
struct TspiExports {
    PFN_TSPI_lineNegotiateTSPIVersion lineNegotiateTSPIVersion = nullptr;
    PFN_TSPI_providerEnumDevices providerEnumDevices = nullptr;
    PFN_TSPI_providerInit providerInit = nullptr;
    PFN_TSPI_providerShutdown providerShutdown = nullptr;
    PFN_TSPI_providerGenericDialogData providerGenericDialogData = nullptr;
    PFN_TSPI_providerUIIdentify providerUIIdentify = nullptr;
    PFN_TSPI_providerConfig providerConfig = nullptr;
    PFN_TSPI_providerInstall providerInstall = nullptr;
    PFN_TSPI_providerRemove providerRemove = nullptr;
    PFN_TSPI_lineSetCurrentLocation lineSetCurrentLocation = nullptr;
    PFN_TSPI_lineGetDevCaps lineGetDevCaps = nullptr;
    PFN_TSPI_lineGetAddressCaps lineGetAddressCaps = nullptr;
    PFN_TSPI_lineOpen lineOpen = nullptr;
    PFN_TSPI_lineClose lineClose = nullptr;
    PFN_TSPI_lineConditionalMediaDetection lineConditionalMediaDetection = nullptr;
    PFN_TSPI_lineGetAddressID lineGetAddressID = nullptr;
    PFN_TSPI_lineGetAddressStatus lineGetAddressStatus = nullptr;
    PFN_TSPI_lineGetID lineGetID = nullptr;
    PFN_TSPI_lineGetLineDevStatus lineGetLineDevStatus = nullptr;
    PFN_TSPI_lineGetNumAddressIDs lineGetNumAddressIDs = nullptr;
    PFN_TSPI_lineMakeCall lineMakeCall = nullptr;
    PFN_TSPI_linePickup linePickup = nullptr;
    PFN_TSPI_lineSetDefaultMediaDetection lineSetDefaultMediaDetection = nullptr;
    PFN_TSPI_lineSetStatusMessages lineSetStatusMessages = nullptr;
    PFN_TSPI_lineAnswer lineAnswer = nullptr;
    PFN_TSPI_lineCloseCall lineCloseCall = nullptr;
    PFN_TSPI_lineDrop lineDrop = nullptr;
    PFN_TSPI_lineGetCallAddressID lineGetCallAddressID = nullptr;
    PFN_TSPI_lineGetCallInfo lineGetCallInfo = nullptr;
    PFN_TSPI_lineGetCallStatus lineGetCallStatus = nullptr;
    PFN_TSPI_lineHold lineHold = nullptr;
    PFN_TSPI_lineMonitorMedia lineMonitorMedia = nullptr;
    PFN_TSPI_lineSetAppSpecific lineSetAppSpecific = nullptr;
    PFN_TSPI_lineSetCallData lineSetCallData = nullptr;
    PFN_TSPI_lineSetCallParams lineSetCallParams = nullptr;
    PFN_TSPI_lineSetMediaMode lineSetMediaMode = nullptr;
    PFN_TSPI_lineUnhold lineUnhold = nullptr;
    PFN_TSPI_lineAgentSpecific lineAgentSpecific = nullptr;
    PFN_TSPI_lineCreateAgent lineCreateAgent = nullptr;
    PFN_TSPI_lineCreateAgentSession lineCreateAgentSession = nullptr;
    PFN_TSPI_lineGetAgentActivityList lineGetAgentActivityList = nullptr;
    PFN_TSPI_lineGetAgentCaps lineGetAgentCaps = nullptr;
    PFN_TSPI_lineGetAgentGroupList lineGetAgentGroupList = nullptr;
    PFN_TSPI_lineGetAgentInfo lineGetAgentInfo = nullptr;
    PFN_TSPI_lineGetAgentSessionInfo lineGetAgentSessionInfo = nullptr;
    PFN_TSPI_lineGetAgentSessionList lineGetAgentSessionList = nullptr;
    PFN_TSPI_lineGetAgentStatus lineGetAgentStatus = nullptr;
    PFN_TSPI_lineGetGroupList lineGetGroupList = nullptr;
    PFN_TSPI_lineGetQueueInfo lineGetQueueInfo = nullptr;
    PFN_TSPI_lineGetQueueList lineGetQueueList = nullptr;
    PFN_TSPI_lineSetAgentActivity lineSetAgentActivity = nullptr;
    PFN_TSPI_lineSetAgentGroup lineSetAgentGroup = nullptr;
    PFN_TSPI_lineSetAgentMeasurementPeriod lineSetAgentMeasurementPeriod = nullptr;
    PFN_TSPI_lineSetAgentSessionState lineSetAgentSessionState = nullptr;
    PFN_TSPI_lineSetAgentState lineSetAgentState = nullptr;
    PFN_TSPI_lineSetAgentStateEx lineSetAgentStateEx = nullptr;
    PFN_TSPI_lineSetQueueMeasurementPeriod lineSetQueueMeasurementPeriod = nullptr;
    PFN_GetTraceLevel getTraceLevel = nullptr;
    PFN_SetTraceLevel setTraceLevel = nullptr;
    PFN_TraceOutW traceOutW = nullptr;

    // Looks up every export name of tapi/TspiExportNames.h in the module; `missing` (when
    // given) receives the names the module does not export, in ordinal order.
    static TspiExports Resolve(const platform::Module& module,
                               std::vector<std::string>* missing = nullptr);
};

}  // namespace tapi
