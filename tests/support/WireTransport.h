// A WebSocket transport without a network, whose socket accepts everything: the caller plays
// the socket's I/O thread by calling the notices it keeps (fuzz targets, benchmarks, races).
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "platform/net/WebSocketTransport.h"

namespace vxtest {

// Sends and receives are accepted and go nowhere.
class WireSocket : public platform::net::WebSocket {
public:
    bool SendBinary(std::vector<std::uint8_t>) override { return true; }
    bool Receive(std::size_t) override { return true; }
    void Close() override {}
};

// Keeps the notices of the latest socket it opened. Thread-safe: one mutex guards them.
class WireTransport : public platform::net::WebSocketTransport {
public:
    std::unique_ptr<platform::net::WebSocket> Connect(
        const platform::net::WebSocketUpgradeRequest&,
        std::shared_ptr<platform::net::WebSocketEvents> events) override {
        const std::lock_guard lock(mutex_);
        events_ = std::move(events);
        return std::make_unique<WireSocket>();
    }
    // The notices of the latest socket; null before the first Connect.
    std::shared_ptr<platform::net::WebSocketEvents> Events() {
        const std::lock_guard lock(mutex_);
        return events_;
    }

private:
    std::mutex mutex_;
    std::shared_ptr<platform::net::WebSocketEvents> events_;  // guarded by mutex_
};

}  // namespace vxtest
