// tapi-host: loads a telephony service provider from the machine root's system directory, plays
// TAPI's start-up with it (negotiation, enumeration, start, per-line negotiation), prints every
// answer and callback, and shuts it down again.
//
//   tapi-host [--provider NAME] [--provider-id N] [--line-base N] [--phone-base N]
//
// Exit status: 0 when every step succeeded, 1 for bad arguments or a library that cannot be
// loaded, 2 when the provider refused a step.
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "platform/WideText.h"
#include "tapi/TspiExportNames.h"
#include "tapi/host/TapiHost.h"
#include "tapi/host/TapiNames.h"

namespace {

struct Options {
    std::string provider = "vxtapi.tsp";
    DWORD provider_id = 1;
    DWORD line_base = 0;
    DWORD phone_base = 0;
};

std::optional<DWORD> ParseNumber(std::string_view text) {
    try {
        std::size_t used = 0;
        const unsigned long value = std::stoul(std::string(text), &used, 0);
        if (used != text.size() || value > 0xFFFFFFFFul) return std::nullopt;
        return static_cast<DWORD>(value);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<Options> ParseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view name = argv[i];
        if (i + 1 >= argc) return std::nullopt;
        const std::string_view value = argv[++i];
        if (name == "--provider") {
            options.provider = value;
            continue;
        }
        const std::optional<DWORD> number = ParseNumber(value);
        if (!number) return std::nullopt;
        if (name == "--provider-id") {
            options.provider_id = *number;
        } else if (name == "--line-base") {
            options.line_base = *number;
        } else if (name == "--phone-base") {
            options.phone_base = *number;
        } else {
            return std::nullopt;
        }
    }
    return options;
}

std::string Hex(DWORD value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(value));
    return text;
}

void PrintNegotiation(std::string_view what, DWORD low, DWORD high,
                      const tapi::Negotiation& negotiation) {
    std::printf("negotiate %.*s, versions %s..%s: result %s, version %s\n",
                static_cast<int>(what.size()), what.data(), Hex(low).c_str(), Hex(high).c_str(),
                tapi::ResultName(negotiation.result).c_str(), Hex(negotiation.version).c_str());
}

// Runs TAPI's start-up and shut-down against the loaded provider; true when all succeeded.
bool RunProvider(tapi::TapiHost& host, const Options& options) {
    bool all_succeeded = true;
    const DWORD low = TAPI_VERSION1_0;
    const DWORD high = TAPI_CURRENT_VERSION;

    const tapi::Negotiation provider_wide =
        host.NegotiateTSPIVersion(tapi::kProviderWideDeviceId, low, high);
    PrintNegotiation("provider-wide (device 0xFFFFFFFF)", low, high, provider_wide);
    if (provider_wide.result != 0) return false;

    const tapi::Enumeration devices = host.EnumDevices(options.provider_id);
    std::printf("enumerate provider %u: result %s, %u line(s), %u phone(s)\n",
                static_cast<unsigned>(options.provider_id),
                tapi::ResultName(devices.result).c_str(), static_cast<unsigned>(devices.lines),
                static_cast<unsigned>(devices.phones));
    if (devices.result != 0) return false;

    const tapi::InitOutcome init = host.Init({.tspi_version = provider_wide.version,
                                              .provider_id = options.provider_id,
                                              .line_id_base = options.line_base,
                                              .phone_id_base = options.phone_base,
                                              .lines = devices.lines,
                                              .phones = devices.phones});
    std::printf("init provider %u (line ids from %u, phone ids from %u): result %s, options %s\n",
                static_cast<unsigned>(options.provider_id),
                static_cast<unsigned>(options.line_base),
                static_cast<unsigned>(options.phone_base), tapi::ResultName(init.result).c_str(),
                Hex(init.options).c_str());
    if (init.result != 0) return false;

    for (DWORD line = 0; line < devices.lines; ++line) {
        const DWORD device_id = options.line_base + line;
        const tapi::Negotiation negotiation = host.NegotiateTSPIVersion(device_id, low, high);
        PrintNegotiation("line device " + std::to_string(device_id), low, high, negotiation);
        all_succeeded = all_succeeded && negotiation.result == 0;
    }

    const LONG shutdown = host.Shutdown(provider_wide.version, options.provider_id);
    std::printf("shutdown provider %u: result %s\n", static_cast<unsigned>(options.provider_id),
                tapi::ResultName(shutdown).c_str());
    return all_succeeded && shutdown == 0;
}

// The user-interface library the provider names (TSPI_providerUIIdentify), when it exports the
// function; TAPI passes a buffer of MAX_PATH (260) characters.
void PrintUserInterfaceLibrary(tapi::TapiHost& host) {
    if (host.Exports().providerUIIdentify == nullptr) return;
    char16_t name[260] = {};
    const LONG result = host.Exports().providerUIIdentify(name);
    name[259] = u'\0';
    std::printf("user-interface library: result %s, name \"%s\"\n",
                tapi::ResultName(result).c_str(), platform::Utf16ToUtf8(name).c_str());
}

void PrintCallbacks(tapi::TapiHost& host) {
    const auto events = host.Events().Events();
    std::printf("callbacks received: %zu\n", events.size());
    for (const tapi::HostEvent& event : events) {
        std::printf("  %s\n", tapi::Describe(event).c_str());
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::optional<Options> options = ParseOptions(argc, argv);
    if (!options) {
        std::fprintf(stderr,
                     "usage: tapi-host [--provider NAME] [--provider-id N] [--line-base N] "
                     "[--phone-base N]\n");
        return 1;
    }
    std::string error;
    std::unique_ptr<tapi::TapiHost> host = tapi::TapiHost::Load(options->provider, &error);
    if (!host) {
        std::fprintf(stderr, "tapi-host: %s\n", error.c_str());
        return 1;
    }
    std::printf("provider library: %s\n", host->LibraryPath().c_str());
    std::printf("exports resolved: %zu of %zu\n",
                tapi::kProviderExportCount - host->MissingExports().size(),
                tapi::kProviderExportCount);
    for (const std::string& name : host->MissingExports()) {
        std::printf("  missing: %s\n", name.c_str());
    }
    PrintUserInterfaceLibrary(*host);
    const bool succeeded = RunProvider(*host, *options);
    PrintCallbacks(*host);
    return succeeded ? 0 : 2;
}
