// Where a connection to a logical host and port really goes.
//
// The client always connects to the server's name on port 443. A hosting process (a test, the
// demo) can send such a connection to a loopback address and port instead, for instance to the
// telephone-server simulator, by an entry set through this API; nothing else configures it and
// no setting of the provider is consulted. The map is one per process (the shared library
// vxconnectionmap), so the entries a host sets reach the provider library it loads; it starts
// with the entries of the process's VXTAPI_CONNECTION_MAP variable (ConnectionMapping.h), when
// all of them are valid.
// Host name verification and SNI keep using the logical name, so the simulator must present a
// certificate for it. Every look-up is recorded with the host and the port that was asked for,
// so a test can show that the client asked for 443.
//
// Thread-safe: one mutex guards the entries and the record.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::net {

struct Endpoint {
    std::string address;  // a numeric IP address, such as "127.0.0.1"
    std::uint16_t port = 0;

    friend bool operator==(const Endpoint&, const Endpoint&) = default;
};

// One connection that was asked for: the logical host and port.
struct RequestedConnection {
    std::string host;
    std::uint16_t port = 0;

    friend bool operator==(const RequestedConnection&, const RequestedConnection&) = default;
};

class ConnectionMap {
public:
    // The process's map, holding the environment's entries until others are set.
    static ConnectionMap& Instance();

    // Sends connections to `host` (matched without regard to ASCII case) on `port` to `target`.
    // Replaces an earlier entry for the same host and port.
    void Set(std::string_view host, std::uint16_t port, Endpoint target);
    // Removes every entry and the record.
    void Clear();

    // Records the request and returns the entry for it, if any; without one the caller resolves
    // the host name itself.
    std::optional<Endpoint> Lookup(std::string_view host, std::uint16_t port);

    // Every request recorded since the last Clear, oldest first.
    std::vector<RequestedConnection> Requests() const;

private:
    void SetFromEnvironment();

    struct Entry {
        std::string host;  // lower case
        std::uint16_t port = 0;
        Endpoint target;
    };

    mutable std::mutex mutex_;
    std::vector<Entry> entries_;                 // guarded by mutex_
    std::vector<RequestedConnection> requests_;  // guarded by mutex_
};

}  // namespace platform::net
