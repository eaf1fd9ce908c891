// The WebSocket layer of the platform stand-in: a secure WebSocket opened by an HTTP upgrade,
// carrying whole messages out and delivering what it reads as notices on an I/O thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace platform::net {

// Why a connection attempt failed, for logs: the stage ("name resolution", "connection",
// "certificate", "TLS handshake", "time-out", "upgrade") and the system's words for it. Never
// holds a secret.
struct ConnectFailure {
    std::string stage;
    std::string reason;
};

// One connection attempt: a TLS connection to `host` on `port` (through the process's
// connection map), the server's certificate verified for `host`, then a GET of `target` that
// asks for the WebSocket upgrade. No redirect is followed.
struct WebSocketUpgradeRequest {
    std::string host;
    std::uint16_t port = 443;
    std::string target = "/";  // path with its query string
    std::string userAgent;
    // Value of the Sec-WebSocket-Protocol header. It carries a secret: never logged.
    std::string subprotocol;
    // Limit of each stage: name resolution, TCP connection, TLS handshake, upgrade.
    std::chrono::milliseconds timeout{1000};
    // A ping goes out after this long without anything received; the connection fails after
    // twice as long.
    std::chrono::milliseconds keepAliveInterval{37000};
    // The largest message the socket reads (0: no limit). A longer one closes the connection
    // with status 1009 (message too big) and fails the socket with MessageTooBig.
    std::size_t maxMessageBytes = 0;
    // Not owned; when set, receives why an attempt failed.
    ConnectFailure* failure = nullptr;
};

// What a completed read holds: a whole message, or a piece of one whose rest follows.
enum class WebSocketBufferKind {
    BinaryMessage,   // the whole message, or the last piece of a message read in pieces
    BinaryFragment,  // a piece of a binary message; more follows
    TextMessage,
    TextFragment,
};

// Why a socket stopped. After a failure the socket delivers nothing more.
enum class WebSocketFailure {
    TimedOut,          // nothing received within the keep-alive limit
    ConnectionBroken,  // the connection was reset or a read or write failed
    ClosedByServer,    // a close frame or the end of the stream
    MessageTooBig,     // a message longer than the request's maxMessageBytes; closed with 1009
};

// Notices of one socket. They arrive on the socket's I/O thread, one at a time, in order;
// none arrives once the socket has failed or has been closed from the I/O thread itself.
// After Close from another thread a notice already under way may still arrive: owners that
// need an exact end filter under their own lock (WebSocketClient does).
class WebSocketEvents {
public:
    virtual ~WebSocketEvents() = default;

    // A receive completed. `bytes` is valid only during the call.
    virtual void OnReadComplete(std::span<const std::uint8_t> bytes, WebSocketBufferKind kind) = 0;
    // A message given to SendBinary has been written.
    virtual void OnWriteComplete() = 0;
    // The socket stopped working.
    virtual void OnFailure(WebSocketFailure failure) = 0;
};

// An open WebSocket. Thread-safe: every operation may be called from any thread, the I/O
// thread's notices included. Destroying it closes it.
class WebSocket {
public:
    virtual ~WebSocket() = default;

    // Queues `message` to go out as one binary message; messages are written one at a time in
    // the order given. When no write is under way, the message is handed to the connection on
    // the calling thread before this returns. False, and nothing queued, once the socket has
    // failed or been closed.
    virtual bool SendBinary(std::vector<std::uint8_t> message) = 0;

    // Starts one receive of up to `maxBytes` bytes, completed by OnReadComplete. False when a
    // receive is already outstanding (at most one is) or the socket has failed or been closed.
    virtual bool Receive(std::size_t maxBytes) = 0;

    // Drops the connection without a closing handshake and stops the I/O thread's work. Never
    // waits for the I/O thread, so it may be called from a notice and under any lock.
    virtual void Close() = 0;
};

// Opens sockets. Thread-safe. Destroying it waits for the I/O threads of every socket it
// opened, so it must not be destroyed from a notice.
class WebSocketTransport {
public:
    virtual ~WebSocketTransport() = default;

    // One synchronous attempt on the calling thread (which may be another socket's I/O thread).
    // Null when it fails: unreachable host, refused or unverifiable certificate, time-out, or
    // an upgrade the server refuses. `events` receives the socket's notices and is kept alive
    // by the socket's I/O thread for as long as it may deliver them.
    virtual std::unique_ptr<WebSocket> Connect(const WebSocketUpgradeRequest& request,
                                               std::shared_ptr<WebSocketEvents> events) = 0;
};

// The transport over Boost.Beast and OpenSSL: one I/O thread per open socket, named
// "vx-ws-io", for reads, timers and completions; one write in flight at a time.
std::unique_ptr<WebSocketTransport> MakeWebSocketTransport();

}  // namespace platform::net
