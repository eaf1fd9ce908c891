// The WebSocket transport over WinHTTP's asynchronous WebSocket API: the upgrade runs on the
// connecting thread (waiting for WinHTTP's completions under an outside limit), then every
// completion of the socket arrives through WinHTTP's status callback on WinHTTP's threads.
#include <array>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/net/WebSocketTransport.h"
#include "platform/net/win32/NoticeRelay.h"
#include "platform/net/win32/WinHttp.h"

namespace platform::net {
namespace {

// What the connecting thread waits for during the upgrade.
enum class Step { kNone, kSent, kHeaders, kFailed };

WebSocketFailure FailureOf(Win32Dword error) {
    return error == ERROR_WINHTTP_TIMEOUT ? WebSocketFailure::TimedOut
                                          : WebSocketFailure::ConnectionBroken;
}

// The kind of a completed read; empty for a close frame.
std::optional<WebSocketBufferKind> KindOf(WINHTTP_WEB_SOCKET_BUFFER_TYPE type) {
    switch (type) {
        case WINHTTP_WEB_SOCKET_BINARY_MESSAGE_BUFFER_TYPE:
            return WebSocketBufferKind::BinaryMessage;
        case WINHTTP_WEB_SOCKET_BINARY_FRAGMENT_BUFFER_TYPE:
            return WebSocketBufferKind::BinaryFragment;
        case WINHTTP_WEB_SOCKET_UTF8_MESSAGE_BUFFER_TYPE:
            return WebSocketBufferKind::TextMessage;
        case WINHTTP_WEB_SOCKET_UTF8_FRAGMENT_BUFFER_TYPE:
            return WebSocketBufferKind::TextFragment;
        case WINHTTP_WEB_SOCKET_CLOSE_BUFFER_TYPE:
            return std::nullopt;
    }
    return std::nullopt;
}

// Handles taken out of a connection under its lock, closed after the lock is released:
// WinHTTP may report a closing, or finish an operation, on the closing thread or wait for a
// callback that wants the lock.
using HandlesToClose = std::array<HINTERNET, 4>;

void CloseAll(const HandlesToClose& handles) {
    for (HINTERNET handle : handles) {
        if (handle != nullptr) ::WinHttpCloseHandle(handle);
    }
}

// One connection: its WinHTTP session, connection, upgrade request and WebSocket handles, and
// the context of the status callback for the request and the socket handle.
//
// Lifetime: shared by the transport, the owner's socket and a failure being delivered; the
// transport keeps it until WinHTTP has reported the closing of both handles that carry it as
// context (no callback can reach it after that) and the socket is gone.
// Threading: `mutex_` (recursive, as WinHTTP may complete a call on the calling thread) guards
// the handles, the writes, the read buffer and the flags; no handle is closed and no notice runs
// under it. `relay_` runs the notices to `events_` one at a time; one that WinHTTP completes
// inside a send or receive call runs on a worker thread. An owner may call SendBinary, Receive
// and Close from inside a notice.
class Connection : public std::enable_shared_from_this<Connection> {
public:
    explicit Connection(std::shared_ptr<WebSocketEvents> events) : events_(std::move(events)) {}
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // The upgrade, synchronous on the calling thread. False (handles closed) when it fails.
    bool Upgrade(const WebSocketUpgradeRequest& request) {
        HINTERNET upgrade = OpenRequest(request);
        if (upgrade == nullptr) return Abandon(request, ::GetLastError());
        const std::wstring header = winhttp::Wide("Sec-WebSocket-Protocol: " + request.subprotocol);
        // A bound of our own besides WinHTTP's time-outs, which Wine does not always keep.
        const auto limit = 4 * request.timeout;
        if (!::WinHttpSendRequest(upgrade, header.c_str(), static_cast<Win32Dword>(header.size()),
                                  WINHTTP_NO_REQUEST_DATA, 0, 0,
                                  reinterpret_cast<DWORD_PTR>(this))) {
            return Abandon(request, ::GetLastError());
        }
        if (!WaitFor(Step::kSent, limit)) return Abandon(request, UpgradeError());
        if (!::WinHttpReceiveResponse(upgrade, nullptr)) {
            return Abandon(request, ::GetLastError());
        }
        if (!WaitFor(Step::kHeaders, limit)) return Abandon(request, UpgradeError());
        // WinHTTP completes an upgrade the server refused (Wine even after a 401): only 101 is
        // an upgrade.
        if (const unsigned status = winhttp::StatusCode(upgrade); status != 101) {
            return Abandon(request, ConnectFailure{"upgrade", "the server answered HTTP status " +
                                                                  std::to_string(status)});
        }
        HINTERNET socket =
            ::WinHttpWebSocketCompleteUpgrade(upgrade, reinterpret_cast<DWORD_PTR>(this));
        if (socket == nullptr) return Abandon(request, ::GetLastError());
        {
            std::lock_guard lock(mutex_);
            socket_ = socket;
            ++openContextHandles_;
        }
        if (::WinHttpSetStatusCallback(socket, &StatusCallback,
                                       WINHTTP_CALLBACK_FLAG_ALL_NOTIFICATIONS,
                                       0) == WINHTTP_INVALID_STATUS_CALLBACK) {
            return Abandon(request, ::GetLastError());
        }
        Win32Dword keepAlive = static_cast<Win32Dword>(request.keepAliveInterval.count());
        // Not every WinHTTP takes the keep-alive option on the socket: the connection works
        // without it, so a refusal is not a failure.
        ::WinHttpSetOption(socket, WINHTTP_OPTION_WEB_SOCKET_KEEPALIVE_INTERVAL, &keepAlive,
                           sizeof(keepAlive));
        HandlesToClose done{};
        {
            std::lock_guard lock(mutex_);
            done[0] = std::exchange(request_, nullptr);
        }
        CloseAll(done);
        return true;
    }

    bool SendBinary(std::vector<std::uint8_t> message) {
        std::lock_guard lock(mutex_);
        if (stopped_) return false;
        writes_.push_back(std::move(message));
        if (writes_.size() == 1) WriteNextLockHeld();
        return true;
    }

    bool Receive(std::size_t maxBytes) {
        std::lock_guard lock(mutex_);
        if (stopped_ || reading_) return false;
        readBuffer_.resize(std::max<std::size_t>(maxBytes, 1));
        reading_ = true;
        const NoticeRelay::CallScope inside(*relay_);
        const Win32Dword result = ::WinHttpWebSocketReceive(
            socket_, readBuffer_.data(), static_cast<Win32Dword>(readBuffer_.size()), nullptr,
            nullptr);
        if (result != ERROR_SUCCESS) {
            reading_ = false;
            FailLaterLockHeld(FailureOf(result));
        }
        return true;
    }

    void Close() {
        HandlesToClose handles{};
        {
            std::lock_guard lock(mutex_);
            stopped_ = true;
            handles = TakeHandlesLockHeld();
        }
        CloseAll(handles);
    }

    // True once WinHTTP has reported the closing of every handle that carries this context.
    bool Finished() const {
        std::lock_guard lock(mutex_);
        return openContextHandles_ == 0 && session_ == nullptr && relay_->Idle();
    }

    static void CALLBACK StatusCallback(HINTERNET handle, DWORD_PTR context, Win32Dword status,
                                        void* info, Win32Dword infoLength) {
        if (context == 0) return;
        reinterpret_cast<Connection*>(context)->OnStatus(handle, status, info, infoLength);
    }

private:
    // Opens the session, connection and upgrade request; the request, or null.
    HINTERNET OpenRequest(const WebSocketUpgradeRequest& request) {
        std::lock_guard lock(mutex_);
        session_ = ::WinHttpOpen(winhttp::Wide(request.userAgent).c_str(),
                                 WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                                 WINHTTP_NO_PROXY_BYPASS, WINHTTP_FLAG_ASYNC);
        if (session_ == nullptr) return nullptr;
        // On the session, so every handle made from it reports through the callback.
        if (::WinHttpSetStatusCallback(session_, &StatusCallback,
                                       WINHTTP_CALLBACK_FLAG_ALL_NOTIFICATIONS,
                                       0) == WINHTTP_INVALID_STATUS_CALLBACK) {
            return nullptr;
        }
        const auto t = request.timeout;
        if (!winhttp::SetTimeouts(session_, t, t, t, t)) return nullptr;
        connection_ = ::WinHttpConnect(session_, winhttp::Wide(request.host).c_str(),
                                       winhttp::ConnectPort(request.host, request.port), 0);
        if (connection_ == nullptr) return nullptr;
        request_ = ::WinHttpOpenRequest(connection_, L"GET", winhttp::Wide(request.target).c_str(),
                                        nullptr, WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                        WINHTTP_FLAG_SECURE);
        if (request_ == nullptr) return nullptr;
        // From here the request's closing is reported to this context.
        DWORD_PTR context = reinterpret_cast<DWORD_PTR>(this);
        if (!::WinHttpSetOption(request_, WINHTTP_OPTION_CONTEXT_VALUE, &context,
                                sizeof(context))) {
            return nullptr;
        }
        ++openContextHandles_;
        if (!::WinHttpSetOption(request_, WINHTTP_OPTION_UPGRADE_TO_WEB_SOCKET, nullptr, 0) ||
            !winhttp::DisableRedirects(request_)) {
            return nullptr;
        }
        return request_;
    }

    bool WaitFor(Step step, std::chrono::milliseconds limit) {
        std::unique_lock lock(mutex_);
        stepChanged_.wait_for(lock, limit, [&] { return step_ == step || step_ == Step::kFailed; });
        return step_ == step;
    }

    // Ends a failed upgrade: every handle closed, as if the socket had been closed; the request's
    // failure says why.
    bool Abandon(const WebSocketUpgradeRequest& request, ConnectFailure failure) {
        Close();
        if (request.failure != nullptr) *request.failure = std::move(failure);
        return false;
    }
    bool Abandon(const WebSocketUpgradeRequest& request, Win32Dword code) {
        const HttpsError stage = winhttp::ErrorOf(code, HttpsError::kConnect);
        return Abandon(request, ConnectFailure{HttpsErrorName(stage), winhttp::ErrorText(code)});
    }

    // The error WinHTTP reported for the upgrade request, or its time-out when it reported none.
    Win32Dword UpgradeError() {
        std::lock_guard lock(mutex_);
        return upgradeError_ != 0 ? upgradeError_ : ERROR_WINHTTP_TIMEOUT;
    }

    // Takes every handle out; the caller closes them once it has released the lock. Closing the
    // socket drops the connection without a closing handshake. The buffers stay until the
    // connection goes: WinHTTP may touch them until it has ended the operations the closing
    // cancels.
    HandlesToClose TakeHandlesLockHeld() {
        return {std::exchange(request_, nullptr), std::exchange(socket_, nullptr),
                std::exchange(connection_, nullptr), std::exchange(session_, nullptr)};
    }

    // A call that WinHTTP refused at once fails the socket; the notice arrives on a worker
    // thread, as any failure does, never inside the caller's call, and the handles are closed
    // there too.
    void FailLaterLockHeld(WebSocketFailure failure) {
        if (stopped_) return;
        stopped_ = true;
        relay_->RunOnWorker([self = shared_from_this(), failure] {
            HandlesToClose handles{};
            {
                std::lock_guard lock(self->mutex_);
                handles = self->TakeHandlesLockHeld();
            }
            CloseAll(handles);
            self->Deliver([self, failure] { self->events_->OnFailure(failure); });
        });
    }

    void WriteNextLockHeld() {
        std::vector<std::uint8_t>& message = writes_.front();
        const NoticeRelay::CallScope inside(*relay_);
        const Win32Dword result = ::WinHttpWebSocketSend(
            socket_, WINHTTP_WEB_SOCKET_BINARY_MESSAGE_BUFFER_TYPE,
            message.empty() ? nullptr : message.data(), static_cast<Win32Dword>(message.size()));
        if (result != ERROR_SUCCESS) FailLaterLockHeld(FailureOf(result));
    }

    void OnStatus(HINTERNET handle, Win32Dword status, void* info, Win32Dword infoLength) {
        switch (status) {
            case WINHTTP_CALLBACK_STATUS_SENDREQUEST_COMPLETE:
                return SetStep(Step::kSent);
            case WINHTTP_CALLBACK_STATUS_HEADERS_AVAILABLE:
                return SetStep(Step::kHeaders);
            case WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING:
                return OnHandleClosing();
            case WINHTTP_CALLBACK_STATUS_REQUEST_ERROR:
                return OnRequestError(handle, info, infoLength);
            case WINHTTP_CALLBACK_STATUS_READ_COMPLETE:
                if (info == nullptr || infoLength < sizeof(WINHTTP_WEB_SOCKET_STATUS)) return;
                return OnReadComplete(*static_cast<const WINHTTP_WEB_SOCKET_STATUS*>(info));
            case WINHTTP_CALLBACK_STATUS_WRITE_COMPLETE:
                return OnWriteComplete();
            default:
                return;
        }
    }

    void SetStep(Step step) {
        std::lock_guard lock(mutex_);
        step_ = step;
        stepChanged_.notify_all();
    }

    void OnHandleClosing() {
        std::lock_guard lock(mutex_);
        --openContextHandles_;
    }

    void OnRequestError(HINTERNET handle, void* info, Win32Dword infoLength) {
        Win32Dword error = ERROR_WINHTTP_CONNECTION_ERROR;
        if (info != nullptr && infoLength >= sizeof(WINHTTP_ASYNC_RESULT)) {
            error = static_cast<const WINHTTP_ASYNC_RESULT*>(info)->dwError;
        }
        HandlesToClose handles{};
        {
            std::lock_guard lock(mutex_);
            if (handle == request_) {  // the upgrade failed
                upgradeError_ = error;
                step_ = Step::kFailed;
                stepChanged_.notify_all();
                return;
            }
            if (stopped_ || handle != socket_) return;
            stopped_ = true;
            handles = TakeHandlesLockHeld();
        }
        CloseAll(handles);
        Deliver([self = shared_from_this(), error] { self->events_->OnFailure(FailureOf(error)); });
    }

    void OnReadComplete(const WINHTTP_WEB_SOCKET_STATUS& result) {
        const std::optional<WebSocketBufferKind> kind = KindOf(result.eBufferType);
        std::vector<std::uint8_t> bytes;
        HandlesToClose handles{};
        {
            std::lock_guard lock(mutex_);
            reading_ = false;
            if (stopped_) return;
            if (kind) {
                const std::size_t count =
                    std::min<std::size_t>(result.dwBytesTransferred, readBuffer_.size());
                bytes.assign(readBuffer_.begin(), readBuffer_.begin() + count);
            } else {  // a close frame: the server ends the connection
                stopped_ = true;
                handles = TakeHandlesLockHeld();
            }
        }
        if (!kind) {
            CloseAll(handles);
            return Deliver([self = shared_from_this()] {
                self->events_->OnFailure(WebSocketFailure::ClosedByServer);
            });
        }
        Deliver([self = shared_from_this(), bytes = std::move(bytes), kind = *kind] {
            self->events_->OnReadComplete(bytes, kind);
        });
    }

    void OnWriteComplete() {
        {
            std::lock_guard lock(mutex_);
            if (stopped_ || writes_.empty()) return;
            writes_.pop_front();
            if (!writes_.empty()) WriteNextLockHeld();
        }
        Deliver([self = shared_from_this()] { self->events_->OnWriteComplete(); });
    }

    // One notice at a time, never inside the caller's own send or receive.
    void Deliver(std::function<void()> notice) { relay_->Deliver(std::move(notice)); }

    const std::shared_ptr<WebSocketEvents> events_;
    const std::shared_ptr<NoticeRelay> relay_ = std::make_shared<NoticeRelay>();
    mutable std::recursive_mutex mutex_;
    std::condition_variable_any stepChanged_;
    Step step_ = Step::kNone;                       // guarded by mutex_
    Win32Dword upgradeError_ = 0;                   // guarded by mutex_
    HINTERNET session_ = nullptr;                   // guarded by mutex_
    HINTERNET connection_ = nullptr;                // guarded by mutex_
    HINTERNET request_ = nullptr;                   // guarded by mutex_; context: this
    HINTERNET socket_ = nullptr;                    // guarded by mutex_; context: this
    int openContextHandles_ = 0;                    // guarded by mutex_
    bool stopped_ = false;                          // guarded by mutex_: failed or closed
    bool reading_ = false;                          // guarded by mutex_
    std::deque<std::vector<std::uint8_t>> writes_;  // guarded by mutex_; the front is in flight
    std::vector<std::uint8_t> readBuffer_;          // guarded by mutex_; WinHTTP writes it
};

// The owner's handle of a connection. Destroying it closes the connection without waiting.
class ConnectionSocket : public WebSocket {
public:
    explicit ConnectionSocket(std::shared_ptr<Connection> connection)
        : connection_(std::move(connection)) {}
    ~ConnectionSocket() override { connection_->Close(); }

    // Interface
    bool SendBinary(std::vector<std::uint8_t> message) override {
        return connection_->SendBinary(std::move(message));
    }
    bool Receive(std::size_t maxBytes) override { return connection_->Receive(maxBytes); }
    void Close() override { connection_->Close(); }

private:
    const std::shared_ptr<Connection> connection_;
};

// Lifetime: keeps every connection it opened until WinHTTP has closed its handles; the
// destructor closes them and waits (bounded) for that, so it must not run inside a notice.
// Thread-safe: `mutex_` guards the list.
class WinHttpWebSocketTransport : public WebSocketTransport {
public:
    ~WinHttpWebSocketTransport() override {
        std::lock_guard lock(mutex_);
        for (const auto& connection : connections_) connection->Close();
        // WinHTTP reports each closing on a thread of its own.
        for (int wait = 0; wait < 500 && !AllFinishedLockHeld(); ++wait) ::Sleep(10);
        // One whose closing never came is kept for the process's life rather than freed under
        // a callback that may still run.
        static auto* const unfinished = new std::vector<std::shared_ptr<Connection>>;
        for (auto& connection : connections_) {
            if (!connection->Finished()) unfinished->push_back(std::move(connection));
        }
    }

    // Interface
    std::unique_ptr<WebSocket> Connect(const WebSocketUpgradeRequest& request,
                                       std::shared_ptr<WebSocketEvents> events) override {
        auto connection = std::make_shared<Connection>(std::move(events));
        {
            std::lock_guard lock(mutex_);
            // Connections whose socket is gone and whose handles WinHTTP has closed.
            std::erase_if(connections_, [](const std::shared_ptr<Connection>& entry) {
                return entry.use_count() == 1 && entry->Finished();
            });
            connections_.push_back(connection);
        }
        if (!connection->Upgrade(request)) return nullptr;
        return std::make_unique<ConnectionSocket>(std::move(connection));
    }

private:
    bool AllFinishedLockHeld() const {
        for (const auto& connection : connections_) {
            if (!connection->Finished()) return false;
        }
        return true;
    }

    std::mutex mutex_;
    std::vector<std::shared_ptr<Connection>> connections_;
};

}  // namespace

std::unique_ptr<WebSocketTransport> MakeWebSocketTransport() {
    return std::make_unique<WinHttpWebSocketTransport>();
}

}  // namespace platform::net
