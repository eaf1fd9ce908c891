// The platform's WebSocket transport with its sockets and notices wrapped to take times for the
// benchmarks: the latest read completion, the latest SendBinary once it returned, and the first
// write completion since the benchmark cleared it. What they saw, and what TAPI's callbacks of
// the benchmark see, is kept in one Observed record, reached by Seen(): the callbacks are plain
// functions.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/net/WebSocketTransport.h"
#include "tapi/Tspi.h"

namespace vxbench {

// The steady clock's time in nanoseconds.
std::int64_t NowNs();

// What the wrapped sockets and the benchmark's TAPI callbacks saw: atomics, written by the
// socket's I/O thread and the benchmark's threads, but for `eventUs`.
struct Observed {
    std::atomic<std::int64_t> lastRead{0};  // the latest read completion
    std::atomic<std::int64_t> handed{0};    // the latest SendBinary, once it returned
    std::atomic<std::int64_t> written{0};   // the first write completion since it was cleared
    std::atomic<HTAPILINE> measuredLine{nullptr};
    std::atomic<DWORD> measuredCallState{0};
    // Socket read to LINE_CALLSTATE of the measured line, in us, while recording: written by
    // the I/O thread only, read by the benchmark once `events` says so.
    std::vector<double> eventUs;
    std::atomic<bool> recording{false};
    std::atomic<std::size_t> events{0};
    std::atomic<std::uintptr_t> nextCallHandle{0x100000};
};

// The one record of the process; it lives for the whole run.
Observed& Seen();

// Thread-safe as the transport it wraps.
class StampingTransport : public platform::net::WebSocketTransport {
public:
    std::unique_ptr<platform::net::WebSocket> Connect(
        const platform::net::WebSocketUpgradeRequest& request,
        std::shared_ptr<platform::net::WebSocketEvents> events) override;

private:
    const std::unique_ptr<platform::net::WebSocketTransport> inner_ =
        platform::net::MakeWebSocketTransport();
};

}  // namespace vxbench
