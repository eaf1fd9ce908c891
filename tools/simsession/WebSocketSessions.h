// The simulator's WebSocket side: the sessions the telephone-server simulator holds with its
// clients, what they sent, and what a test makes the server send.
//
// Each session is opened by an upgrade request on the simulator's TLS listener. The request is
// refused with 401 unless its Sec-WebSocket-Protocol header is "x-ws-authorization, " followed
// by a token the token check accepts. Every binary message of the client is decoded as a
// ClientMessage and recorded (number and member); createSessionRequest, findUsers and
// get_channel_list_events_request are answered as the server does, with the configured user
// information, user list and channels. With a channel model set, the call-control requests
// (dial, offhook, hold, hangup, pickup) are carried out on it and answered with its channel
// events or a failure, and the channel list holds its live channels after the configured ones.
// A test injects anything else: any ServerMessage, bytes
// that are no envelope, a text message, a message in several frames, a close frame, or an abrupt
// end of the connection; it can have requests of one kind refused, and session starts held back.
//
// Lifetime: made by the simulator and shared with its sessions, so a session that ends after the
// simulator lets go still finds it. Thread-safe: one mutex guards the configuration, the records
// and the session list; waiting functions block on a condition variable, never longer than
// their time-out. The channel model and the observer are called after the mutex is released,
// so the model's own lock is never taken inside the hub's.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "legacy.pb.h"
#include "message.pb.h"
#include "tools/simsession/ChannelModel.h"

namespace vxsim {

// One user of the server's user list.
struct DirectoryUser {
    std::string userName;
    std::string displayName;
    std::string extension;
};

// One upgrade request as the simulator received it.
struct RecordedUpgrade {
    std::string target;
    std::string host;
    std::string userAgent;
    std::string subprotocol;
    bool accepted = false;
};

// One client envelope as the simulator decoded it.
struct RecordedClientMessage {
    std::uint64_t id = 0;
    kx::proto::message::ClientMessage::MsgCase member =
        kx::proto::message::ClientMessage::MSG_NOT_SET;
    kx::proto::message::ClientMessage message;
};

// What a test asks a session to send. Carried out on the session's I/O thread, in order.
struct SessionOutput {
    enum class Kind {
        kBinary,      // `bytes` as one binary message
        kText,        // `bytes` as one text message
        kFrames,      // `bytes` as one binary message in frames of at most `frameBytes`
        kClose,       // a close frame (normal closure); the session then reads the answer
        kDisconnect,  // the TCP connection dropped without a closing handshake
    };
    Kind kind = Kind::kBinary;
    std::vector<std::uint8_t> bytes;
    std::size_t frameBytes = 0;
};

// A session as the hub sees it (implemented over Beast in WebSocketSession.cpp).
class SessionLink {
public:
    virtual ~SessionLink() = default;
    // Queues `output` for the session's I/O thread. Any thread.
    virtual void Post(SessionOutput output) = 0;
};

class WebSocketSessions {
public:
    using TokenCheck = std::function<bool(const std::string& token)>;

    WebSocketSessions();

    // Configuration, effective for the next message or upgrade.
    void SetTokenCheck(TokenCheck check);
    // The user information a createSessionResponse carries.
    void SetUserInfo(kx::proto::legacy::UserInfo info);
    // The users a findUsers is answered with.
    void SetUsers(std::vector<DirectoryUser> users);
    // The channels a get_channel_list_events_request is answered with.
    void SetChannels(std::vector<kx::proto::legacy::ChannelEvent> channels);

    // Fault injection: every upgrade from now on is refused with `status` (0: upgrades are
    // accepted again when their token is).
    void RefuseUpgrades(unsigned status);

    // The calls the server carries; none by default.
    void SetChannelModel(std::shared_ptr<ChannelModel> model);
    // Called with each client envelope after it was recorded, on the session's I/O thread with
    // no lock of the hub held; set before the sessions start.
    void SetRequestObserver(std::function<void(const RecordedClientMessage&)> observer);

    // Fault injection, effective for the next message.
    // The next `count` requests carrying `member` are not carried out: each is answered with a
    // `failure` that carries its id and `text`, followed by `then`, in that order.
    void RefuseRequests(kx::proto::message::ClientMessage::MsgCase member, std::size_t count,
                        std::string text, std::vector<kx::proto::message::ServerMessage> then = {});
    // While held, a createSessionRequest is recorded but not answered, so the client stays
    // connected without a session. Letting go sends the answers kept meanwhile on the latest
    // session.
    void HoldSessionStarts(bool hold);

    // Records.
    std::vector<RecordedUpgrade> Upgrades() const;
    std::vector<RecordedClientMessage> Received() const;
    // Waits until the `occurrence`-th message (from 1) carrying `member` has arrived, over all
    // sessions; empty when `timeout` passes first.
    std::optional<RecordedClientMessage> WaitFor(kx::proto::message::ClientMessage::MsgCase member,
                                                 std::chrono::milliseconds timeout,
                                                 std::size_t occurrence = 1) const;
    // Waits until `count` sessions have been accepted since the start; false on time-out.
    bool WaitForSessions(std::size_t count, std::chrono::milliseconds timeout) const;
    // Waits until the latest session has ended; false on time-out.
    bool WaitForLatestEnded(std::chrono::milliseconds timeout) const;

    // Output on the latest accepted session. False when none is open.
    bool Send(const kx::proto::message::ServerMessage& message);
    bool SendBytes(std::vector<std::uint8_t> bytes);
    bool SendText(std::string text);
    bool SendInFrames(const kx::proto::message::ServerMessage& message, std::size_t frameBytes);
    bool SendClose();
    bool Disconnect();

    // Used by the session side.
    bool AcceptsToken(const std::string& token) const;
    // The status of an injected refusal; 0 without one.
    unsigned InjectedUpgradeRefusal() const;
    void RecordUpgrade(RecordedUpgrade upgrade);
    void Opened(std::weak_ptr<SessionLink> session);
    void Ended(const SessionLink* session);
    // Records `message` and returns the server's answers to it, in order (none for most).
    std::vector<kx::proto::message::ServerMessage> OnClientMessage(
        const kx::proto::message::ClientMessage& message);

private:
    bool PostToLatest(SessionOutput output);

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    TokenCheck tokenCheck_;                                  // guarded by mutex_
    kx::proto::legacy::UserInfo userInfo_;                   // guarded by mutex_
    std::vector<DirectoryUser> users_;                       // guarded by mutex_
    std::vector<kx::proto::legacy::ChannelEvent> channels_;  // guarded by mutex_
    std::vector<RecordedUpgrade> upgrades_;                  // guarded by mutex_
    std::vector<RecordedClientMessage> received_;            // guarded by mutex_
    std::vector<std::weak_ptr<SessionLink>> sessions_;       // guarded by mutex_
    std::shared_ptr<ChannelModel> model_;                    // guarded by mutex_
    std::function<void(const RecordedClientMessage&)> observer_;  // guarded by mutex_
    std::size_t accepted_ = 0;                               // guarded by mutex_
    kx::proto::message::ClientMessage::MsgCase refusedMember_ =
        kx::proto::message::ClientMessage::MSG_NOT_SET;      // guarded by mutex_
    std::size_t refusalsLeft_ = 0;                           // guarded by mutex_
    std::string refusalText_;                                // guarded by mutex_
    std::vector<kx::proto::message::ServerMessage> afterRefusal_;  // guarded by mutex_
    bool holdSessionStarts_ = false;                         // guarded by mutex_
    std::vector<std::uint64_t> heldSessionStarts_;           // guarded by mutex_: request ids
    unsigned refusalStatus_ = 0;                             // guarded by mutex_
    bool latestEnded_ = false;                               // guarded by mutex_
};

}  // namespace vxsim
