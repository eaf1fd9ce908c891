// WebSocketClient against the telephone-server simulator over real TLS: the upgrade it makes,
// the numbering of what it sends, the receive path, the certificate checks, and reconnection
// from inside its own notifications. ctest runs every case in a process of its own.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "client/WebSocketClient.h"
#include "platform/net/ConnectionMap.h"
#include "tests/client/TestEnvelopes.h"
#include "tools/simsession/WebSocketSessions.h"
#include "tools/simulator/TelephoneServerSimulator.h"

namespace korvex::test {
namespace {

using kx::proto::message::ClientMessage;
using kx::proto::message::ServerMessage;
using namespace std::chrono_literals;

constexpr const char* kHost = "pbx.korvex.test";
// Watchdog of every wait: long enough never to fire on a loaded machine.
constexpr auto kWatchdog = 20s;

// What the client's handlers received, with waits bounded by the watchdog.
// Thread-safe: the handlers run on the socket's I/O thread or the connecting thread.
class Observed {
public:
    void State(ConnectionState state) {
        std::lock_guard lock(mutex_);
        states_.push_back(state);
        changed_.notify_all();
    }
    void Message(ServerMessage message) {
        std::lock_guard lock(mutex_);
        messages_.push_back(std::move(message));
        changed_.notify_all();
    }
    // Waits until `count` notifications of `state` have arrived.
    bool WaitForState(ConnectionState state, std::size_t count = 1) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, kWatchdog, [&] {
            return static_cast<std::size_t>(std::count(states_.begin(), states_.end(), state)) >=
                   count;
        });
    }
    bool WaitForMessages(std::size_t count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, kWatchdog, [&] { return messages_.size() >= count; });
    }
    std::size_t Count(ConnectionState state) {
        std::lock_guard lock(mutex_);
        return static_cast<std::size_t>(std::count(states_.begin(), states_.end(), state));
    }
    void Clear() {
        std::lock_guard lock(mutex_);
        states_.clear();
        messages_.clear();
    }
    std::vector<ConnectionState> States() {
        std::lock_guard lock(mutex_);
        return states_;
    }
    std::vector<ServerMessage> Messages() {
        std::lock_guard lock(mutex_);
        return messages_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<ConnectionState> states_;
    std::vector<ServerMessage> messages_;
};

// A test authority trusted through SSL_CERT_FILE, a simulator presenting `credentials`, and the
// connection map sending kHost:443 to it.
class WebSocketSessionTest : public ::testing::Test {
public:
    void SetUp() override {
        directory_ =
            std::filesystem::temp_directory_path() / ("vx-ws-" + std::to_string(::getpid()));
        std::filesystem::create_directories(directory_);
        const auto caFile = directory_ / "ca.pem";
        ASSERT_TRUE(authority.WriteCertificateFile(caFile));
        ::setenv("SSL_CERT_FILE", caFile.c_str(), 1);
    }
    void TearDown() override {
        client.reset();
        simulator.reset();
        platform::net::ConnectionMap::Instance().Clear();
        std::filesystem::remove_all(directory_);
    }

    void StartSimulator(vxsim::TlsCredentials credentials) {
        vxsim::TelephoneServerSimulator::Options options;
        options.credentials = std::move(credentials);
        options.wsUrl = std::string("wss://") + kHost + ":8443/ws/v1?tenant=7";
        simulator.emplace(std::move(options));
        platform::net::ConnectionMap::Instance().Set(kHost, 443, simulator->LocalEndpoint());
    }
    void StartSimulator() { StartSimulator(authority.Issue(vxsim::CertificateRequest({kHost}))); }

    // A token the simulator issued, naming its WebSocket URL.
    std::string IssuedToken() {
        return simulator->Auth().IssueToken(
            {{"ws_url", std::string("wss://") + kHost + ":8443/ws/v1?tenant=7"},
             {"exp", std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                             .count() +
                         3600}});
    }

    void MakeClient(std::function<void(ConnectionState)> onState = nullptr) {
        client = std::make_unique<WebSocketClient>(
            u"inst-1", 2, [this](ServerMessage message) { observed.Message(std::move(message)); },
            [this, onState](ConnectionState state) {
                observed.State(state);
                if (onState) onState(state);
            });
    }

    // Connects with an issued token and sends the session request, so the client reads.
    void ConnectAndOpenSession() {
        client->SetApiToken(IssuedToken());
        client->Reset();
        client->Connect();
        ASSERT_EQ(client->State(), ConnectionState::Connected);
        auto request = SessionRequest();
        ASSERT_NE(client->Send(request), 0u);
        ASSERT_TRUE(observed.WaitForMessages(1));  // the createSessionResponse
    }

    vxsim::WebSocketSessions& Sessions() { return simulator->Sessions(); }

    vxsim::TestAuthority authority;
    std::optional<vxsim::TelephoneServerSimulator> simulator;
    Observed observed;
    std::unique_ptr<WebSocketClient> client;

private:
    std::filesystem::path directory_;
};

TEST_F(WebSocketSessionTest, UpgradesOnPort443WithItsHeadersAndNumbersFromTwo) {
    StartSimulator();
    MakeClient();
    const std::string token = IssuedToken();
    client->SetApiToken(token);
    client->Connect();
    ASSERT_EQ(client->State(), ConnectionState::Connected);
    EXPECT_EQ(observed.States(), std::vector{ConnectionState::Connected});

    const auto requested = platform::net::ConnectionMap::Instance().Requests();
    ASSERT_EQ(requested.size(), 1u);
    EXPECT_EQ(requested[0], (platform::net::RequestedConnection{kHost, 443}));
    const auto upgrades = Sessions().Upgrades();
    ASSERT_EQ(upgrades.size(), 1u);
    EXPECT_TRUE(upgrades[0].accepted);
    EXPECT_EQ(upgrades[0].target, "/ws/v1?tenant=7");
    EXPECT_EQ(upgrades[0].host, kHost);
    EXPECT_EQ(upgrades[0].userAgent, "korvex_Tapi / 7.R211_fb2cecc (windows) inst-1 users=2");
    EXPECT_EQ(upgrades[0].subprotocol, "x-ws-authorization, " + token);

    auto request = SessionRequest();
    EXPECT_EQ(client->Send(request), 2u);
    const auto received = Sessions().WaitFor(ClientMessage::kCreateSessionRequest, kWatchdog);
    ASSERT_TRUE(received);
    EXPECT_EQ(received->id, 2u);
    ASSERT_TRUE(observed.WaitForMessages(1));
    const auto answer = observed.Messages()[0];
    EXPECT_EQ(answer.id(), 2u);
    EXPECT_EQ(answer.createsessionresponse().user_info().identity().extension(), "100");
}

TEST_F(WebSocketSessionTest, TheSimulatorAnswersTheUserListAndTheChannelList) {
    StartSimulator();
    Sessions().SetUsers({{"alice", "Alice A", "201"}, {"bob", "Bob B", "202"}});
    kx::proto::legacy::ChannelEvent channel;
    channel.set_username("alice");
    channel.set_eventtype("ringing");
    Sessions().SetChannels({channel});
    MakeClient();
    ConnectAndOpenSession();

    ClientMessage findUsers;
    findUsers.mutable_findusers();
    ClientMessage channels;
    channels.mutable_get_channel_list_events_request();
    const std::uint64_t usersId = client->Send(findUsers);
    const std::uint64_t channelsId = client->Send(channels);
    ASSERT_TRUE(observed.WaitForMessages(3));

    const auto messages = observed.Messages();
    EXPECT_EQ(messages[1].id(), usersId);
    ASSERT_EQ(messages[1].userentrylist().userentries_size(), 2);
    EXPECT_EQ(messages[1].userentrylist().userentries(1).username(), "bob");
    EXPECT_EQ(messages[1].userentrylist().userentries(1).display_name(), "Bob B");
    EXPECT_EQ(messages[1].userentrylist().userentries(1).extension(), "202");
    EXPECT_EQ(messages[2].id(), channelsId);
    ASSERT_EQ(messages[2].get_channel_list_events_response().channel_events_size(), 1);
    EXPECT_EQ(messages[2].get_channel_list_events_response().channel_events(0).eventtype(),
              "ringing");
    const auto received = Sessions().Received();
    ASSERT_EQ(received.size(), 3u);
    EXPECT_EQ(received[1].member, ClientMessage::kFindUsers);
    EXPECT_EQ(received[2].member, ClientMessage::kGetChannelListEventsRequest);
}

TEST_F(WebSocketSessionTest, AFailedSendUsesItsNumberUp) {
    StartSimulator();
    MakeClient();
    ConnectAndOpenSession();
    // Numbers count on through the process, so they are taken from the session's own.
    const auto opened = Sessions().WaitFor(ClientMessage::kCreateSessionRequest, kWatchdog, 1);
    ASSERT_TRUE(opened);
    const std::uint64_t session = opened->id;
    ASSERT_TRUE(Sessions().Disconnect());
    ASSERT_TRUE(observed.WaitForState(ConnectionState::Error));
    auto request = SessionRequest();
    EXPECT_EQ(client->Send(request), 0u);  // the socket has failed: the next number is used up
    EXPECT_EQ(request.id(), session + 1);

    client->Reset();
    client->Connect();
    ASSERT_EQ(client->State(), ConnectionState::Connected);
    EXPECT_EQ(client->Send(request), session + 2);
    const auto received = Sessions().WaitFor(ClientMessage::kCreateSessionRequest, kWatchdog, 2);
    ASSERT_TRUE(received);
    EXPECT_EQ(received->id, session + 2);
}

// Threads sending at once, each in bursts and pauses, so that sends meet the I/O thread asleep,
// just woken and busy writing: every message arrives once, in the order of its number.
TEST_F(WebSocketSessionTest, MessagesSentFromManyThreadsArriveOnceEachInNumberOrder) {
    StartSimulator();
    MakeClient();
    ConnectAndOpenSession();
    constexpr std::size_t kThreads = 4;
    constexpr std::size_t kMessagesEach = 300;
    std::atomic<std::size_t> refused{0};
    {
        std::vector<std::jthread> senders;
        for (std::size_t thread = 0; thread < kThreads; ++thread) {
            senders.emplace_back([&, thread] {
                ClientMessage findUsers;
                findUsers.mutable_findusers();
                for (std::size_t index = 0; index < kMessagesEach; ++index) {
                    if (client->Send(findUsers) == 0) refused.fetch_add(1);
                    if ((index + thread) % 7 == 0) std::this_thread::sleep_for(50us);
                }
            });
        }
    }
    ASSERT_EQ(refused.load(), 0u);
    ASSERT_TRUE(Sessions().WaitFor(ClientMessage::kFindUsers, kWatchdog, kThreads * kMessagesEach));
    const auto received = Sessions().Received();
    ASSERT_EQ(received.size(), 1 + kThreads * kMessagesEach);
    for (std::size_t index = 0; index < received.size(); ++index) {
        ASSERT_EQ(received[index].id, received[0].id + index) << "message " << index;
    }
}

// Messages far beyond what the socket takes at once: each goes out in pieces, partly from the
// sending thread and partly from the I/O thread once the socket has room, and arrives whole, in
// order, with nothing of another message inside it.
TEST_F(WebSocketSessionTest, MessagesBeyondTheSocketsRoomArriveWholeAndInOrder) {
    StartSimulator();
    MakeClient();
    ConnectAndOpenSession();
    constexpr std::size_t kBig = 6;
    for (std::size_t index = 0; index < kBig; ++index) {
        ClientMessage dial;
        dial.mutable_dial()->set_viasetting(std::string((3 + index) << 19, char('a' + index)));
        ASSERT_NE(client->Send(dial), 0u);
    }
    ClientMessage findUsers;
    findUsers.mutable_findusers();
    ASSERT_NE(client->Send(findUsers), 0u);

    ASSERT_TRUE(Sessions().WaitFor(ClientMessage::kFindUsers, kWatchdog));
    const auto received = Sessions().Received();
    ASSERT_EQ(received.size(), 2 + kBig);
    for (std::size_t index = 0; index < kBig; ++index) {
        SCOPED_TRACE(index);
        const auto& dial = received[1 + index];
        EXPECT_EQ(dial.id, received[0].id + 1 + index);
        ASSERT_EQ(dial.member, ClientMessage::kDial);
        EXPECT_EQ(dial.message.dial().viasetting(),
                  std::string((3 + index) << 19, char('a' + index)));
    }
    EXPECT_EQ(received.back().member, ClientMessage::kFindUsers);
}

TEST_F(WebSocketSessionTest, AWrongTokenIsRefusedAndReportedOnce) {
    StartSimulator();
    MakeClient();
    client->SetApiToken(IssuedToken() + "x");  // the signature no longer matches
    client->Connect();
    EXPECT_EQ(client->State(), ConnectionState::Error);
    EXPECT_EQ(observed.States(), std::vector{ConnectionState::Error});
    const auto upgrades = Sessions().Upgrades();
    ASSERT_EQ(upgrades.size(), 1u);
    EXPECT_FALSE(upgrades[0].accepted);
}

TEST_F(WebSocketSessionTest, CertificatesThatFailTheChecksEndInError) {
    vxsim::TestAuthority stranger("another authority");
    struct Case {
        const char* name;
        std::function<vxsim::TlsCredentials()> credentials;
    };
    const Case cases[] = {
        {"issued by an unknown authority",
         [&] { return stranger.Issue(vxsim::CertificateRequest({kHost})); }},
        {"expired",
         [&] { return authority.Issue(vxsim::CertificateRequest({kHost}, {}, -48h, -24h)); }},
        {"not yet valid",
         [&] { return authority.Issue(vxsim::CertificateRequest({kHost}, {}, 24h, 48h)); }},
        {"wrong name",
         [&] { return authority.Issue(vxsim::CertificateRequest({"other.korvex.test"})); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        client.reset();
        StartSimulator(c.credentials());
        Observed local;
        WebSocketClient refused(u"inst-1", 1, nullptr,
                                [&local](ConnectionState state) { local.State(state); });
        refused.SetApiToken(IssuedToken());
        refused.Connect();
        EXPECT_EQ(refused.State(), ConnectionState::Error);
        EXPECT_EQ(local.States(), std::vector{ConnectionState::Error});
        EXPECT_TRUE(Sessions().Upgrades().empty()) << "no upgrade may reach the server";
    }
}

// A failed attempt keeps why it failed: the stage, the system's words and whether a request
// was made at all (the owner's event log tells it; trying again helps only when one was).
TEST_F(WebSocketSessionTest, AFailedConnectKeepsItsStageAndReason) {
    vxsim::TestAuthority stranger("another authority");
    struct Case {
        const char* name;
        std::function<void()> arrange;  // after the simulator started
        std::function<vxsim::TlsCredentials()> credentials;
        std::string tokenTail;  // appended to the issued token
        bool requestMade;
        std::string stage;
        std::string reasonPart;
    };
    const auto issue = [&] { return authority.Issue(vxsim::CertificateRequest({kHost})); };
    const Case cases[] = {
        {"unknown authority", nullptr,
         [&] { return stranger.Issue(vxsim::CertificateRequest({kHost})); }, "", true,
         "certificate", "self-signed certificate"},
        {"wrong name", nullptr,
         [&] { return authority.Issue(vxsim::CertificateRequest({"other.korvex.test"})); }, "",
         true, "certificate", "hostname mismatch"},
        {"connection refused",
         [&] {
             // A loopback port nobody listens on.
             platform::net::ConnectionMap::Instance().Set(kHost, 443, {"127.0.0.1", 1});
         },
         issue, "", true, "connection", "refused"},
        {"upgrade refused", [&] { Sessions().RefuseUpgrades(503); }, issue, "", true, "upgrade",
         "HTTP status 503"},
        {"token refused", nullptr, issue, "x", true, "upgrade", "HTTP status 401"},
        {"token that cannot go into a header", nullptr, issue, "\r\nX: 1", false, "api token",
         "header"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        client.reset();
        StartSimulator(c.credentials());
        if (c.arrange) c.arrange();
        MakeClient();
        client->SetApiToken(IssuedToken() + c.tokenTail);
        client->Connect();
        const std::optional<ConnectFailure> failure = client->LastConnectFailure();
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->requestMade, c.requestMade);
        EXPECT_EQ(failure->stage, c.stage);
        EXPECT_NE(failure->reason.find(c.reasonPart), std::string::npos) << failure->reason;
    }

    // A URL without a host makes no request; a connection that works forgets the last failure.
    client->SetApiToken(simulator->Auth().IssueToken({{"ws_url", "wss:///nohost"}}));
    client->Connect();
    ASSERT_TRUE(client->LastConnectFailure());
    EXPECT_FALSE(client->LastConnectFailure()->requestMade);
    EXPECT_EQ(client->LastConnectFailure()->stage, "address");
    client.reset();
    StartSimulator();
    MakeClient();
    client->SetApiToken(IssuedToken());
    client->Connect();
    ASSERT_EQ(client->State(), ConnectionState::Connected);
    EXPECT_FALSE(client->LastConnectFailure());
}

TEST_F(WebSocketSessionTest, ReceivesWholeMessagesAndDropsWhatIsNoEnvelope) {
    StartSimulator();
    MakeClient();
    ConnectAndOpenSession();

    const std::string big(2 * WebSocketReceiveBufferSize + 1000, 'b');
    ASSERT_TRUE(Sessions().SendInFrames(Failure(10, big), 3000));
    ASSERT_TRUE(Sessions().SendBytes({0x0A, 0x05, 0x01}));  // a field cut short
    ASSERT_TRUE(Sessions().SendText("not binary"));
    ASSERT_TRUE(Sessions().Send(Failure(11, "after")));
    ASSERT_TRUE(observed.WaitForMessages(3));

    const auto messages = observed.Messages();
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[1].id(), 10u);
    EXPECT_EQ(messages[1].failure().message(), big);
    EXPECT_EQ(messages[2].id(), 11u);
    EXPECT_EQ(messages[2].failure().message(), "after");
    EXPECT_EQ(client->State(), ConnectionState::Connected);
    EXPECT_EQ(observed.States(), std::vector{ConnectionState::Connected});
}

TEST_F(WebSocketSessionTest, ACloseFrameOrADroppedConnectionIsAnError) {
    StartSimulator();
    for (const bool closeFrame : {true, false}) {
        SCOPED_TRACE(closeFrame ? "close frame" : "dropped connection");
        client.reset();
        observed.Clear();
        MakeClient();
        ConnectAndOpenSession();
        ASSERT_TRUE(closeFrame ? Sessions().SendClose() : Sessions().Disconnect());
        ASSERT_TRUE(observed.WaitForState(ConnectionState::Error));
        EXPECT_EQ(client->State(), ConnectionState::Error);
    }
}

// A message beyond the client's bound is not gathered: the connection ends (the WebSocket layer
// closes it with status 1009) and the owner hears Error as for a lost connection; a message at
// the bound still arrives.
TEST_F(WebSocketSessionTest, AMessageBeyondTheBoundEndsTheSessionWithAnError) {
    StartSimulator();
    MakeClient();
    ConnectAndOpenSession();
    // The envelope's own fields take a few bytes beyond its text.
    const std::string atBound(kMaxServerMessageBytes - 16, 'a');
    ASSERT_TRUE(Sessions().Send(Failure(10, atBound)));
    ASSERT_TRUE(observed.WaitForMessages(2));
    EXPECT_EQ(observed.Messages()[1].failure().message().size(), atBound.size());

    ASSERT_TRUE(Sessions().Send(Failure(11, std::string(kMaxServerMessageBytes, 'b'))));
    ASSERT_TRUE(observed.WaitForState(ConnectionState::Error));
    ASSERT_TRUE(Sessions().WaitForLatestEnded(kWatchdog));
    EXPECT_EQ(observed.Messages().size(), 2u);
    EXPECT_EQ(client->State(), ConnectionState::Error);
}

// A lost connection is reported on the socket's I/O thread, and the handler reconnects there.
TEST_F(WebSocketSessionTest, AStateHandlerReconnectsFromInsideAnErrorNotification) {
    StartSimulator();
    MakeClient([this](ConnectionState state) {
        if (state != ConnectionState::Error) return;
        client->Reset();
        client->Connect();
    });
    ConnectAndOpenSession();

    for (std::size_t round = 2; round <= 3; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(Sessions().Disconnect());
        ASSERT_TRUE(observed.WaitForState(ConnectionState::Connected, round));
        ASSERT_TRUE(Sessions().WaitForSessions(round, kWatchdog));
        auto request = SessionRequest();
        ASSERT_NE(client->Send(request), 0u);
        ASSERT_TRUE(Sessions().WaitFor(ClientMessage::kCreateSessionRequest, kWatchdog, round));
    }
    EXPECT_EQ(client->State(), ConnectionState::Connected);
}

// A message handler runs on the socket's I/O thread. A message sent from another thread meanwhile
// goes out at once: the sending thread writes it, it does not wait for that handler to return.
TEST_F(WebSocketSessionTest, ASendGoesOutWhileAMessageHandlerHoldsTheIoThread) {
    StartSimulator();
    std::mutex mutex;
    std::condition_variable changed;
    bool handlerEntered = false;
    bool released = false;
    client = std::make_unique<WebSocketClient>(
        u"inst-1", 1,
        [&](ServerMessage message) {
            observed.Message(message);
            if (message.id() != 10) return;
            std::unique_lock lock(mutex);
            handlerEntered = true;
            changed.notify_all();
            changed.wait_for(lock, kWatchdog, [&] { return released; });
        },
        nullptr);
    ConnectAndOpenSession();
    ASSERT_TRUE(Sessions().Send(Failure(10, "hold the reader")));
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, kWatchdog, [&] { return handlerEntered; }));
    }

    ClientMessage findUsers;
    findUsers.mutable_findusers();
    ASSERT_NE(client->Send(findUsers), 0u);
    const bool arrived = Sessions().WaitFor(ClientMessage::kFindUsers, 5s).has_value();
    {
        std::lock_guard lock(mutex);
        released = true;
    }
    changed.notify_all();
    EXPECT_TRUE(arrived) << "the message waited for the handler on the I/O thread";
    ASSERT_TRUE(observed.WaitForMessages(3));  // the held failure, then the user list
}

// Sends race the report of a dropped connection: whichever of the sending thread (a failed
// send) and the I/O thread reports the Error first, its handler reconnects on that thread.
TEST_F(WebSocketSessionTest, SendsRacingALostConnectionEndConnectedAgain) {
    StartSimulator();
    MakeClient([this](ConnectionState state) {
        if (state != ConnectionState::Error) return;
        client->Reset();
        client->Connect();
    });
    ConnectAndOpenSession();
    ASSERT_TRUE(Sessions().Disconnect());

    const auto deadline = std::chrono::steady_clock::now() + kWatchdog;
    auto request = SessionRequest();
    while (observed.Count(ConnectionState::Connected) < 2) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "watchdog";
        client->Send(request);
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(client->State(), ConnectionState::Connected);
    ASSERT_NE(client->Send(request), 0u);
    EXPECT_TRUE(Sessions().WaitForSessions(2, kWatchdog));
}

TEST_F(WebSocketSessionTest, NoHandlerRunsAfterCloseReturns) {
    StartSimulator();
    std::atomic<bool> closed{false};
    std::atomic<int> late{0};
    client = std::make_unique<WebSocketClient>(
        u"inst-1", 1,
        [&](ServerMessage message) {
            if (closed.load()) ++late;
            observed.Message(std::move(message));
        },
        [&](ConnectionState state) {
            if (closed.load()) ++late;
            observed.State(state);
        });
    ConnectAndOpenSession();
    std::jthread flood([this](std::stop_token stop) {
        for (int i = 0; i < 200 && !stop.stop_requested(); ++i) Sessions().Send(Failure(i, "m"));
        Sessions().Disconnect();
    });
    ASSERT_TRUE(observed.WaitForMessages(5));
    client->Close();
    closed.store(true);
    flood.join();
    ASSERT_TRUE(Sessions().WaitForLatestEnded(kWatchdog));
    client.reset();  // waits for the socket's I/O thread
    EXPECT_EQ(late.load(), 0);
}

TEST_F(WebSocketSessionTest, CloseFromInsideAMessageHandler) {
    StartSimulator();
    client = std::make_unique<WebSocketClient>(
        u"inst-1", 1,
        [this](ServerMessage message) {
            observed.Message(std::move(message));
            client->Close();
        },
        nullptr);
    client->SetApiToken(IssuedToken());
    client->Connect();
    auto request = SessionRequest();
    ASSERT_NE(client->Send(request), 0u);
    ASSERT_TRUE(observed.WaitForMessages(1));
    ASSERT_TRUE(Sessions().WaitForLatestEnded(kWatchdog));
    EXPECT_EQ(client->State(), ConnectionState::Initial);
    EXPECT_FALSE(Sessions().Send(Failure(1, "late")));
    EXPECT_EQ(observed.Messages().size(), 1u);
}

}  // namespace
}  // namespace korvex::test
