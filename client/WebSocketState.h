// The shared state block of a WebSocketClient: its locks, its socket, its buffers and its
// handlers. Private to the client's sources.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "client/WebSocketClient.h"
#include "platform/CriticalSection.h"
#include "platform/net/WebSocketTransport.h"

namespace korvex {

class SocketNotices;

// Lifetime: made by the client's constructor and shared with the notice sink of each socket,
// so a notice that arrives while the client closes still finds the locks it must take.
// Thread-safe: socketLock guards the socket, its sink, the receive flag and the reassembly
// buffer; stateLock guards wsUrl, apiToken and reconnectSeconds; state is atomic; the handlers
// are set once. No lock of the client is held while a handler runs: a notice takes what it needs
// under socketLock, is admitted by the handler gate, and calls the handler after releasing it.
class WebSocketState {
public:
    WebSocketState(ServerMessageHandler messageHandler, ConnectionStateHandler stateHandler);

    platform::CriticalSection socketLock;
    platform::CriticalSection stateLock;

    std::atomic<ConnectionState> state{ConnectionState::Initial};
    std::atomic<std::size_t> maxMessageBytes{kMaxServerMessageBytes};

    // Guarded by stateLock.
    std::u16string wsUrl;
    std::u16string apiToken;
    std::int32_t reconnectSeconds = 0;
    std::optional<ConnectFailure> connectFailure;  // of the last Connect

    // The notices of the socket whose sink is `from`, each on the socket's I/O thread.
    void OnReadComplete(const SocketNotices& from, std::span<const std::uint8_t> bytes,
                        platform::net::WebSocketBufferKind kind);
    void OnWriteComplete(const SocketNotices& from);
    void OnFailure(const SocketNotices& from, platform::net::WebSocketFailure failure);

    // Takes `socket` as the current socket, detaching and closing the one before.
    void InstallSocket(std::unique_ptr<platform::net::WebSocket> socket,
                       std::shared_ptr<SocketNotices> notices);
    // Detaches the sink and drops the socket, then waits until no handler runs on another
    // thread; a handler that called it on its own thread goes on. No handler starts afterwards.
    void Close();
    bool HasSocketLockHeld() const { return socket_ != nullptr; }
    // Sends one encoded envelope on the current socket; false without one or when it fails.
    bool SendLockHeld(std::vector<std::uint8_t> bytes);

    // One handler call admitted by the gate, taken under socketLock while the socket's sink is
    // still attached (or with no socket at all): Close, which detaches under that lock, waits for
    // it, and once Close has begun the admitted call neither changes the state nor runs a
    // handler. Not copyable; destroyed on the thread that made it. The admissions a thread holds
    // form a chain through `outer_`, so the gate can tell its own thread's calls from the others'.
    class Admission {
    public:
        explicit Admission(WebSocketState& owner);
        ~Admission();
        Admission(const Admission&) = delete;
        Admission& operator=(const Admission&) = delete;
        bool IsOpen() const { return owner_.gate_.IsOpen(generation_); }

    private:
        friend class WebSocketState;
        WebSocketState& owner_;
        const std::uint64_t generation_;
        Admission* outer_;  // the admission this thread held before this one; null for none
    };

    // Sets Error and notifies, unless the state already is Error or Close has begun since the
    // admission. Without a state handler the state is still set when `evenWithoutHandler`.
    // Called with no lock of the client held.
    enum class ErrorReport { OnlyWithHandler, EvenWithoutHandler };
    void ReportError(const Admission& admission, ErrorReport report);
    // Sets `next` under stateLock; notifies after releasing it.
    void SetAndNotify(const Admission& admission, ConnectionState next);

private:
    // Counts the handler calls under way, so Close can wait them out without a lock held across
    // them. A call is admitted with the gate's generation and runs only while Close has not
    // moved it on; Close moves it on and waits for the admitted calls of other threads.
    // Thread-safe: one leaf mutex.
    class HandlerGate {
    public:
        // Admits one handler call for this thread; pair it with Leave.
        std::uint64_t Enter();
        void Leave();
        // Whether a call admitted at `generation` may still run.
        bool IsOpen(std::uint64_t generation);
        // No call admitted before this returns runs afterwards; waits for the ones running on
        // other threads, all but `heldHere`, the admissions of the calling thread.
        void CloseAndWait(std::size_t heldHere);

    private:
        std::mutex mutex_;
        std::condition_variable left_;
        std::uint64_t generation_ = 0;  // guarded by mutex_
        std::size_t admitted_ = 0;      // guarded by mutex_
    };
    // Closes the gate, counting the calling thread's own admissions of this client.
    void CloseGateAndWait();
    void DetachLockHeld();
    void PostReceiveLockHeld();
    // The outcome of a completed read, worked out under socketLock.
    struct ReadOutcome;
    ReadOutcome GatherLockHeld(std::span<const std::uint8_t> bytes,
                               platform::net::WebSocketBufferKind kind);

    const ServerMessageHandler messageHandler_;
    const ConnectionStateHandler stateHandler_;
    HandlerGate gate_;

    // Guarded by socketLock.
    std::unique_ptr<platform::net::WebSocket> socket_;
    std::shared_ptr<SocketNotices> notices_;
    bool receiveOutstanding_ = false;
    std::vector<std::uint8_t> reassembly_;
};

// The sink of one socket's notices. Each notice is dropped once the client has detached the
// sink (Close, Reset, or a newer socket).
// Thread-safe: `attached_` is only touched under the state block's socket lock.
class SocketNotices : public platform::net::WebSocketEvents {
public:
    explicit SocketNotices(std::weak_ptr<WebSocketState> state) : state_(std::move(state)) {}

    // Called with the socket lock held.
    void DetachLockHeld() { attached_ = false; }
    bool IsAttachedLockHeld() const { return attached_; }

    // Interface
    void OnReadComplete(std::span<const std::uint8_t> bytes,
                        platform::net::WebSocketBufferKind kind) override;
    void OnWriteComplete() override;
    void OnFailure(platform::net::WebSocketFailure failure) override;

private:
    const std::weak_ptr<WebSocketState> state_;
    bool attached_ = true;
};

}  // namespace korvex
