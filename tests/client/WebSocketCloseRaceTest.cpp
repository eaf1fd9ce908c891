// Close racing the socket's I/O thread: the handlers run with no lock of the client held, and
// still none runs once Close has returned. Built for ThreadSanitizer too (label concurrency).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "client/WebSocketClient.h"
#include "platform/net/WebSocketTransport.h"
#include "tests/client/TestApiToken.h"
#include "tests/support/WireTransport.h"

namespace korvex {
namespace {

using platform::net::WebSocketBufferKind;
using platform::net::WebSocketFailure;

// Builds one serialized ServerMessage carrying a failure with id 5; if serialization fails, the
// calling test fails, but the sized buffer is still returned.
std::vector<std::uint8_t> EncodedFailure() {
    kx::proto::message::ServerMessage message;
    message.set_id(5);
    message.mutable_failure()->set_message("x");
    std::vector<std::uint8_t> bytes(message.ByteSizeLong());
    EXPECT_TRUE(message.SerializeToArray(bytes.data(), static_cast<int>(bytes.size())));
    return bytes;
}

TEST(WebSocketCloseRaceTest, NoHandlerRunsOnceCloseHasReturned) {
    const std::vector<std::uint8_t> bytes = EncodedFailure();
    // 200 rounds give Close many chances to meet the I/O thread at different points, and each
    // round builds a fresh client and transport.
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        std::atomic<bool> closed{false};
        std::atomic<int> late{0};
        std::atomic<int> delivered{0};
        // Ownership passes to the client through the unique_ptr below; the raw pointer is kept
        // only to reach the transport's events.
        auto* transport = new vxtest::WireTransport;
        WebSocketClient client(
            u"inst-1", 1,
            [&](kx::proto::message::ServerMessage) {
                // A call counts as late only once closed is set, which happens after Close
                // returns, so a call racing Close itself is not counted.
                if (closed.load()) ++late;
                ++delivered;
            },
            [&](ConnectionState) {
                if (closed.load()) ++late;
            },
            std::unique_ptr<platform::net::WebSocketTransport>(transport));
        client.SetApiToken(test::MakeTestApiToken("wss://pbx.example.test/ws"));
        client.Connect();
        const auto events = transport->Events();
        ASSERT_TRUE(events);
        events->OnWriteComplete();

        // This thread plays the socket's I/O thread: twenty binary reads, then a broken
        // connection.
        std::thread io([&] {
            for (int i = 0; i < 20; ++i)
                events->OnReadComplete(bytes, WebSocketBufferKind::BinaryMessage);
            events->OnFailure(WebSocketFailure::ConnectionBroken);
        });
        // Odd rounds close only after at least one message has been delivered, while even rounds
        // may close before any, so both orders are covered.
        if (round % 2 == 1) {
            while (delivered.load() == 0) std::this_thread::yield();
        }
        client.Close();
        closed = true;
        io.join();
        EXPECT_EQ(late.load(), 0);
        // The state must be Initial even if the failure reported on io arrives after Close.
        EXPECT_EQ(client.State(), ConnectionState::Initial);
    }
}

// A handler that closes its own client returns at once: Close waits only for other threads.
TEST(WebSocketCloseRaceTest, AHandlerClosesItsOwnClientWithoutWaitingForItself) {
    auto* transport = new vxtest::WireTransport;
    std::unique_ptr<WebSocketClient> client;
    int messages = 0;
    // The handler reaches the client through the captured reference, so the pointer must be
    // assigned before any read arrives.
    client = std::make_unique<WebSocketClient>(
        u"inst-1", 1,
        [&](kx::proto::message::ServerMessage) {
            ++messages;
            // Close from inside the handler must return on this thread; the second read then
            // delivers nothing, so messages stays 1.
            client->Close();
        },
        [](ConnectionState) {}, std::unique_ptr<platform::net::WebSocketTransport>(transport));
    client->SetApiToken(test::MakeTestApiToken("wss://pbx.example.test/ws"));
    client->Connect();
    const auto events = transport->Events();
    events->OnWriteComplete();
    std::thread io([&] {
        events->OnReadComplete(EncodedFailure(), WebSocketBufferKind::BinaryMessage);
        events->OnReadComplete(EncodedFailure(), WebSocketBufferKind::BinaryMessage);
    });
    // Both reads run on io before the join, so messages and State need no further waiting.
    io.join();
    EXPECT_EQ(messages, 1);
    EXPECT_EQ(client->State(), ConnectionState::Initial);
}

}  // namespace
}  // namespace korvex
