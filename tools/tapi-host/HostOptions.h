// The command line of the tapi-host program.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/net/ConnectionMapping.h"
#include "tools/tapi-host/HostSession.h"

namespace hostcli {

//   tapi-host [--provider NAME] [--provider-id N] [--line-base N] [--phone-base N]
//             [--connect HOST:PORT=ADDRESS:PORT]... [--script FILE]
//   tapi-host --help | help
struct HostOptions {
    bool help = false;  // --help, -h or help: print the usage and do nothing else
    std::string provider = "vxtapi.tsp";
    ProviderIds ids;
    std::vector<platform::net::ConnectionMapping> connections;
    std::optional<std::string> script;
};

// Empty, with `error` saying why, for an unknown option, a missing value or a malformed one.
std::optional<HostOptions> ParseHostOptions(const std::vector<std::string>& args,
                                            std::string* error);

}  // namespace hostcli
