// The WebSocket transport over Boost.Beast and OpenSSL. The only translation unit of the
// WebSocket layer that includes Beast.

#include "platform/net/WebSocketTransport.h"

#include <pthread.h>

#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "platform/Thread.h"
#include "platform/net/HttpsClient.h"
#include "platform/net/SerialExecutor.h"
#include "platform/net/TlsClient.h"

namespace platform::net {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = asio::ssl;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using Stream = websocket::stream<detail::SendingThreadTlsStream>;

WebSocketFailure FailureOf(const beast::error_code& ec) {
    if (ec == beast::error::timeout) return WebSocketFailure::TimedOut;
    if (ec == websocket::error::message_too_big) return WebSocketFailure::MessageTooBig;
    if (ec == websocket::error::closed || ec == asio::error::eof ||
        ec == ssl::error::stream_truncated) {
        return WebSocketFailure::ClosedByServer;
    }
    return WebSocketFailure::ConnectionBroken;
}

WebSocketBufferKind KindOf(bool binary, bool messageDone) {
    if (binary) {
        return messageDone ? WebSocketBufferKind::BinaryMessage
                           : WebSocketBufferKind::BinaryFragment;
    }
    return messageDone ? WebSocketBufferKind::TextMessage : WebSocketBufferKind::TextFragment;
}

// One connection: its own io_context, run first by the connecting thread for the handshake and
// then by the socket's I/O thread.
//
// Lifetime: shared by the socket handle, the I/O thread and every pending operation; freed when
// the last of them lets go. Threading: after the handshake every member below the atomics is
// touched only under `streamMutex_`, which the stream's executor takes for every step of its
// operations. SendBinary writes on the calling thread under it, so a message goes out without
// waiting for the I/O thread (and, when the socket takes it at once, without waking it but for
// the notice); reads, timers and the other completions run on the I/O thread. The notices are
// queued on the io_context and delivered outside the lock, one at a time in order, so an owner
// may hold its own lock while it sends, and send or close from inside a notice. `stopped_`,
// `closed_` and `reading_` are atomic.
class Session : public std::enable_shared_from_this<Session> {
public:
    explicit Session(std::shared_ptr<WebSocketEvents> events)
        : tls_(detail::MakeVerifyingClientContext()),
          serial_(ioc_, streamMutex_),
          ws_(serial_, tls_),
          events_(std::move(events)) {}

    // Resolution, TCP connection, TLS handshake with the peer verified, upgrade: each stage
    // under the request's time-out, run to its end on the calling thread.
    bool Handshake(const WebSocketUpgradeRequest& request) {
        long verifyResult = 0;
        ConnectFailure failure;
        const HttpsError tls =
            detail::ConnectTls(ioc_, ws_.next_layer(), request.host, request.port, request.timeout,
                               request.timeout, verifyResult, failure.reason);
        if (tls != HttpsError::kNone) {
            failure.stage = HttpsErrorName(tls);
        } else if (Upgrade(request, failure)) {
            ioc_.restart();
            return true;
        }
        if (request.failure != nullptr) *request.failure = std::move(failure);
        return false;
    }

    // Runs the I/O thread until the session stops. The thread holds the session.
    platform::Thread StartIoThread(std::shared_ptr<std::atomic<bool>> finished) {
        work_.emplace(ioc_.get_executor());
        return platform::Thread([self = shared_from_this(), finished = std::move(finished)] {
            pthread_setname_np(pthread_self(), "vx-ws-io");
            self->ioc_.run();
            finished->store(true);
        });
    }

    bool SendBinary(std::vector<std::uint8_t> message) {
        if (stopped_.load()) return false;
        const std::lock_guard lock(streamMutex_);
        if (shutDown_) return false;
        writes_.push_back(std::move(message));
        if (writes_.size() == 1) WriteNext();
        return true;
    }

    bool Receive(std::size_t maxBytes) {
        if (stopped_.load() || reading_.exchange(true)) return false;
        asio::post(serial_, [self = shared_from_this(), maxBytes] { self->ReadSome(maxBytes); });
        return true;
    }

    void Close() {
        closed_.store(true);
        if (stopped_.exchange(true)) return;
        asio::post(serial_, [self = shared_from_this()] { self->Shutdown(); });
    }

private:
    // The upgrade on a verified TLS connection: the GET with the User-Agent and the
    // subprotocol header, bounded like every other stage.
    bool Upgrade(const WebSocketUpgradeRequest& request, ConnectFailure& failure) {
        ws_.set_option(websocket::stream_base::decorator(
            [userAgent = request.userAgent,
             subprotocol = request.subprotocol](websocket::request_type& upgrade) {
                upgrade.set(http::field::user_agent, userAgent);
                upgrade.set(http::field::sec_websocket_protocol, subprotocol);
            }));
        ws_.binary(true);
        // Beast answers a longer message with the close status 1009 and fails the read.
        ws_.read_message_max(request.maxMessageBytes);
        bool done = false;
        beast::error_code result;
        ws_.async_handshake(upgradeResponse_, request.host, request.target,
                            [&](const beast::error_code& ec) {
                                done = true;
                                result = ec;
                            });
        if (!detail::RunStage(ioc_, beast::get_lowest_layer(ws_), done, request.timeout)) {
            failure = {HttpsErrorName(HttpsError::kTimeout),
                       detail::TimeoutReason(request.timeout)};
            return false;
        }
        if (result) {
            // A server that answers without switching protocols refused the upgrade.
            failure.stage = "upgrade";
            failure.reason = result == websocket::error::upgrade_declined
                                 ? "the server answered HTTP status " +
                                       std::to_string(upgradeResponse_.result_int())
                                 : result.message();
            return false;
        }
        // From here the WebSocket stream keeps its own time: Beast pings after half the idle
        // time and fails the connection after all of it.
        websocket::stream_base::timeout timeouts{};
        timeouts.handshake_timeout = websocket::stream_base::none();
        timeouts.idle_timeout = 2 * request.keepAliveInterval;
        timeouts.keep_alive_pings = true;
        ws_.set_option(timeouts);
        return true;
    }

    // Under the stream mutex, on the sending thread or the I/O thread.
    void WriteNext() {
        ws_.async_write(
            asio::buffer(writes_.front()),
            [self = shared_from_this()](const beast::error_code& ec, std::size_t) {
                if (ec) return self->Fail(ec);
                // A write that completes after the shutdown keeps its buffer
                // until the session goes.
                if (self->shutDown_) return;
                self->writes_.pop_front();
                if (!self->stopped_.load()) {
                    self->Notify([](WebSocketEvents& events) { events.OnWriteComplete(); });
                }
                if (!self->writes_.empty() && !self->stopped_.load()) self->WriteNext();
            });
    }

    // Under the stream mutex, on the I/O thread. The buffer is read again only by the next
    // receive, which the owner can start no earlier than this one's notice.
    void ReadSome(std::size_t maxBytes) {
        if (stopped_.load()) return;
        readBuffer_.resize(maxBytes);
        ws_.async_read_some(
            asio::buffer(readBuffer_.data(), maxBytes),
            [self = shared_from_this()](const beast::error_code& ec, std::size_t bytes) {
                if (ec) return self->Fail(ec);
                if (self->stopped_.load()) return;
                const WebSocketBufferKind kind =
                    KindOf(self->ws_.got_binary(), self->ws_.is_message_done());
                self->Notify([self, bytes, kind](WebSocketEvents& events) {
                    self->reading_.store(false);
                    events.OnReadComplete(
                        std::span<const std::uint8_t>(self->readBuffer_.data(), bytes), kind);
                });
            });
    }

    // Queues a notice for the I/O thread, to run outside the stream mutex after the notices
    // queued before it. A notice of a socket closed meanwhile is dropped.
    template <typename Notice>
    void Notify(Notice notice) {
        asio::post(ioc_, [self = shared_from_this(), notice = std::move(notice)] {
            if (!self->closed_.load()) notice(*self->events_);
        });
    }

    // Under the stream mutex. Reports the first failure of a socket that was not closed, then
    // stops.
    void Fail(const beast::error_code& ec) {
        if (!stopped_.exchange(true)) {
            Notify(
                [failure = FailureOf(ec)](WebSocketEvents& events) { events.OnFailure(failure); });
        }
        Shutdown();
    }

    // Under the stream mutex: drops the connection so pending operations end, and lets the I/O
    // thread finish once they have.
    void Shutdown() {
        if (shutDown_) return;
        shutDown_ = true;
        // No timer of the stream may keep the I/O thread alive after this.
        ws_.set_option(websocket::stream_base::timeout{websocket::stream_base::none(),
                                                       websocket::stream_base::none(), false});
        beast::error_code ignored;
        auto& socket = beast::get_lowest_layer(ws_).socket();
        socket.shutdown(tcp::socket::shutdown_both, ignored);
        socket.close(ignored);
        work_.reset();
    }

    asio::io_context ioc_;
    detail::StreamLock streamMutex_;
    ssl::context tls_;  // read from the trust store at each connection
    detail::SerialExecutor serial_;
    Stream ws_;
    const std::shared_ptr<WebSocketEvents> events_;
    std::atomic<bool> stopped_{false};  // closed or failed: nothing more is started
    std::atomic<bool> closed_{false};   // closed by the owner: no notice is delivered
    std::atomic<bool> reading_{false};

    // Handshake, on the connecting thread.
    websocket::response_type upgradeResponse_;

    // Under the stream mutex.
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work_;
    std::deque<std::vector<std::uint8_t>> writes_;
    std::vector<std::uint8_t> readBuffer_;
    bool shutDown_ = false;
};

// The owner's handle of a session. Destroying it closes the session without waiting.
class SessionSocket : public WebSocket {
public:
    explicit SessionSocket(std::shared_ptr<Session> session) : session_(std::move(session)) {}
    ~SessionSocket() override { session_->Close(); }

    // Interface
    bool SendBinary(std::vector<std::uint8_t> message) override {
        return session_->SendBinary(std::move(message));
    }
    bool Receive(std::size_t maxBytes) override { return session_->Receive(maxBytes); }
    void Close() override { session_->Close(); }

private:
    const std::shared_ptr<Session> session_;
};

// Lifetime: owns the I/O threads of the sockets it opened and joins them when destroyed.
// Thread-safe: `mutex_` guards the thread list.
class BeastWebSocketTransport : public WebSocketTransport {
public:
    ~BeastWebSocketTransport() override {
        std::vector<IoThread> threads;
        {
            std::lock_guard lock(mutex_);
            threads.swap(threads_);
        }
        threads.clear();  // joins
    }

    // Interface
    std::unique_ptr<WebSocket> Connect(const WebSocketUpgradeRequest& request,
                                       std::shared_ptr<WebSocketEvents> events) override {
        auto session = std::make_shared<Session>(std::move(events));
        if (!session->Handshake(request)) return nullptr;
        auto finished = std::make_shared<std::atomic<bool>>(false);
        IoThread thread{session->StartIoThread(finished), finished};
        {
            std::lock_guard lock(mutex_);
            JoinFinishedLockHeld();
            threads_.push_back(std::move(thread));
        }
        return std::make_unique<SessionSocket>(std::move(session));
    }

private:
    struct IoThread {
        platform::Thread thread;
        std::shared_ptr<std::atomic<bool>> finished;
    };

    // Threads of closed sockets have ended or are about to; joining them keeps the list short.
    void JoinFinishedLockHeld() {
        std::erase_if(threads_, [](const IoThread& entry) { return entry.finished->load(); });
    }

    std::mutex mutex_;
    std::vector<IoThread> threads_;
};

}  // namespace

std::unique_ptr<WebSocketTransport> MakeWebSocketTransport() {
    return std::make_unique<BeastWebSocketTransport>();
}

}  // namespace platform::net
