// The process's connection map: where a logical host and port are really reached. The hosting
// process (a test, the simulator's users) points a server's name at a loopback address, so the
// certificate is still checked for the logical name.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace platform::net {

struct MappedEndpoint {
    std::string address;  // numeric IPv4 or IPv6 address
    std::uint16_t port = 0;
};

// Routes connections to `host`:`port` to `endpoint`, replacing an earlier entry. Thread-safe.
void MapConnection(const std::string& host, std::uint16_t port, MappedEndpoint endpoint);
// Removes the entry of `host`:`port`, if any. Thread-safe.
void UnmapConnection(const std::string& host, std::uint16_t port);
// The endpoint for `host`:`port`; empty when the map holds none (connect by name).
std::optional<MappedEndpoint> LookupConnection(const std::string& host, std::uint16_t port);

}  // namespace platform::net
