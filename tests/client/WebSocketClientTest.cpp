// WebSocketClient's state table, numbering and receive path over a fake transport. ctest runs
// every case in a process of its own, so a case sees the message counter as it is at load.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "client/WebSocketClient.h"
#include "client/WebSocketUrl.h"
#include "tests/support/FakeWebSocketTransport.h"
#include "tests/client/TestApiToken.h"
#include "tests/client/TestEnvelopes.h"
#include "vxtsp/Shared/protobuf/Envelope.h"

namespace korvex::test {
namespace {

using kx::proto::message::ClientMessage;
using kx::proto::message::ServerMessage;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The default URL placed in the test token; ConnectTo uses it unless it is given another.
constexpr const char* kUrl = "wss://pbx.example.test/ws";

// Serializes a server envelope into the bytes a socket would deliver; a failed serialization is
// recorded and the buffer is still returned.
std::vector<std::uint8_t> Encode(const ServerMessage& message) {
    std::vector<std::uint8_t> bytes(message.ByteSizeLong());
    EXPECT_TRUE(message.SerializeToArray(bytes.data(), static_cast<int>(bytes.size())));
    return bytes;
}

// A client over the fake, recording what its handlers receive.
class WebSocketClientTest : public ::testing::Test {
public:  // the cases reach into the fixture from lambdas
    // Builds the client as installation "inst-1" with 3 users over a fake transport that shares
    // `network`, so the test sees every request and socket. emplace replaces any earlier client,
    // and leaving the state handler empty is how a case runs without one.
    void MakeClient(bool withStateHandler = true) {
        ConnectionStateHandler stateHandler;
        if (withStateHandler) {
            // The state is recorded before onState runs, so any state a reentrant hook causes is
            // recorded after it.
            stateHandler = [this](ConnectionState state) {
                states.push_back(state);
                if (onState) onState(state);
            };
        }
        client.emplace(
            u"inst-1", 3,
            [this](ServerMessage message) {
                messages.push_back(std::move(message));
                if (onMessage) onMessage();
            },
            std::move(stateHandler), std::make_unique<FakeWebSocketTransport>(network));
    }

    // Replaces the token and resets the client before connecting, so a case can call it again
    // after an Error or to move to a new URL.
    void ConnectTo(const std::string& url = kUrl) {
        client->SetApiToken(MakeTestApiToken(url));
        client->Reset();
        client->Connect();
    }

    // Connects, sends one envelope and completes its write, so a receive is outstanding.
    FakeSocket& ConnectAndStartReading() {
        // Receives start only after the first write completes (see
        // TheFirstReceiveFollowsTheFirstWrite), so a send and its completion are needed before any
        // delivery is read.
        ConnectTo();
        auto envelope = SessionRequest();
        EXPECT_NE(client->Send(envelope), 0u);
        network->Latest().CompleteWrite();
        EXPECT_TRUE(network->Latest().receiveOutstanding);
        return network->Latest();
    }

    // Shared with the transport, so requests, sockets and the Latest() socket can be reached from
    // the test.
    std::shared_ptr<FakeNetwork> network = std::make_shared<FakeNetwork>();
    std::vector<ConnectionState> states;
    std::vector<ServerMessage> messages;
    // Optional hooks that run after each state or message is recorded; a case sets them to act
    // from inside a notification.
    std::function<void(ConnectionState)> onState;
    std::function<void()> onMessage;
    // Held in an optional so MakeClient can rebuild it and a case can destroy it with reset().
    std::optional<WebSocketClient> client;
};

// With an empty installation the two spaces around it remain: "(windows)  users=0".
TEST(WebSocketUserAgent, NamesVersionInstallationAndUsers) {
    EXPECT_EQ(MakeUserAgent(u"{A1B2}", 3),
              u"korvex_Tapi / 7.R211_fb2cecc (windows) {A1B2} users=3");
    EXPECT_EQ(MakeUserAgent(u"", 0), u"korvex_Tapi / 7.R211_fb2cecc (windows)  users=0");
}

// The port is always dropped, and the target defaults to "/" with its query kept. User info and
// fragment are stripped, and IPv6 brackets are removed. http and https are accepted in any case,
// but wss and ftp are not. CR LF, a space or a unit above U+00FF makes the URL unusable.
TEST(WebSocketUrl, SplitsHostAndTargetAndIgnoresThePort) {
    struct Case {
        std::u16string url;
        std::optional<std::pair<std::string, std::string>> expected;
    };
    const Case cases[] = {
        {u"https://pbx.example.test:8443/ws/v1?tenant=a%20b&x=1",
         std::pair{"pbx.example.test", "/ws/v1?tenant=a%20b&x=1"}},
        {u"https://pbx.example.test", std::pair{"pbx.example.test", "/"}},
        {u"https://pbx.example.test?q=1", std::pair{"pbx.example.test", "/?q=1"}},
        {u"HTTPS://user:pw@pbx.example.test/a#frag", std::pair{"pbx.example.test", "/a"}},
        {u"http://127.0.0.1:80/a", std::pair{"127.0.0.1", "/a"}},
        {u"https://[::1]:9000/a", std::pair{"::1", "/a"}},
        {u"", std::nullopt},
        {u"not a url", std::nullopt},
        {u"wss://pbx.example.test/ws", std::nullopt},  // the caller rewrites wss: first
        {u"ftp://pbx.example.test/", std::nullopt},
        {u"https:///path", std::nullopt},
        {u"https://pbx.example.test\r\nX-Evil: 1/", std::nullopt},
        {u"https://pbx.example.test/a b", std::nullopt},
        {u"https://pbx.example.test/\u0100", std::nullopt},
    };
    for (const auto& c : cases) {
        // Each unit is narrowed to char only to label the trace.
        SCOPED_TRACE(std::string(c.url.begin(), c.url.end()));
        const auto parts = SplitWebSocketUrl(c.url);
        ASSERT_EQ(parts.has_value(), c.expected.has_value());
        if (!parts) continue;
        EXPECT_EQ(parts->host, c.expected->first);
        EXPECT_EQ(parts->target, c.expected->second);
    }
}

// The URL names port 8443, yet the request must ask for 443. The token travels in the subprotocol
// after "x-ws-authorization, ", and the user agent comes from the constructor's installation and
// user count.
TEST_F(WebSocketClientTest, ConnectAsksForPort443WithTheTokenInTheSubprotocol) {
    MakeClient();
    const std::string token = MakeTestApiToken("wss://pbx.example.test:8443/ws/v1?tenant=7");
    client->SetApiToken(token);
    // A new client reports 0 reconnect seconds.
    EXPECT_EQ(client->ReconnectSeconds(), 0);
    client->Connect();

    ASSERT_EQ(network->requests.size(), 1u);
    const auto& request = network->requests[0];
    EXPECT_EQ(request.host, "pbx.example.test");
    EXPECT_EQ(request.port, 443);
    EXPECT_EQ(request.target, "/ws/v1?tenant=7");
    EXPECT_EQ(request.subprotocol, "x-ws-authorization, " + token);
    EXPECT_EQ(request.userAgent, "korvex_Tapi / 7.R211_fb2cecc (windows) inst-1 users=3");
    EXPECT_EQ(request.timeout, std::chrono::milliseconds(1000));
    EXPECT_EQ(request.keepAliveInterval, std::chrono::milliseconds(37000));
    EXPECT_EQ(request.maxMessageBytes, kMaxServerMessageBytes);
    EXPECT_THAT(states, ElementsAre(ConnectionState::Connected));
    EXPECT_EQ(client->State(), ConnectionState::Connected);
}

TEST_F(WebSocketClientTest, AnUnusableUrlChangesNothingAndNotifiesNothing) {
    MakeClient();
    // None of these URLs may send a request, report a state or move the client out of Initial.
    for (const std::string url : {"", "not a url", "ftp://pbx/"}) {
        SCOPED_TRACE(url);
        ConnectTo(url);
        EXPECT_THAT(network->requests, IsEmpty());
        EXPECT_THAT(states, IsEmpty());
        EXPECT_EQ(client->State(), ConnectionState::Initial);
    }
    client->SetApiToken("");  // an empty token empties the URL
    client->Connect();
    EXPECT_THAT(network->requests, IsEmpty());
}

// A refused attempt is reported once; after ConnectTo resets the client, a working network reports
// Connected.
TEST_F(WebSocketClientTest, AFailedAttemptReportsErrorOnce) {
    MakeClient();
    network->refuseConnections = true;
    ConnectTo();
    EXPECT_THAT(states, ElementsAre(ConnectionState::Error));
    client->Connect();  // still Error: nothing more is reported
    EXPECT_THAT(states, ElementsAre(ConnectionState::Error));
    network->refuseConnections = false;
    ConnectTo();
    EXPECT_THAT(states, ElementsAre(ConnectionState::Error, ConnectionState::Connected));
}

// Sending with no socket returns 0 and reports Error once. The later number 2 shows that neither
// failed send took a number.
TEST_F(WebSocketClientTest, SendWithoutSocketReportsErrorOnceAndTakesNoNumber) {
    MakeClient();
    auto envelope = SessionRequest();
    EXPECT_EQ(client->Send(envelope), 0u);
    EXPECT_EQ(client->State(), ConnectionState::Error);
    EXPECT_EQ(client->Send(envelope), 0u);
    EXPECT_THAT(states, ElementsAre(ConnectionState::Error));

    // The first envelope that goes out in the process carries 2.
    ConnectTo();
    // By the header's rule, a case runs in its own process, so 2 is the first number; the envelope
    // itself carries it afterwards.
    EXPECT_EQ(client->Send(envelope), 2u);
    EXPECT_EQ(envelope.id(), 2u);
    ASSERT_EQ(network->Latest().sent.size(), 1u);
    EXPECT_EQ(network->Latest().sent[0], (std::vector<std::uint8_t>{0x08, 0x02, 0xD2, 0x0A, 0x00}));
}

// A failed send still uses up its number. With first = 2, the failing sends take 3 and 4, so after
// reconnecting the next send gets 5, which is first + 3.
TEST_F(WebSocketClientTest, AFailedSendUsesItsNumberUp) {
    MakeClient();
    ConnectTo();
    auto envelope = SessionRequest();
    const std::uint64_t first = client->Send(envelope);
    ASSERT_NE(first, 0u);

    network->Latest().failSends = true;
    EXPECT_EQ(client->Send(envelope), 0u);
    EXPECT_EQ(envelope.id(), first + 1);
    EXPECT_THAT(states, ElementsAre(ConnectionState::Connected, ConnectionState::Error));
    EXPECT_EQ(client->Send(envelope), 0u);  // already Error: not reported again
    EXPECT_EQ(states.size(), 2u);

    ConnectTo();
    EXPECT_EQ(client->Send(envelope), first + 3);
}

// With no state handler, neither a failed send nor a broken socket moves State() away from
// Connected.
TEST_F(WebSocketClientTest, WithoutStateHandlerAFailedSendLeavesTheState) {
    MakeClient(/*withStateHandler=*/false);
    ConnectTo();
    ASSERT_EQ(client->State(), ConnectionState::Connected);
    network->Latest().failSends = true;
    auto envelope = SessionRequest();
    EXPECT_EQ(client->Send(envelope), 0u);
    EXPECT_EQ(client->State(), ConnectionState::Connected);
    network->Latest().Fail(WebSocketFailure::ConnectionBroken);
    EXPECT_EQ(client->State(), ConnectionState::Connected);
}

// MakeClient rebuilds the client for each kind of failure while `network` is kept, so Latest() is
// this iteration's socket.
TEST_F(WebSocketClientTest, EveryFailureOfTheSocketIsAnError) {
    for (const auto failure : {WebSocketFailure::TimedOut, WebSocketFailure::ConnectionBroken,
                               WebSocketFailure::ClosedByServer}) {
        SCOPED_TRACE(static_cast<int>(failure));
        states.clear();
        MakeClient();
        ConnectTo();
        network->Latest().Fail(failure);
        EXPECT_THAT(states, ElementsAre(ConnectionState::Connected, ConnectionState::Error));
        EXPECT_EQ(client->State(), ConnectionState::Error);
        // A second failure on the same socket adds nothing to `states`.
        network->Latest().Fail(failure);  // Error is reported once
        EXPECT_EQ(states.size(), 2u);
    }
}

// Two sends and two completed writes still post one receive: none is posted before the first
// write, and at most one is ever outstanding.
TEST_F(WebSocketClientTest, TheFirstReceiveFollowsTheFirstWrite) {
    MakeClient();
    ConnectTo();
    EXPECT_EQ(network->Latest().receivesPosted, 0);
    auto envelope = SessionRequest();
    client->Send(envelope);
    client->Send(envelope);
    network->Latest().CompleteWrite();
    network->Latest().CompleteWrite();
    EXPECT_EQ(network->Latest().receivesPosted, 1);  // at most one outstanding
}

// The text is more than two buffers long, so the encoded bytes split into two full pieces and a
// rest. Fragments are held until BinaryMessage ends the message, and only then is it decoded and
// handed over once.
TEST_F(WebSocketClientTest, AMessageInPiecesReachesTheHandlerOnceAndWhole) {
    MakeClient();
    FakeSocket& socket = ConnectAndStartReading();
    const auto bytes = Encode(Failure(7, std::string(2 * WebSocketReceiveBufferSize + 500, 'x')));
    const std::size_t piece = WebSocketReceiveBufferSize;
    socket.Deliver({bytes.begin(), bytes.begin() + piece}, WebSocketBufferKind::BinaryFragment);
    socket.Deliver({bytes.begin() + piece, bytes.begin() + 2 * piece},
                   WebSocketBufferKind::BinaryFragment);
    EXPECT_THAT(messages, IsEmpty());
    socket.Deliver({bytes.begin() + 2 * piece, bytes.end()}, WebSocketBufferKind::BinaryMessage);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].id(), 7u);
    EXPECT_EQ(messages[0].failure().message().size(), 2 * WebSocketReceiveBufferSize + 500);
    EXPECT_TRUE(socket.receiveOutstanding);  // the next receive follows each read
}

// Neither undecodable bytes nor text frames, even with valid content, reach the handler or change
// the state; the binary message after them still decodes.
TEST_F(WebSocketClientTest, UndecodableAndTextMessagesAreDroppedAndTheNextDecodes) {
    MakeClient();
    FakeSocket& socket = ConnectAndStartReading();
    const auto good = Encode(Failure(9, "next"));
    const std::vector<std::uint8_t> invalid{0x0A, 0x05, 0x01};  // a field cut short
    socket.Deliver(invalid, WebSocketBufferKind::BinaryMessage);
    socket.Deliver({good.begin(), good.begin() + 3}, WebSocketBufferKind::TextFragment);
    socket.Deliver({good.begin() + 3, good.end()}, WebSocketBufferKind::TextMessage);
    EXPECT_THAT(messages, IsEmpty());
    EXPECT_THAT(states, ElementsAre(ConnectionState::Connected));
    socket.Deliver(good, WebSocketBufferKind::BinaryMessage);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].failure().message(), "next");
}

// The four bytes from the broken socket must be dropped; kept, they would come before the second
// delivery and spoil its decoding.
TEST_F(WebSocketClientTest, PiecesOfALostConnectionDoNotPrefixTheNextMessage) {
    MakeClient();
    FakeSocket& first = ConnectAndStartReading();
    const auto bytes = Encode(Failure(3, "whole"));
    first.Deliver({bytes.begin(), bytes.begin() + 4}, WebSocketBufferKind::BinaryFragment);
    first.Fail(WebSocketFailure::ConnectionBroken);

    // A second call connects again and sends on the new socket, so it is reading when the whole
    // message arrives.
    FakeSocket& second = ConnectAndStartReading();
    second.Deliver(bytes, WebSocketBufferKind::BinaryMessage);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].failure().message(), "whole");
}

// Closing from inside the message handler returns the client to Initial and posts no further
// receive.
TEST_F(WebSocketClientTest, NoHandlerRunsForAClosedSocket) {
    MakeClient();
    FakeSocket& socket = ConnectAndStartReading();
    const auto bytes = Encode(Failure(1, "a"));
    onMessage = [this] { client->Close(); };  // closes from inside the handler
    socket.Deliver(bytes, WebSocketBufferKind::BinaryMessage);
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_EQ(client->State(), ConnectionState::Initial);
    EXPECT_FALSE(socket.receiveOutstanding);

    // A notice already on its way when the socket was closed reaches no handler.
    socket.receiveOutstanding = true;
    socket.Deliver(bytes, WebSocketBufferKind::BinaryMessage);
    socket.Fail(WebSocketFailure::ConnectionBroken);
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_THAT(states, ElementsAre(ConnectionState::Connected));

    client->Close();
    client.reset();
    // Destroying the client after Close must not close the socket a second time.
    EXPECT_EQ(socket.closes, 1);  // each socket is closed once
}

// The hook reconnects from inside the Error notification itself, for both a failed send and a
// server disconnect. States must read Connected, Error, Connected, the old socket must be closed
// once, and the next send must go out on the new socket.
TEST_F(WebSocketClientTest, AStateHandlerReconnectsFromInsideAnErrorNotification) {
    struct Case {
        const char* name;
        std::function<void(WebSocketClientTest&)> breakConnection;
    };
    const Case cases[] = {
        {"failed send",
         [](WebSocketClientTest& t) {
             t.network->Latest().failSends = true;
             auto envelope = SessionRequest();
             EXPECT_EQ(t.client->Send(envelope), 0u);
         }},
        {"server disconnect",
         [](WebSocketClientTest& t) {
             t.network->Latest().Fail(WebSocketFailure::ClosedByServer);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh network for each row, so `sockets` holds only this row's two sockets.
        network = std::make_shared<FakeNetwork>();
        states.clear();
        MakeClient();
        // Set after MakeClient and before ConnectTo; only Error triggers a reconnect.
        onState = [this](ConnectionState state) {
            if (state != ConnectionState::Error) return;
            client->Reset();
            client->Connect();
        };
        ConnectTo();
        c.breakConnection(*this);
        EXPECT_THAT(states, ElementsAre(ConnectionState::Connected, ConnectionState::Error,
                                        ConnectionState::Connected));
        EXPECT_EQ(client->State(), ConnectionState::Connected);
        ASSERT_EQ(network->sockets.size(), 2u);
        EXPECT_EQ(network->sockets[0]->closes, 1);
        auto envelope = SessionRequest();
        EXPECT_NE(client->Send(envelope), 0u);
        EXPECT_EQ(network->sockets[1]->sent.size(), 1u);
        // Cleared so the hook acts only within this row.
        onState = nullptr;
    }
}

}  // namespace
}  // namespace korvex::test
