/*
 * Loads a provider library, resolves its exports and plays TAPI's side of the provider-wide calls,
 * recording every callback the provider makes. Load refuses a library that lacks any of the four
 * start and stop functions. It then attaches the host's recorder to the process-wide callback
 * router, which accepts one host at a time. Each successful Init is noted in running_ and mirrored
 * in the RunningProviders registry, so dialog data can reach the instance. Shutdown undoes both,
 * and the destructor shuts down whatever is still running, newest first.
 */
#include "tapi/host/TapiHost.h"

#include <algorithm>
#include <utility>

#include "tapi/running/RunningProviders.h"

namespace tapi {
namespace {

bool HasProviderStartAndStop(const TspiExports& exports) {
    return exports.lineNegotiateTSPIVersion != nullptr && exports.providerEnumDevices != nullptr &&
           exports.providerInit != nullptr && exports.providerShutdown != nullptr;
}

void SetError(std::string* error, std::string text) {
    if (error != nullptr) *error = std::move(text);
}

}  // namespace

std::unique_ptr<TapiHost> TapiHost::Load(std::string_view file_name, std::string* error) {
    std::string load_error;
    platform::Module module = platform::Module::LoadFromSystemDirectory(file_name, &load_error);
    if (!module.IsLoaded()) {
        SetError(error, "cannot load " + std::string(file_name) + ": " + load_error);
        return nullptr;
    }
    std::vector<std::string> missing;
    // Only the four start and stop functions are required here. Other absent exports are kept in
    // missing and reported through MissingExports, and their pointers stay null.
    TspiExports exports = TspiExports::Resolve(module, &missing);
    if (!HasProviderStartAndStop(exports)) {
        SetError(error, std::string(file_name) + " lacks the provider start and stop functions");
        return nullptr;
    }
    // Built with new because the constructor is private. Attaching must follow construction, since
    // the router is handed this host's own recorder_.
    std::unique_ptr<TapiHost> host(
        new TapiHost(std::move(module), exports, std::move(missing)));
    host->attachment_ = CallbackRouter::Attach(host->recorder_);
    // An empty attachment means the router refused. Returning drops host, whose destructor finds
    // running_ empty and so calls no provider.
    if (!host->attachment_) {
        SetError(error, "another TAPI host is alive in this process");
        return nullptr;
    }
    return host;
}

TapiHost::TapiHost(platform::Module module, TspiExports exports, std::vector<std::string> missing)
    : module_(std::move(module)), exports_(exports), missing_exports_(std::move(missing)) {}

TapiHost::~TapiHost() {
    // Newest first, as TAPI stops providers in the reverse order of their start.
    while (!running_.empty()) {
        // Copied, not referenced, because Shutdown erases this entry from running_. That erase
        // also shrinks the vector, so the loop ends.
        const RunningProvider provider = running_.back();
        Shutdown(provider.tspi_version, provider.provider_id);
    }
    // Detached only after every shutdown, so callbacks the provider makes while shutting down are
    // still recorded.
    attachment_.reset();
}

HPROVIDER TapiHost::ProviderHandle() const {
    // Any value unique to this host serves TAPI's opaque provider handle.
    return reinterpret_cast<HPROVIDER>(const_cast<TapiHost*>(this));
}

Negotiation TapiHost::NegotiateTSPIVersion(DWORD device_id, DWORD low_version,
                                           DWORD high_version, DWORD preset) {
    // Preset before the call, so a provider that returns without writing leaves the preset
    // visible: a preset of 0xFFFFFFFF still reads 0xFFFFFFFF.
    Negotiation outcome{.version = preset};
    outcome.result =
        exports_.lineNegotiateTSPIVersion(device_id, low_version, high_version, &outcome.version);
    return outcome;
}

Enumeration TapiHost::EnumDevices(DWORD provider_id) {
    Enumeration outcome;
    outcome.result = exports_.providerEnumDevices(
        provider_id, &outcome.lines, &outcome.phones, ProviderHandle(),
        CallbackRouter::LineCreateCallback(), CallbackRouter::PhoneCreateCallback());
    return outcome;
}

InitOutcome TapiHost::Init(const InitParams& params) {
    InitOutcome outcome;
    outcome.result = exports_.providerInit(
        params.tspi_version, params.provider_id, params.line_id_base, params.phone_id_base,
        params.lines, params.phones, CallbackRouter::CompletionCallback(), &outcome.options);
    // Only a successful start is tracked, so a failed Init leaves nothing for Shutdown or the
    // destructor to end.
    if (outcome.result == 0) {
        running_.push_back({params.provider_id, params.tspi_version});
        // User-interface libraries in this process reach the instance through TAPI's callback.
        tapi::RunningProviders::Instance().Add({.permanentId = params.provider_id,
                                          .lineIdBase = params.line_id_base,
                                          .lineCount = params.lines,
                                          .phoneIdBase = params.phone_id_base,
                                          .phoneCount = params.phones,
                                          .genericDialogData = exports_.providerGenericDialogData});
    }
    return outcome;
}

LONG TapiHost::Shutdown(DWORD tspi_version, DWORD provider_id) {
    // Removed from the registry first, so no new dialog data reaches the instance while it shuts
    // down. Remove also waits out any routed call still running in it.
    tapi::RunningProviders::Instance().Remove(provider_id);
    const LONG result = exports_.providerShutdown(tspi_version, provider_id);
    // Whatever the provider answered, TAPI considers the instance ended.
    auto it = std::find_if(running_.begin(), running_.end(), [&](const RunningProvider& p) {
        return p.provider_id == provider_id;
    });
    // An id that Init never started still reaches the provider's shutdown, but it erases nothing
    // here.
    if (it != running_.end()) running_.erase(it);
    return result;
}

std::vector<DWORD> TapiHost::RunningProviders() const {
    std::vector<DWORD> ids;
    for (const RunningProvider& provider : running_) ids.push_back(provider.provider_id);
    return ids;
}

}  // namespace tapi
