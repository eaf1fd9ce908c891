// The one long-lived connection to the telephone server: a secure WebSocket at the URL the api
// token names, authorised by the token in the subprotocol header, carrying one ClientMessage or
// ServerMessage envelope per binary message.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "client/UserAgent.h"
#include "message.pb.h"

namespace platform::net {
class WebSocketTransport;
}

namespace korvex {

// The connection's state. The client itself only sets Initial, Connected and Error; owners
// act on Connected and Error.
enum class ConnectionState : std::int32_t {
    Initial = 0,
    Connecting = 1,
    Connected = 2,
    Disconnected = 3,
    Error = 4,
};

// Receives a copy of every decoded server envelope. May be empty.
using ServerMessageHandler = std::function<void(kx::proto::message::ServerMessage)>;
// Receives every state change the client reports. May be empty.
using ConnectionStateHandler = std::function<void(ConnectionState)>;

// Every receive reads at most this many bytes; longer messages are read in pieces and joined.
inline constexpr std::size_t WebSocketReceiveBufferSize = 10240;
// The longest server message the client gathers. A longer one ends the session: the socket
// closes with status 1009 and the owner hears Error, as for any lost connection.
inline constexpr std::size_t kMaxServerMessageBytes = 16 * 1024 * 1024;

class WebSocketState;

// Learns the number a message goes out with. Send tells it under the client's socket lock,
// before the bytes are handed to the socket, so that the sender knows the number (and can have
// an answer to it routed) before any answer can be read. It runs under that lock: it takes no
// lock but a leaf of its own and calls nothing else.
class SentNumberSink {
public:
    virtual void OnNumbered(std::uint64_t number) = 0;

protected:
    ~SentNumberSink() = default;
};

// Why a Connect made no connection, for the owner's log. Never holds a secret.
struct ConnectFailure {
    // False when no upgrade request could be made (the URL names no host, the token cannot go
    // into a header): the same token fails again, so trying again cannot help.
    bool requestMade = false;
    std::string stage;   // "name resolution", "connection", "certificate", "upgrade", ...
    std::string reason;  // the system's words, or why no request was made
};

// Lifetime: owned by one owner, which calls, per attempt, SetApiToken (when the token
// changed), Reset and Connect, then Send while Connected, and destroys the client last. It must
// not be destroyed while one of its operations or handlers runs.
//
// Threads: the client has no thread of its own. Connect and Send run on the caller's thread;
// read completions and failures arrive on the socket's I/O thread, which calls the handlers.
// Thread-safe: two recursive locks, living as long as the client, guard it. The socket lock is
// held by every notice of the socket while it gathers and decodes, by Send and by Close; the
// state lock by the writers of the state, URL and token. No lock of the client is held while a
// handler runs: a notice takes what it needs under the socket lock and calls the handler after
// releasing it. A handler may call any operation of the same client, Reset and Connect
// included. No handler of the client runs once Close (or Reset) has returned: Close waits for
// the handler calls already under way on other threads (never for one on its own thread), so a
// handler must not wait for a thread that is closing the client.
class WebSocketClient {
public:
    // Connects nothing. The Beast/OpenSSL transport.
    WebSocketClient(std::u16string installationId, std::uint32_t userCount,
                    ServerMessageHandler messageHandler, ConnectionStateHandler stateHandler);
    // The same over the given transport (owned by the client).
    WebSocketClient(std::u16string installationId, std::uint32_t userCount,
                    ServerMessageHandler messageHandler, ConnectionStateHandler stateHandler,
                    std::unique_ptr<platform::net::WebSocketTransport> transport);
    ~WebSocketClient();

    WebSocketClient(const WebSocketClient&) = delete;
    WebSocketClient& operator=(const WebSocketClient&) = delete;

    // Stores the token's WebSocket URL, the token text and its retry-later seconds (always 0)
    // for the next Connect, whether or not the token is valid. Connects and closes nothing.
    void SetApiToken(const std::string& apiToken);

    // Closes as Close does; the client is ready for the next Connect.
    void Reset();

    // Detaches and drops the socket, waits for the handler calls under way on other threads,
    // then sets Initial without notifying. No handler runs after it returns, also when it is
    // called from inside a handler. Safe to repeat.
    void Close();

    // One synchronous attempt on the caller's thread at the stored URL, always on port 443.
    // A URL that names no host ends the attempt with the state unchanged and no notification;
    // otherwise it ends Connected or Error, notified once.
    void Connect();

    // Numbers the envelope from the process-wide counter (writing the number into it) and sends
    // it as one binary message. The number, or 0 when nothing went out: without a socket no
    // number is taken and Error is reported (once); a failed send uses its number up and
    // reports Error when a state handler is set. `numbered`, when given, is told the number
    // under the socket lock before the bytes are handed to the socket.
    std::uint64_t Send(kx::proto::message::ClientMessage& envelope,
                       SentNumberSink* numbered = nullptr);

    // Why the last Connect made no connection; empty before any and after one that connected.
    std::optional<ConnectFailure> LastConnectFailure() const;

    // The owner's delay in seconds before the next attempt after an Error.
    std::int32_t ReconnectSeconds() const;

    // The current state (read without a lock).
    ConnectionState State() const;

    // The longest server message gathered from the next Connect on (kMaxServerMessageBytes
    // unless set; the fuzz target sets a small one).
    void SetMaxMessageBytes(std::size_t maxBytes);

private:
    void SetConnectFailure(std::optional<ConnectFailure> failure);

    const std::u16string installationId_;
    const std::uint32_t userCount_;
    // Shared with the notice sinks of the sockets, so that a late notice finds its locks.
    std::shared_ptr<WebSocketState> state_;
    // Destroyed first: waits for the sockets' I/O threads.
    std::unique_ptr<platform::net::WebSocketTransport> transport_;
};

}  // namespace korvex
