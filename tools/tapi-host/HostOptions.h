// The command line of the tapi-host program.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/net/ConnectionMapping.h"
#include "tapi/tapi32/ProviderList.h"
#include "tools/tapi-host/HostSession.h"

namespace hostcli {

//   tapi-host [--provider NAME] [--provider-id N] [--line-base N] [--phone-base N]
//             [--connect HOST:PORT=ADDRESS:PORT]... [--script FILE]
//   tapi-host --help | help
struct HostOptions {
    bool help = false;  // --help, -h or help: print the usage and do nothing else
    std::string provider = "vxtapi.tsp";
    ProviderIds ids;
    bool provider_named = false;     // --provider given
    bool provider_id_named = false;  // --provider-id given
    std::vector<platform::net::ConnectionMapping> connections;
    std::optional<std::string> script;
};

// Empty, with `error` saying why, for an unknown option, a missing value or a malformed one.
std::optional<HostOptions> ParseHostOptions(const std::vector<std::string>& args,
                                            std::string* error);

// Without --provider, the host starts a provider that TAPI's provider list holds: the entry of
// --provider-id, or the first entry, with its file and permanent id. With --provider, or an
// empty list, the options stay. False, with `error` saying why, when --provider-id names no
// listed entry.
bool ChooseListedProvider(HostOptions& options, const std::vector<tapi32::ProviderEntry>& listed,
                          std::string* error);

}  // namespace hostcli
