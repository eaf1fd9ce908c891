/*
 * Wraps the platform's WebSocket transport so that each connection it makes stamps times into the
 * one Observed record. Connect wraps the caller's event handler in StampingEvents before passing
 * it to the inner transport, then wraps the socket it returns in StampingSocket. Read completions
 * store `lastRead` before they are forwarded. SendBinary stores `handed` once the inner call
 * returns. Only the first write completion after the benchmark sets `written` to 0 is kept. All
 * stamps are steady-clock nanoseconds, so only differences between them mean anything.
 */
#include "bench/vxtsp/StampingTransport.h"

#include <chrono>
#include <span>
#include <utility>

namespace vxbench {

// The steady clock is monotonic, so the difference of two stamps is a duration that wall-clock
// changes cannot skew.
std::int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

Observed& Seen() {
    // The record is never deleted, so no destructor runs at exit and a thread still stamping can
    // keep using it.
    static auto* observed = new Observed();  // lives for the whole run
    return *observed;
}

namespace {

class StampingEvents : public platform::net::WebSocketEvents {
public:
    explicit StampingEvents(std::shared_ptr<platform::net::WebSocketEvents> inner)
        : inner_(std::move(inner)) {}
    void OnReadComplete(std::span<const std::uint8_t> bytes,
                        platform::net::WebSocketBufferKind kind) override {
        // The stamp is taken before forwarding, so it comes before whatever the inner handler does
        // with these bytes.
        Seen().lastRead.store(NowNs(), std::memory_order_release);
        inner_->OnReadComplete(bytes, kind);
    }
    void OnWriteComplete() override {
        std::int64_t none = 0;
        // The exchange succeeds only while the value is 0, so later completions leave the first
        // stamp in place until the benchmark clears it again.
        Seen().written.compare_exchange_strong(none, NowNs());
        inner_->OnWriteComplete();
    }
    void OnFailure(platform::net::WebSocketFailure failure) override { inner_->OnFailure(failure); }

private:
    const std::shared_ptr<platform::net::WebSocketEvents> inner_;
};

class StampingSocket : public platform::net::WebSocket {
public:
    explicit StampingSocket(std::unique_ptr<platform::net::WebSocket> inner)
        : inner_(std::move(inner)) {}
    bool SendBinary(std::vector<std::uint8_t> message) override {
        const bool queued = inner_->SendBinary(std::move(message));
        // The stamp is stored after the inner call returns, whether or not the message was queued.
        Seen().handed.store(NowNs(), std::memory_order_release);
        return queued;
    }
    bool Receive(std::size_t maxBytes) override { return inner_->Receive(maxBytes); }
    void Close() override { inner_->Close(); }

private:
    const std::unique_ptr<platform::net::WebSocket> inner_;
};

}  // namespace

std::unique_ptr<platform::net::WebSocket> StampingTransport::Connect(
    const platform::net::WebSocketUpgradeRequest& request,
    std::shared_ptr<platform::net::WebSocketEvents> events) {
    // The events are wrapped before the inner Connect, so every notice of the new socket passes
    // through the stamps.
    auto socket = inner_->Connect(request, std::make_shared<StampingEvents>(std::move(events)));
    // A null socket from the inner transport is passed on unwrapped.
    return socket ? std::make_unique<StampingSocket>(std::move(socket)) : nullptr;
}

}  // namespace vxbench
