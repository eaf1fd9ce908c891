// The line's default LINEDEVCAPS and LINEDEVSTATUS, widened by the TSPI functions the provider
// module exports.
#include <array>

#include "framework/CServiceProvider.h"
#include "framework/CTSPIDevice.h"
#include "framework/CTSPILineConnection.h"
#include "framework/ObjectLockGuard.h"
#include "framework/TspiFunctionTable.h"
#include "tapi/TapiLineConstants.h"

namespace {

// What one exported function adds to the defaults; every field is ORed in.
struct ExportDefaults {
    // Index of a TSPI function, in the form IsFunctionExported takes it.
    std::size_t function;
    DWORD capsFeatures;
    DWORD statusFeatures;
    DWORD devCapFlags;
};

// MAKECALL and SETTERMINAL widen only the capabilities, so the status features start without them;
// the call-hub tracking entry adds only a device-capability flag.
constexpr std::array<ExportDefaults, 8> kExportDefaults = {{
    {tspi_function::kLineMakeCall, LINEFEATURE_MAKECALL, 0, 0},
    {tspi_function::kLineSetMediaControl, LINEFEATURE_SETMEDIACONTROL,
     LINEFEATURE_SETMEDIACONTROL, LINEDEVCAPFLAGS_MEDIACONTROL},
    {tspi_function::kLineDevSpecific, LINEFEATURE_DEVSPECIFIC, LINEFEATURE_DEVSPECIFIC, 0},
    {tspi_function::kLineDevSpecificFeature, LINEFEATURE_DEVSPECIFICFEAT,
     LINEFEATURE_DEVSPECIFICFEAT, 0},
    {tspi_function::kLineForward, LINEFEATURE_FORWARD, LINEFEATURE_FORWARD, 0},
    {tspi_function::kLineSetLineDevStatus, LINEFEATURE_SETDEVSTATUS, LINEFEATURE_SETDEVSTATUS, 0},
    {tspi_function::kLineSetTerminal, LINEFEATURE_SETTERMINAL, 0, 0},
    {tspi_function::kLineGetCallHubTracking, 0, 0, LINEDEVCAPFLAGS_CALLHUBTRACKING},
}};

// Every LINEDEVSTATE_ state from OTHER to REMOVED but OPEN, CLOSE, DEVSPECIFIC and REINIT.
constexpr DWORD kDefaultLineStates = 0x01F9F9FFu;
constexpr DWORD kDefaultGatherDigitsMinTimeout = 500;
constexpr DWORD kDefaultGatherDigitsMaxTimeout = 0xFFFFFFFFu;
constexpr DWORD kUnknownLevel = 0xFFFF;

// Without a provider nothing counts as exported, so only the fixed defaults apply.
bool Exported(const CServiceProvider* provider, std::size_t function) {
    return provider != nullptr && provider->IsFunctionExported(function);
}

}  // namespace

// Fixed fields are overwritten, but dwLineFeatures and dwDevCapFlags are only ORed into, so bits
// already set there stay.
void CTSPILineConnection::InitDefaultCaps() {
    // The provider is fetched before the lock is taken; the export lookups below then run under
    // it.
    const CServiceProvider* provider = GetSP();
    {
        const ObjectLockGuard guard(this);
        LINEDEVCAPS& caps = caps_;
        caps.dwStringFormat = STRINGFORMAT_UNICODE;
        caps.dwAddressModes = LINEADDRESSMODE_ADDRESSID;
        caps.dwBearerModes = LINEBEARERMODE_VOICE;
        caps.dwMediaModes = 0;
        caps.dwMaxNumActiveCalls = 1;
        caps.dwRingModes = 1;
        caps.dwLineStates = kDefaultLineStates;
        caps.dwAddressTypes = 0;
        caps.dwAvailableTracking = LINECALLHUBTRACKING_ALLCALLS;
        caps.dwDevCapFlags |= LINEDEVCAPFLAGS_CALLHUB;
        caps.ProtocolGuid = TAPIPROTOCOL_PSTN;

        LINEDEVSTATUS& status = status_;
        status.dwNumActiveCalls = 0;
        status.dwNumOnHoldCalls = 0;
        status.dwNumOnHoldPendCalls = 0;
        status.dwNumCallCompletions = 0;
        status.dwRingMode = 0;
        status.dwSignalLevel = kUnknownLevel;
        status.dwBatteryLevel = kUnknownLevel;
        status.dwRoamMode = LINEROAMMODE_UNAVAIL;
        // The line starts connected and in service; DevStatusConnected and DevStatusInService
        // change these bits later.
        status.dwDevStatusFlags = LINEDEVSTATUSFLAGS_CONNECTED | LINEDEVSTATUSFLAGS_INSERVICE;

        for (const ExportDefaults& entry : kExportDefaults) {
            if (!Exported(provider, entry.function)) continue;
            caps.dwLineFeatures |= entry.capsFeatures;
            status.dwLineFeatures |= entry.statusFeatures;
            caps.dwDevCapFlags |= entry.devCapFlags;
        }
        // Without lineGatherDigits the timeouts keep their earlier values, zero for a freshly
        // value-initialised structure.
        if (Exported(provider, tspi_function::kLineGatherDigits)) {
            caps.dwGatherDigitsMinTimeout = kDefaultGatherDigitsMinTimeout;
            caps.dwGatherDigitsMaxTimeout = kDefaultGatherDigitsMaxTimeout;
        }
    }
    // Device classes are added after the lock is released, using the line's device id as it stands
    // at this call.
    AddDeviceClass(u"tapi/line", GetDeviceID());
    // A line not yet joined to a device gets no "tapi/providerid" class.
    if (CTSPIDevice* device = GetDeviceInfo()) {
        AddDeviceClass(u"tapi/providerid", device->GetProviderID());
    }
}
