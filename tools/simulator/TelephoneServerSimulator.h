// The telephone-server simulator: a TLS server on a loopback address that answers the client as
// the telephone server does, for tests and for a person trying the provider.
//
// It listens on the given port (0: a free one, so tests run in parallel; Port() tells which),
// presents the credentials it was given (from a TestAuthority), reads one HTTP request per
// connection and routes it by target: "/v3/auth" goes to its AuthEndpoint, anything else gets
// 404. Every request is recorded, headers and body, before it is answered. The WebSocket side of
// the server attaches to the same listener: an upgrade request is routed before the HTTP answer.
//
// Lifetime: the constructor starts the listener and its one I/O thread; the destructor stops the
// thread and closes every connection, answered or stalled. Thread-safe: the public functions may
// be called from any thread while the server runs.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/net/ConnectionMap.h"
#include "tools/simulator/AuthEndpoint.h"
#include "tools/simulator/TestAuthority.h"
#include "tools/simsession/WebSocketSessions.h"

namespace vxsim {

class TelephoneServerSimulator {
public:
    struct Options {
        TlsCredentials credentials;
        std::vector<SimulatorUser> users;
        std::string wsUrl = "wss://pbx.korvex.test/ws";  // the "ws_url" claim of issued tokens
        std::chrono::seconds tokenLifetime = std::chrono::hours(1);
        std::string listenAddress = "127.0.0.1";
        std::uint16_t port = 0;
    };

    // Starts listening. Throws std::runtime_error when the credentials are unusable or the
    // address cannot be bound.
    explicit TelephoneServerSimulator(Options options);
    ~TelephoneServerSimulator();
    TelephoneServerSimulator(const TelephoneServerSimulator&) = delete;
    TelephoneServerSimulator& operator=(const TelephoneServerSimulator&) = delete;

    std::uint16_t Port() const;
    // The address and port to enter in the connection map.
    platform::net::Endpoint LocalEndpoint() const;

    // The "/v3/auth" endpoint, to script answers and patch claims.
    AuthEndpoint& Auth();

    // The WebSocket side: its sessions, their records, and injection. Upgrades are accepted
    // with the tokens Auth() issued.
    WebSocketSessions& Sessions();

    // Every request received so far, oldest first.
    std::vector<RecordedRequest> Requests() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace vxsim
