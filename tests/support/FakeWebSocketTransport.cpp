/*
 * Connect records every upgrade request, then either refuses or makes a FakeSocket shared by the
 * test's FakeNetwork and the FakeSocketHandle given to the client. The handle writes sends and
 * receive postings into that shared socket. Deliver clears the posted receive before handing bytes
 * to the client's events, so the client must post one receive before each delivery.
 */
#include "tests/support/FakeWebSocketTransport.h"

#include <gtest/gtest.h>

namespace korvex::test {
namespace {

class FakeSocketHandle : public platform::net::WebSocket {
public:
    explicit FakeSocketHandle(std::shared_ptr<FakeSocket> socket) : socket_(std::move(socket)) {}
    // Close does nothing, so closes counts the times the client destroys its handle.
    ~FakeSocketHandle() override { ++socket_->closes; }

    // Interface
    bool SendBinary(std::vector<std::uint8_t> message) override {
        if (socket_->failSends) return false;
        socket_->sent.push_back(std::move(message));
        return true;
    }
    bool Receive(std::size_t maxBytes) override {
        EXPECT_EQ(maxBytes, 10240u);
        // A second receive while one is outstanding is refused and not counted in receivesPosted.
        if (socket_->receiveOutstanding) return false;
        socket_->receiveOutstanding = true;
        ++socket_->receivesPosted;
        return true;
    }
    void Close() override {}

private:
    const std::shared_ptr<FakeSocket> socket_;
};

}  // namespace

void FakeSocket::Deliver(const std::vector<std::uint8_t>& bytes, WebSocketBufferKind kind) {
    ASSERT_TRUE(receiveOutstanding) << "the client has no receive outstanding";
    receiveOutstanding = false;
    events->OnReadComplete(bytes, kind);
}

std::unique_ptr<platform::net::WebSocket> FakeWebSocketTransport::Connect(
    const WebSocketUpgradeRequest& request,
    std::shared_ptr<platform::net::WebSocketEvents> events) {
    network_->requests.push_back(request);
    if (network_->refuseConnections) return nullptr;
    auto socket = std::make_shared<FakeSocket>();
    socket->events = std::move(events);
    network_->sockets.push_back(socket);
    return std::make_unique<FakeSocketHandle>(socket);
}

}  // namespace korvex::test
