// A WebSocket transport without a network: the test plays the socket's I/O thread by calling
// the Deliver/Complete/Fail helpers, which call the notices just as the real I/O thread would.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/net/WebSocketTransport.h"

namespace korvex::test {

using platform::net::WebSocketBufferKind;
using platform::net::WebSocketFailure;
using platform::net::WebSocketUpgradeRequest;

// One socket as the fake sees it. Thread-compatible: touched by the test's thread only.
struct FakeSocket {
    std::shared_ptr<platform::net::WebSocketEvents> events;
    std::vector<std::vector<std::uint8_t>> sent;
    bool failSends = false;
    bool receiveOutstanding = false;
    int receivesPosted = 0;
    int closes = 0;

    // A completed read of `bytes` of `kind`; the client must have posted a receive.
    void Deliver(const std::vector<std::uint8_t>& bytes, WebSocketBufferKind kind);
    void CompleteWrite() { events->OnWriteComplete(); }
    void Fail(WebSocketFailure failure) { events->OnFailure(failure); }
};

// What the fake's transport saw and will answer. Shared by the test and the transport.
struct FakeNetwork {
    bool refuseConnections = false;
    std::vector<WebSocketUpgradeRequest> requests;
    std::vector<std::shared_ptr<FakeSocket>> sockets;

    FakeSocket& Latest() { return *sockets.back(); }
};

class FakeWebSocketTransport : public platform::net::WebSocketTransport {
public:
    explicit FakeWebSocketTransport(std::shared_ptr<FakeNetwork> network)
        : network_(std::move(network)) {}

    // Interface
    std::unique_ptr<platform::net::WebSocket> Connect(
        const WebSocketUpgradeRequest& request,
        std::shared_ptr<platform::net::WebSocketEvents> events) override;

private:
    const std::shared_ptr<FakeNetwork> network_;
};

}  // namespace korvex::test
