// Plays TAPI's part towards one provider library: loads it, resolves its exports, and calls
// them as TAPI does, recording every callback the provider makes.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Module.h"
#include "tapi/host/CallbackRouter.h"
#include "tapi/host/EventRecorder.h"
#include "tapi/host/TspiExports.h"

namespace tapi {

// What TSPI_lineNegotiateTSPIVersion answered.
struct Negotiation {
    LONG result = 0;
    DWORD version = 0;  // as the provider left it
};

// What TSPI_providerEnumDevices answered.
struct Enumeration {
    LONG result = 0;
    DWORD lines = 0;
    DWORD phones = 0;
};

// The arguments of TSPI_providerInit.
struct InitParams {
    DWORD tspi_version = TAPI_CURRENT_VERSION;
    DWORD provider_id = 1;
    DWORD line_id_base = 0;
    DWORD phone_id_base = 0;
    DWORD lines = 0;
    DWORD phones = 0;
};

// What TSPI_providerInit answered.
struct InitOutcome {
    LONG result = 0;
    DWORD options = 0;  // the TSPI options word the provider returned
};

// What TSPI_lineMakeCall and TSPI_linePickup answered: the result and the driver call handle.
struct CallOutcome {
    LONG result = 0;
    HDRVCALL call = nullptr;
};

// Thread-compatible: one thread (a test's, the tool's) calls the provider through it, as TAPI
// serialises these provider-wide calls. The recorder behind Events() is thread-safe and fills
// from whatever thread the provider calls back on. Only one host can be alive in a process at a
// time (see CallbackRouter.h).
//
// Adding a TSPI call: a method that calls the resolved pointer in Exports() with the host's
// callbacks (CallbackRouter) and returns the result together with any out values.
class TapiHost {
public:
    // Loads `file_name` ("vxtapi.tsp") from the machine root's system directory and resolves
    // its exports. Fails (null, `error` says why) when the library cannot be loaded, lacks one
    // of the four provider start and stop functions, or another host is alive.
    static std::unique_ptr<TapiHost> Load(std::string_view file_name, std::string* error = nullptr);

    // Shuts down every provider instance that Init started and Shutdown did not end, stops
    // recording, then unloads the library.
    ~TapiHost();

    TapiHost(const TapiHost&) = delete;
    TapiHost& operator=(const TapiHost&) = delete;

    const std::filesystem::path& LibraryPath() const { return module_.Path(); }
    const platform::Module& Module() const { return module_; }
    const TspiExports& Exports() const { return exports_; }
    // Export names the library lacks, in ordinal order.
    const std::vector<std::string>& MissingExports() const { return missing_exports_; }

    EventRecorder& Events() { return recorder_; }

    // The provider handle this host gives TSPI_providerEnumDevices; LINE_CREATE echoes it.
    HPROVIDER ProviderHandle() const;

    // TSPI_lineNegotiateTSPIVersion; `version` is preset to `preset` so that a test can see
    // whether the provider wrote it.
    Negotiation NegotiateTSPIVersion(DWORD device_id, DWORD low_version, DWORD high_version,
                                     DWORD preset = 0);

    // TSPI_providerEnumDevices with the host's line- and phone-create callbacks.
    Enumeration EnumDevices(DWORD provider_id);

    // TSPI_providerInit with the host's completion callback.
    InitOutcome Init(const InitParams& params);

    // TSPI_providerShutdown.
    LONG Shutdown(DWORD tspi_version, DWORD provider_id);

    // ---- Calls (TapiHostCalls.cpp): the TSPI functions of the same names; events arrive in
    // Events() (LINE_NEWCALL, LINE_CALLSTATE, LINE_CALLINFO in the order the provider sent
    // them, completions as AsyncCompletion). Safe to call from several threads at once.
    CallOutcome MakeCall(DRV_REQUESTID request_id, HDRVLINE line, HTAPICALL tapi_call,
                         const WCHAR* destination, DWORD country_code = 0,
                         const LINECALLPARAMS* params = nullptr);
    CallOutcome Pickup(DRV_REQUESTID request_id, HDRVLINE line, DWORD address_id,
                       HTAPICALL tapi_call, const WCHAR* destination, const WCHAR* group_id);
    LONG Answer(DRV_REQUESTID request_id, HDRVCALL call);
    LONG Hold(DRV_REQUESTID request_id, HDRVCALL call);
    LONG Unhold(DRV_REQUESTID request_id, HDRVCALL call);
    LONG Drop(DRV_REQUESTID request_id, HDRVCALL call);
    LONG GetCallInfo(HDRVCALL call, LINECALLINFO* info);
    LONG GetCallStatus(HDRVCALL call, LINECALLSTATUS* status);
    LONG CloseCall(HDRVCALL call);
    LONG MonitorMedia(HDRVCALL call, DWORD media_modes);
    LONG SetDefaultMediaDetection(HDRVLINE line, DWORD media_modes);

    // Provider ids that Init started and Shutdown has not ended, in start order.
    std::vector<DWORD> RunningProviders() const;

private:
    TapiHost(platform::Module module, TspiExports exports, std::vector<std::string> missing);

    struct RunningProvider {
        DWORD provider_id;
        DWORD tspi_version;
    };

    platform::Module module_;  // destroyed last: nothing of the provider runs after
    TspiExports exports_;
    std::vector<std::string> missing_exports_;
    EventRecorder recorder_;
    std::optional<CallbackRouter::Attachment> attachment_;  // set by Load once attached
    std::vector<RunningProvider> running_;
};

}  // namespace tapi
