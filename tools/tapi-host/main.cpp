// tapi-host: loads a telephony service provider from the machine root's system directory (the
// one named by --provider, else one that TAPI's provider list holds, else vxtapi.tsp), plays
// TAPI's start-up with it (negotiation, enumeration, start, per-line negotiation), then carries
// out commands (open a line, make, answer, hold, drop and pick up calls, wait for callbacks, ...)
// read from a script file, a pipe or the terminal, printing every callback as one line as it
// arrives. At the end of the commands it shuts the provider down.
//
//   tapi-host [--provider NAME] [--provider-id N] [--line-base N] [--phone-base N]
//             [--connect HOST:PORT=ADDRESS:PORT]... [--script FILE]
//
// Without --provider, the provider list's entry of --provider-id (or its first entry) gives the
// library and the permanent provider id, as TAPI starts the providers it lists.
// --connect sends the provider's connections to HOST:PORT to ADDRESS:PORT (the connection map);
// the server's certificate is checked against the trust store named by SSL_CERT_FILE.
//
// Exit status: 0 when every step and command succeeded, 1 for bad arguments or a library that
// cannot be loaded, 2 when the provider refused a step of the start-up or shut-down (after a
// refused start the host prints what the provider wrote to the event log meanwhile: why), 3
// when a command failed.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "platform/Process.h"
#include "platform/net/ConnectionMap.h"
#include "platform/net/ConnectionMapping.h"
#include "platform/ui/DialogHost.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/TerminalDialogHost.h"
#include "platform/ui/TerminalIo.h"
#include "tapi/TspiExportNames.h"
#include "tapi/host/TapiHost.h"
#include "tools/tapi-host/CommandRunner.h"
#include "tools/tapi-host/HostOptions.h"
#include "tools/tapi-host/HostSession.h"
#include "tools/tapi-host/Output.h"
#include "tools/tapi-host/ProviderLog.h"

namespace {

constexpr int kUsageError = 1;
constexpr int kProviderRefused = 2;
constexpr int kCommandFailed = 3;

// Hands the connection map to every copy of it in the process, the provider's included (it
// reads the variable when it first uses its map), and to this program's own.
void InstallConnections(const std::vector<platform::net::ConnectionMapping>& connections) {
    if (connections.empty()) return;
    std::string variable;
    for (const auto& mapping : connections) {
        if (!variable.empty()) variable += ',';
        variable += platform::net::FormatConnectionMapping(mapping);
        platform::net::ConnectionMap::Instance().Set(mapping.host, mapping.port, mapping.target);
    }
    platform::SetEnvironmentValue(platform::net::kConnectionMapVariable, variable);
}

constexpr const char* kUsage =
    "usage: tapi-host [--provider NAME] [--provider-id N] [--line-base N] [--phone-base N]\n"
    "                 [--connect HOST:PORT=ADDRESS:PORT]... [--script FILE]\n"
    "       tapi-host --help\n"
    "Commands are read from the script, a pipe or the terminal; type help for their list.\n";

void PrintLibrary(const tapi::TapiHost& host, hostcli::Output& output) {
    output.Line("provider library: " + host.LibraryPath().string());
    output.Line("exports resolved: " +
                std::to_string(tapi::kProviderExportCount - host.MissingExports().size()) + " of " +
                std::to_string(tapi::kProviderExportCount));
}

}  // namespace

int main(int argc, char** argv) {
    std::string error;
    std::optional<hostcli::HostOptions> options =
        hostcli::ParseHostOptions(std::vector<std::string>(argv + 1, argv + argc), &error);
    if (options && options->help) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    std::vector<tapi32::ProviderEntry> listed;
    if (options && !options->provider_named && tapi32::ReadProviders(listed) != 0) listed.clear();
    if (!options || !hostcli::ChooseListedProvider(*options, listed, &error)) {
        std::fprintf(stderr, "tapi-host: %s\n%s", error.c_str(), kUsage);
        return kUsageError;
    }
    std::ifstream script;
    if (options->script) {
        script.open(*options->script);
        if (!script) {
            std::fprintf(stderr, "tapi-host: cannot read %s\n", options->script->c_str());
            return kUsageError;
        }
    }
    InstallConnections(options->connections);

    std::unique_ptr<tapi::TapiHost> host = tapi::TapiHost::Load(options->provider, &error);
    if (!host) {
        std::fprintf(stderr, "tapi-host: %s\n", error.c_str());
        return kUsageError;
    }
    // The configure command's dialogs are shown in the terminal where the window system shows
    // none of its own.
    if (!platform::ui::SystemShowsDialogs()) {
        platform::ui::SetDesktopHost(std::make_shared<platform::ui::TerminalDialogHost>(
            platform::ui::kStandardInputFd, platform::ui::kStandardOutputFd));
    }
    hostcli::Output output(stdout);
    PrintLibrary(*host, output);
    hostcli::RunSummary summary;
    bool provider_ok = false;
    const std::int64_t log_before = hostcli::LatestEventLogRecord();
    {
        hostcli::HostSession session(*host, output, options->ids);
        provider_ok = session.Start();
        if (!provider_ok) {
            // TAPI's result codes do not say why; the provider's event-log entries do.
            for (const std::string& text : hostcli::EventLogTextsAfter(log_before)) {
                output.Line("provider event log: " + text);
            }
        }
        if (provider_ok) {
            const bool terminal = !options->script && platform::StandardInputIsTerminal();
            summary = hostcli::RunCommands(
                options->script ? static_cast<std::istream&>(script) : std::cin, session, output,
                terminal ? hostcli::InputMode::kInteractive : hostcli::InputMode::kScript);
        }
        provider_ok = session.Shutdown() && provider_ok;
    }
    if (!provider_ok) return kProviderRefused;
    return summary.failed == 0 ? 0 : kCommandFailed;
}
