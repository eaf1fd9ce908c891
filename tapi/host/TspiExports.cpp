#include "tapi/host/TspiExports.h"

#include <algorithm>

#include "platform/Module.h"
#include "tapi/TspiExportNames.h"

namespace tapi {
namespace {

// Binds one export to its slot and notes when the module lacks it.
class ExportBinder {
public:
    explicit ExportBinder(const platform::Module& module) : module_(module) {}

    template <typename Function>
    void Bind(const char* name, Function& slot) {
        void* address = module_.Symbol(name);
        // A symbol's address is turned back into the function type it was declared with.
        slot = reinterpret_cast<Function>(address);
        if (address == nullptr) missing_names_.emplace_back(name);
    }

    // The names not found so far, in ordinal order whatever order the bindings ran in.
    std::vector<std::string> MissingNames() const {
        std::vector<std::string> names = missing_names_;
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    const platform::Module& module_;
    std::vector<std::string> missing_names_;
};

}  // namespace

TspiExports TspiExports::Resolve(const platform::Module& module,
                                 std::vector<std::string>* missing) {
    TspiExports exports;
    ExportBinder binder(module);
#define TAPI_BIND_EXPORT(member, name) binder.Bind(#name, exports.member)
    TAPI_BIND_EXPORT(lineNegotiateTSPIVersion, TSPI_lineNegotiateTSPIVersion);
    TAPI_BIND_EXPORT(providerEnumDevices, TSPI_providerEnumDevices);
    TAPI_BIND_EXPORT(providerInit, TSPI_providerInit);
    TAPI_BIND_EXPORT(providerShutdown, TSPI_providerShutdown);
    TAPI_BIND_EXPORT(providerGenericDialogData, TSPI_providerGenericDialogData);
    TAPI_BIND_EXPORT(providerUIIdentify, TSPI_providerUIIdentify);
    TAPI_BIND_EXPORT(providerConfig, TSPI_providerConfig);
    TAPI_BIND_EXPORT(providerInstall, TSPI_providerInstall);
    TAPI_BIND_EXPORT(providerRemove, TSPI_providerRemove);
    TAPI_BIND_EXPORT(lineSetCurrentLocation, TSPI_lineSetCurrentLocation);
    TAPI_BIND_EXPORT(lineGetDevCaps, TSPI_lineGetDevCaps);
    TAPI_BIND_EXPORT(lineGetAddressCaps, TSPI_lineGetAddressCaps);
    TAPI_BIND_EXPORT(lineOpen, TSPI_lineOpen);
    TAPI_BIND_EXPORT(lineClose, TSPI_lineClose);
    TAPI_BIND_EXPORT(lineConditionalMediaDetection, TSPI_lineConditionalMediaDetection);
    TAPI_BIND_EXPORT(lineGetAddressID, TSPI_lineGetAddressID);
    TAPI_BIND_EXPORT(lineGetAddressStatus, TSPI_lineGetAddressStatus);
    TAPI_BIND_EXPORT(lineGetID, TSPI_lineGetID);
    TAPI_BIND_EXPORT(lineGetLineDevStatus, TSPI_lineGetLineDevStatus);
    TAPI_BIND_EXPORT(lineGetNumAddressIDs, TSPI_lineGetNumAddressIDs);
    TAPI_BIND_EXPORT(lineMakeCall, TSPI_lineMakeCall);
    TAPI_BIND_EXPORT(linePickup, TSPI_linePickup);
    TAPI_BIND_EXPORT(lineSetDefaultMediaDetection, TSPI_lineSetDefaultMediaDetection);
    TAPI_BIND_EXPORT(lineSetStatusMessages, TSPI_lineSetStatusMessages);
    TAPI_BIND_EXPORT(lineAnswer, TSPI_lineAnswer);
    TAPI_BIND_EXPORT(lineCloseCall, TSPI_lineCloseCall);
    TAPI_BIND_EXPORT(lineDrop, TSPI_lineDrop);
    TAPI_BIND_EXPORT(lineGetCallAddressID, TSPI_lineGetCallAddressID);
    TAPI_BIND_EXPORT(lineGetCallInfo, TSPI_lineGetCallInfo);
    TAPI_BIND_EXPORT(lineGetCallStatus, TSPI_lineGetCallStatus);
    TAPI_BIND_EXPORT(lineHold, TSPI_lineHold);
    TAPI_BIND_EXPORT(lineMonitorMedia, TSPI_lineMonitorMedia);
    TAPI_BIND_EXPORT(lineSetAppSpecific, TSPI_lineSetAppSpecific);
    TAPI_BIND_EXPORT(lineSetCallData, TSPI_lineSetCallData);
    TAPI_BIND_EXPORT(lineSetCallParams, TSPI_lineSetCallParams);
    TAPI_BIND_EXPORT(lineSetMediaMode, TSPI_lineSetMediaMode);
    TAPI_BIND_EXPORT(lineUnhold, TSPI_lineUnhold);
    TAPI_BIND_EXPORT(lineAgentSpecific, TSPI_lineAgentSpecific);
    TAPI_BIND_EXPORT(lineCreateAgent, TSPI_lineCreateAgent);
    TAPI_BIND_EXPORT(lineCreateAgentSession, TSPI_lineCreateAgentSession);
    TAPI_BIND_EXPORT(lineGetAgentActivityList, TSPI_lineGetAgentActivityList);
    TAPI_BIND_EXPORT(lineGetAgentCaps, TSPI_lineGetAgentCaps);
    TAPI_BIND_EXPORT(lineGetAgentGroupList, TSPI_lineGetAgentGroupList);
    TAPI_BIND_EXPORT(lineGetAgentInfo, TSPI_lineGetAgentInfo);
    TAPI_BIND_EXPORT(lineGetAgentSessionInfo, TSPI_lineGetAgentSessionInfo);
    TAPI_BIND_EXPORT(lineGetAgentSessionList, TSPI_lineGetAgentSessionList);
    TAPI_BIND_EXPORT(lineGetAgentStatus, TSPI_lineGetAgentStatus);
    TAPI_BIND_EXPORT(lineGetGroupList, TSPI_lineGetGroupList);
    TAPI_BIND_EXPORT(lineGetQueueInfo, TSPI_lineGetQueueInfo);
    TAPI_BIND_EXPORT(lineGetQueueList, TSPI_lineGetQueueList);
    TAPI_BIND_EXPORT(lineSetAgentActivity, TSPI_lineSetAgentActivity);
    TAPI_BIND_EXPORT(lineSetAgentGroup, TSPI_lineSetAgentGroup);
    TAPI_BIND_EXPORT(lineSetAgentMeasurementPeriod, TSPI_lineSetAgentMeasurementPeriod);
    TAPI_BIND_EXPORT(lineSetAgentSessionState, TSPI_lineSetAgentSessionState);
    TAPI_BIND_EXPORT(lineSetAgentState, TSPI_lineSetAgentState);
    TAPI_BIND_EXPORT(lineSetAgentStateEx, TSPI_lineSetAgentStateEx);
    TAPI_BIND_EXPORT(lineSetQueueMeasurementPeriod, TSPI_lineSetQueueMeasurementPeriod);
    TAPI_BIND_EXPORT(getTraceLevel, GetTraceLevel);
    TAPI_BIND_EXPORT(setTraceLevel, SetTraceLevel);
    TAPI_BIND_EXPORT(traceOutW, TraceOutW);
#undef TAPI_BIND_EXPORT
    if (missing != nullptr) *missing = binder.MissingNames();
    return exports;
}

}  // namespace tapi
