// The written form of connection-map entries: "host:port=address:port", as the tools' --connect
// option takes them and as the VXTAPI_CONNECTION_MAP environment variable carries them (several
// separated by commas) into every copy of the map in a process.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/net/ConnectionMap.h"

namespace platform::net {

// The environment variable from which each ConnectionMap instance takes its first entries.
inline constexpr const char* kConnectionMapVariable = "VXTAPI_CONNECTION_MAP";

struct ConnectionMapping {
    std::string host;  // a host name: letters, digits, '-' and '.'
    std::uint16_t port = 0;
    Endpoint target;   // a numeric IPv4 or IPv6 address (IPv6 in brackets) and a port

    friend bool operator==(const ConnectionMapping&, const ConnectionMapping&) = default;
};

// "pbx.example.com:443=127.0.0.1:40123" or "...=[::1]:40123"; ports 1 to 65535 in decimal.
// Empty for anything else, so that no entry reaches the map half read.
std::optional<ConnectionMapping> ParseConnectionMapping(std::string_view text);

// Entries separated by commas; empty when any of them does not parse.
std::optional<std::vector<ConnectionMapping>> ParseConnectionMappings(std::string_view text);

// The written form of one entry, as ParseConnectionMapping reads it.
std::string FormatConnectionMapping(const ConnectionMapping& mapping);

}  // namespace platform::net
