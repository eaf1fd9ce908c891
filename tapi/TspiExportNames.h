// The names a provider library exports, in ordinal order (byte-wise alphabetical: ordinal 1
// GetTraceLevel, 2 SetTraceLevel, 3 to 59 the TSPI functions, 60 TraceOutW). A host resolves
// these; the provider exports exactly these and nothing else.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace tapi {

inline constexpr std::size_t kProviderExportCount = 60;

inline constexpr std::array<std::string_view, kProviderExportCount> kProviderExportNames = {
    "GetTraceLevel",
    "SetTraceLevel",
    "TSPI_lineAgentSpecific",
    "TSPI_lineAnswer",
    "TSPI_lineClose",
    "TSPI_lineCloseCall",
    "TSPI_lineConditionalMediaDetection",
    "TSPI_lineCreateAgent",
    "TSPI_lineCreateAgentSession",
    "TSPI_lineDrop",
    "TSPI_lineGetAddressCaps",
    "TSPI_lineGetAddressID",
    "TSPI_lineGetAddressStatus",
    "TSPI_lineGetAgentActivityList",
    "TSPI_lineGetAgentCaps",
    "TSPI_lineGetAgentGroupList",
    "TSPI_lineGetAgentInfo",
    "TSPI_lineGetAgentSessionInfo",
    "TSPI_lineGetAgentSessionList",
    "TSPI_lineGetAgentStatus",
    "TSPI_lineGetCallAddressID",
    "TSPI_lineGetCallInfo",
    "TSPI_lineGetCallStatus",
    "TSPI_lineGetDevCaps",
    "TSPI_lineGetGroupList",
    "TSPI_lineGetID",
    "TSPI_lineGetLineDevStatus",
    "TSPI_lineGetNumAddressIDs",
    "TSPI_lineGetQueueInfo",
    "TSPI_lineGetQueueList",
    "TSPI_lineHold",
    "TSPI_lineMakeCall",
    "TSPI_lineMonitorMedia",
    "TSPI_lineNegotiateTSPIVersion",
    "TSPI_lineOpen",
    "TSPI_linePickup",
    "TSPI_lineSetAgentActivity",
    "TSPI_lineSetAgentGroup",
    "TSPI_lineSetAgentMeasurementPeriod",
    "TSPI_lineSetAgentSessionState",
    "TSPI_lineSetAgentState",
    "TSPI_lineSetAgentStateEx",
    "TSPI_lineSetAppSpecific",
    "TSPI_lineSetCallData",
    "TSPI_lineSetCallParams",
    "TSPI_lineSetCurrentLocation",
    "TSPI_lineSetDefaultMediaDetection",
    "TSPI_lineSetMediaMode",
    "TSPI_lineSetQueueMeasurementPeriod",
    "TSPI_lineSetStatusMessages",
    "TSPI_lineUnhold",
    "TSPI_providerConfig",
    "TSPI_providerEnumDevices",
    "TSPI_providerGenericDialogData",
    "TSPI_providerInit",
    "TSPI_providerInstall",
    "TSPI_providerRemove",
    "TSPI_providerShutdown",
    "TSPI_providerUIIdentify",
    "TraceOutW",
};

namespace detail {
constexpr bool IsStrictlyAscending(const auto& names) {
    for (std::size_t i = 1; i < names.size(); ++i) {
        if (!(names[i - 1] < names[i])) return false;
    }
    return true;
}
}  // namespace detail

static_assert(detail::IsStrictlyAscending(kProviderExportNames),
              "export names must stay in ordinal order");

}  // namespace tapi
