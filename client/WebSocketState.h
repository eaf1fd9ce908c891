// The shared state block of a WebSocketClient: its locks, its socket, its buffers and its
// handlers. Private to the client's sources.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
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
// are set once.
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

    // The notices of the socket, called by its sink with socketLock held.
    void OnReadCompleteLocked(const SocketNotices& from, std::span<const std::uint8_t> bytes,
                              platform::net::WebSocketBufferKind kind);
    void OnWriteCompleteLocked();
    void OnFailureLocked(platform::net::WebSocketFailure failure);

    // Takes `socket` as the current socket, detaching and closing the one before.
    void InstallSocket(std::unique_ptr<platform::net::WebSocket> socket,
                       std::shared_ptr<SocketNotices> notices);
    // Detaches the sink and drops the socket; no notice of it reaches a handler afterwards.
    void DropSocket();
    bool HasSocketLocked() const { return socket_ != nullptr; }
    // Sends one encoded envelope on the current socket; false without one or when it fails.
    bool SendLocked(std::vector<std::uint8_t> bytes);

    // Sets Error and notifies, unless the state already is Error. Without a state handler the
    // state is still set when `evenWithoutHandler`.
    enum class ErrorReport { OnlyWithHandler, EvenWithoutHandler };
    void ReportError(ErrorReport report);
    // Sets `next` under stateLock; notifies after releasing it.
    void SetAndNotify(ConnectionState next);

private:
    void PostReceiveLocked();

    const ServerMessageHandler messageHandler_;
    const ConnectionStateHandler stateHandler_;

    // Guarded by socketLock.
    std::unique_ptr<platform::net::WebSocket> socket_;
    std::shared_ptr<SocketNotices> notices_;
    bool receiveOutstanding_ = false;
    std::vector<std::uint8_t> reassembly_;
};

// The sink of one socket's notices. Each notice takes the socket lock and is dropped once the
// client has detached the sink (Close, Reset, or a newer socket).
// Thread-safe: `attached_` is only touched under the state block's socket lock.
class SocketNotices : public platform::net::WebSocketEvents {
public:
    explicit SocketNotices(std::weak_ptr<WebSocketState> state) : state_(std::move(state)) {}

    // Called with the socket lock held.
    void DetachLocked() { attached_ = false; }
    bool IsAttachedLocked() const { return attached_; }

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
