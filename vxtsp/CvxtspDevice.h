// The provider's device: the session with the telephone server for one provider instance.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "client/WebSocketClient.h"
#include "framework/CTSPIDevice.h"
#include "framework/RefPtr.h"
#include "message.pb.h"
#include "platform/CriticalSection.h"
#include "platform/OneShotTimer.h"
#include "platform/net/HttpsClient.h"
#include "vxtsp/ConnectionOutage.h"
#include "vxtsp/LineMessages.h"
#include "vxtsp/ReconnectPacing.h"
#include "vxtsp/SentMessageIndex.h"
#include "vxtsp/SessionOutbox.h"

class CTSPIRequest;
class ServerMessageTarget;

// The outcome of CvxtspDevice::RefreshApiToken.
struct ApiTokenRefreshResult {
    bool applied = false;            // a token was handed to the client: a connection may open
    std::int64_t retryDelayMs = 0;   // a new attempt is due after this long (0: none)
    bool clearToken = false;         // the stored token is worthless: store an empty one
    std::u16string_view stopReason;  // why no attempt follows, for the event log (empty: none)
};

// One envelope that waits for the session, with the request that made it.
struct QueuedClientMessage {
    kx::proto::message::ClientMessage envelope;  // without its id
    RefPtr<CTSPIRequest> request;                // held from queueing until sent or purged
    AnswerRoute answerRoute;                     // told the id when sent; the line's, or none
};

// Reads the provider's settings, obtains a usable api token (stored, or renewed over
// "/v3/auth"), owns the WebSocketClient and keeps the session with the telephone server: the
// session request on connection, the session start on the user's information, the channel-list
// replay, the server's api errors and token refreshes, and a new attempt after every loss. A
// channel event goes to the line of its user, a failure to the line that sent the message it
// answers (ServerMessageTarget); the server's other messages concern no line. The lines send through
// SendOrQueue: at once in session, otherwise queued until the session starts. A queued message
// of a call the server had told of waits at the session start for the channel list: the calls
// the list does not name end first, and the message goes out only if its call is still there.
// A queued message that will never go out (its call ended, the session it waited for was lost,
// the device stopped trying) is dropped and its line told, so that its request fails rather
// than reporting success for a message the server never received.
//
// Reconnection: a connection attempt runs on the calling thread only for Init and on the
// reconnect timer's thread; a failure reported by the client (on its I/O thread or inside an
// attempt) only arms the reconnect timer. A lost session is tried again at once (timer delay
// 0); attempts that fail before a session are paced by ReconnectPacing. When the device stops
// trying (no usable token) or waits an hour or more, the lines go out of service until the next
// session; ConnectionOutage tells the event log why, once per outage.
//
// Lifetime: made by class name at providerInit, destroyed when providerShutdown (or a failed
// Init) releases it. StopThreads (called by providerShutdown before it lets go, and again by
// the destructor) stops the interval timer, the reconnect timer (waiting for a running attempt)
// and the client's handlers before the client and the queue go, so no callback reaches a device
// being destroyed, and none of those threads gives back its last reference.
//
// Thread-safe. Threads: TAPI's (Init, the lines' request handlers calling SendOrQueue), the
// client's I/O thread (OnServerMessage, OnConnectionStateChanged, with no lock of the client
// held), the thread of an attempt (state notices from Connect), the interval timer
// (PurgeQueuedMessages from the lines' ticks) and the reconnect timer. `sessionLock_`
// (recursive) guards `inSession_` and `outgoingQueue_` together; a send under it takes the
// client's socket lock after it, and it is never held while a line, a call or TAPI is called, nor
// while a request is released. `reconnectMutex_` is a leaf guarding the pending flag, the pacing
// and the shutting-down flag. The sent-message index's lock is a leaf, taken under the client's
// socket lock when a message a line waits on is numbered, and alone by the intake.
class CvxtspDevice : public CTSPIDevice, public SessionOutbox {
public:
    // How a reconnection with delay 0 is started.
    enum class ReconnectFrom {
        kCallingThread,  // the attempt runs on the caller's thread before ScheduleReconnect returns
        kReconnectTimer,  // the attempt runs on the reconnect timer's thread, never nested
    };

    static constexpr std::u16string_view kSwitchName = u"korvexXMPPSwitch";
    static constexpr DWORD kIntervalMs = 1000;

    CvxtspDevice();
    ~CvxtspDevice() override;

    // Interface
    bool Init(DWORD providerId, DWORD lineIdBase, DWORD phoneIdBase, DWORD lineCount,
              DWORD phoneCount, HPROVIDER providerHandle, ASYNC_COMPLETION completionProc) override;
    // Ends the ticks, the reconnect timer and the session's handlers, and arms nothing again.
    void StopThreads() override;

    std::uint64_t SendOrQueue(kx::proto::message::ClientMessage& envelope, CTSPIRequest* request,
                              const AnswerRoute& answerRoute) override;
    void PurgeQueuedMessages(CTSPIRequest* request) override;

    // The client's handlers.
    void OnServerMessage(const kx::proto::message::ServerMessage& envelope);
    void OnConnectionStateChanged(korvex::ConnectionState state);

    // A connection attempt: at once (delay 0 from the calling thread) or on the reconnect timer.
    // False, doing nothing, while a reconnection is pending; false also when the attempt found no
    // usable token or the timer could not be armed.
    bool ScheduleReconnect(std::uint64_t delayMs,
                           ReconnectFrom from = ReconnectFrom::kCallingThread);
    ApiTokenRefreshResult RefreshApiToken();

    // Parts of OnServerMessage.
    void OnApiError(const kx::proto::message::ServerMessage& envelope);
    void OnApiTokenRefresh(const kx::proto::message::ServerMessage& envelope);
    void OnChannelList(const kx::proto::message::ServerMessage& envelope);

    // State, for diagnostics and tests.
    bool IsInSession();
    bool IsReconnectPending();
    std::size_t GetQueuedMessageCount();
    korvex::ConnectionState GetConnectionState() const;

protected:
    // The reconnect timer, made once by Init. The device's own runs on a thread of its own.
    virtual std::unique_ptr<platform::OneShotTimer> MakeReconnectTimer();
    // The client, made by Init once the settings are usable.
    virtual std::unique_ptr<korvex::WebSocketClient> MakeWebSocketClient();

    // Builds the routes of server messages to the lines and hands each its outbox, once they are
    // made (Init does it before the first connection).
    void IndexLinesByUser();

    const std::u16string& GetInstallationId() const { return installationId_; }
    std::uint32_t GetUserCount() const { return userCount_; }

private:
    // The reconnect timer's callback: the pending reconnection becomes an attempt on this thread.
    void ReconnectTimerProc();
    // The attempt of ScheduleReconnect with delay 0.
    bool AttemptConnection(ReconnectFrom from);
    // Hands a channel event to the line that named its user (ServerMessageTarget::
    // ChannelUserName) and to the lines that name none, in index order, until one takes it.
    void RouteChannelEvent(const korvex::ChannelEvent& event);
    // Hands a failure to the line that sent the message it answers, if one waits on that id.
    void RouteFailure(std::uint64_t answeredId);
    // The session start: the queue goes out (but for the messages of calls the server had told
    // of, which wait for the channel list), then the lines come into service and the channel
    // list is asked for.
    void StartSession();
    // After the channel list's replay: the messages that waited for it go out, in order, those
    // of calls that have ended meanwhile are dropped; direct sends resume.
    void SendMessagesHeldForChannelList();
    // Clears the session flags; when a session was up or suspended, the lines go out of service,
    // the queued messages are dropped (their calls are ending) and the calls go IDLE. True when a
    // session ended.
    bool EndSession();
    // Takes every record out of the queue.
    std::deque<QueuedClientMessage> TakeQueue();
    // With no lock held: the lines learn that these messages will never go out (their requests
    // fail, their calls end), then the records go.
    void ReportDropped(std::deque<QueuedClientMessage> dropped);
    // Before the device itself resets a connection that carries a session (an api error that
    // asks for a later attempt): messages are queued from now on, while the lines and calls stay
    // as they are until the next session starts or a connection is lost.
    void SuspendSession();
    void SetAllLinesInService(bool on);
    // Without a session: every call of every address of every line becomes IDLE (told to TAPI).
    void SetAllCallsIdle();
    std::uint64_t SendNow(kx::proto::message::ClientMessage& envelope,
                          const AnswerRoute& answerRoute = {});
    // The device stops trying to connect: a suspended session ends, the queued messages are
    // dropped, the lines go out of service and the event log says `why`.
    void StopConnecting(std::u16string_view why);
    // The next attempt is armed `delayMs` away: when that is an hour or more, as StopConnecting,
    // naming the `askedSeconds` the server asked for.
    void NoteLongWait(std::int64_t askedSeconds, std::uint64_t delayMs);
    // After Connect: a failure is told to the outage, or, when no request could be made, stops.
    void ReportConnectOutcome();
    bool IsShuttingDown();

    std::unique_ptr<korvex::WebSocketClient> webSocketClient_;  // set by Init, kept until the end
    std::unique_ptr<platform::OneShotTimer> reconnectTimer_;    // set by Init, stopped first

    platform::CriticalSection sessionLock_;
    bool inSession_ = false;                         // guarded by sessionLock_
    bool sessionSuspended_ = false;                  // guarded by sessionLock_
    std::deque<QueuedClientMessage> outgoingQueue_;  // guarded by sessionLock_
    // Guarded by sessionLock_: queued messages wait for the channel list of the session.
    bool awaitingChannelList_ = false;

    std::mutex reconnectMutex_;      // a leaf
    bool reconnectPending_ = false;  // guarded by reconnectMutex_
    bool shuttingDown_ = false;      // guarded by reconnectMutex_
    ReconnectPacing pacing_;         // guarded by reconnectMutex_

    ConnectionOutage outage_;
    // Cancelled by StopThreads: a renewal over "/v3/auth" in flight ends at once.
    platform::net::HttpsCancellation renewalCancellation_;

    // Built by Init before the first connection; constant afterwards. The lines that take server
    // messages, by line index (null for a line that takes none); the lowest line index per user
    // name, and the lines that name no user, in index order.
    std::vector<ServerMessageTarget*> targets_;
    std::unordered_map<std::u16string, std::size_t> lineByUser_;
    std::vector<std::size_t> linesWithoutUser_;
    // The line each message the lines wait on went out for, by its id.
    SentMessageIndex sentIndex_;

    // Read by Init before any other thread enters the device; constant afterwards.
    std::u16string server_;
    std::u16string userName_;
    std::u16string installationId_;
    std::uint32_t userCount_ = 0;
};
