// The server's api errors and token refreshes during a session: what each outcome does to the
// connection, the stored token, the client's token and the event log.
#include <google/protobuf/unknown_field_set.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "client/ApiTokenStore.h"
#include "client/EventLog.h"
#include "client/Random.h"
#include "client/TextConversion.h"
#include "platform/EventLogStore.h"
#include "tests/support/EndOfRangeRandom.h"
#include "tests/support/WaitUntil.h"
#include "tests/vxtsp/SessionFixture.h"

namespace vxtsptest {
namespace {

using kx::proto::message::ServerMessage;
using Member = kx::proto::message::ClientMessage::MsgCase;

// A channel event of line 0's user: once the line has it, everything sent before was handled.
ServerMessage Marker(int number) {
    ServerMessage envelope;
    auto* event = envelope.mutable_channelevent();
    event->set_eventtype("hold");
    event->set_username("user0");
    event->set_eventid("marker-" + std::to_string(number));
    return envelope;
}

class DeviceApiErrorTest : public SessionTest {
protected:
    void SetUp() override { StartWithUsers(1, "ManualTimerDevice"); }

    // Sends `envelope`, then a marker, and waits until the marker reached line 0.
    void SendAndSettle(const ServerMessage& envelope) {
        ASSERT_TRUE(machine_.Sessions().Send(envelope));
        ASSERT_TRUE(machine_.Sessions().Send(Marker(++markers_)));
        ASSERT_TRUE(provider_->Line(0)->WaitForEvents(markers_, kWatchdog));
    }
    // Waits (bounded by the watchdog) until the event log holds `count` entries.
    bool WaitForEntries(std::size_t count) {
        const auto end = std::chrono::steady_clock::now() + kWatchdog;
        while (machine_.EventLogTexts().size() < count) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

    vxtest::EndOfRangeRandom lowest_;  // the random delays become predictable
    korvex::ScopedRandomSource random_{lowest_};
    std::size_t markers_ = 0;
};

TEST_F(DeviceApiErrorTest, EachOutcomeActsOnTheConnectionTokenAndEventLog) {
    struct Case {
        const char* name;
        int outcome;
        std::int32_t retryLater;
        std::optional<std::int64_t> reconnectMs;  // none: the session stays
        bool tokenKept;
        std::u16string entry;  // a prefix of the entry written; empty: none
    };
    const Case cases[] = {
        {"retry later 30 s", 1, 30, 30000, true, u""},
        {"retry later 0", 1, 0, std::nullopt, true, u""},
        {"retry later negative", 1, -5, std::nullopt, true, u""},
        {"reauthenticate", 2, 0, std::nullopt, false,
         u"Authentication failed. Reauthentication required."},
        {"random delay", 3, 0, 5000, true, u"Received api error, retrying after a random delay."},
        {"client too old", 4, 0, std::nullopt, false,
         u"Authentication failed. Client version not supported."},
        {"unknown 7", 7, 0, 5000, false, u"Received unknown api error: apiError {\n  outcome: 7\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WaitForLinesInService(1);
        const std::size_t entriesBefore = machine_.EventLogTexts().size();
        const std::size_t upgradesBefore = machine_.Sessions().Upgrades().size();

        if (c.reconnectMs) {
            // The connection is reset: nothing sent after the error arrives.
            ASSERT_TRUE(machine_.Sessions().Send(ApiError(c.outcome, c.retryLater)));
            ASSERT_TRUE(Device().Timer().WaitForPending(kWatchdog));
            if (!c.entry.empty()) {
                ASSERT_TRUE(WaitForEntries(entriesBefore + 1));
            }
        } else {
            SendAndSettle(ApiError(c.outcome, c.retryLater));
        }

        EXPECT_EQ(korvex::ReadApiToken() == token_, c.tokenKept);
        const auto pending = Device().Timer().Pending();
        const std::vector<std::u16string> texts = machine_.EventLogTexts();
        if (c.entry.empty()) {
            EXPECT_EQ(texts.size(), entriesBefore);
        } else {
            ASSERT_EQ(texts.size(), entriesBefore + 1);
            EXPECT_TRUE(texts.back().starts_with(c.entry))
                << std::string(texts.back().begin(), texts.back().end());
        }
        if (!c.reconnectMs) {
            EXPECT_FALSE(pending);
            EXPECT_TRUE(Device().IsInSession());
            EXPECT_EQ(provider_->Line(0)->GetDevStatusFlags() & kInService, kInService);
        } else {
            ASSERT_TRUE(pending);
            EXPECT_EQ(pending->count(), *c.reconnectMs);
            // The connection was reset without a loss: messages wait for the next session while
            // the lines stay in service.
            EXPECT_FALSE(Device().IsInSession());
            EXPECT_EQ(provider_->Line(0)->GetDevStatusFlags() & kInService, kInService);
        }
        // Back to a session with the login's token for the next case.
        ASSERT_TRUE(korvex::WriteApiToken(token_));
        if (!pending) {
            ASSERT_TRUE(machine_.Sessions().Disconnect());
        }
        ASSERT_TRUE(Device().Timer().WaitForPending(kWatchdog));
        ASSERT_TRUE(Device().Timer().Fire());
        ASSERT_TRUE(machine_.Sessions().WaitForSessions(upgradesBefore + 1, kWatchdog));
    }
}

// An unknown api error is logged with the whole envelope's text; an envelope of megabytes (an
// unknown field of 8 MB, of bytes that do not read as fields, so it prints as one text) gives an
// entry with the start of that text, marked as cut, not an empty one.
TEST_F(DeviceApiErrorTest, AnOversizedUnknownApiErrorIsLoggedCut) {
    WaitForLinesInService(1);
    const std::size_t entriesBefore = machine_.EventLogTexts().size();
    ServerMessage envelope = ApiError(7, 0);
    envelope.mutable_apierror()
        ->GetReflection()
        ->MutableUnknownFields(envelope.mutable_apierror())
        ->AddLengthDelimited(99, std::string(8 * 1024 * 1024, 'w'));
    ASSERT_TRUE(machine_.Sessions().Send(envelope));
    ASSERT_TRUE(Device().Timer().WaitForPending(kWatchdog));
    ASSERT_TRUE(WaitForEntries(entriesBefore + 1));

    const std::u16string entry = machine_.EventLogTexts().back();
    EXPECT_EQ(entry.size(), platform::kMaxEventStringChars);
    EXPECT_TRUE(
        entry.starts_with(u"Received unknown api error: apiError {\n  outcome: 7\n  99: \"www"))
        << std::string(entry.begin(), entry.begin() + std::min<std::size_t>(entry.size(), 200));
    EXPECT_TRUE(entry.ends_with(u"www..."));
}

// The server asks for a wait of an hour or more: the wait is cut to an hour, the lines are out
// of service meanwhile and the event log says why; the next session brings them back.
TEST_F(DeviceApiErrorTest,
       AWaitOfAnHourOrMoreIsCutAndTakesTheLinesOutOfServiceUntilTheNextSession) {
    for (const std::int32_t asked : {3600, 2147483647}) {
        SCOPED_TRACE(asked);
        WaitForLinesInService(1);
        const std::size_t entriesBefore = machine_.EventLogTexts().size();
        const std::size_t upgradesBefore = machine_.Sessions().Upgrades().size();
        ASSERT_TRUE(machine_.Sessions().Send(ApiError(1, asked)));
        const auto pending = Device().Timer().WaitForPending(kWatchdog);
        ASSERT_TRUE(pending);
        EXPECT_EQ(pending->count(), 3600000);
        ASSERT_TRUE(vxtest::WaitUntil(
            [&] { return (provider_->Line(0)->GetDevStatusFlags() & kInService) == 0; }));
        ASSERT_TRUE(WaitForEntries(entriesBefore + 1));
        const std::vector<std::u16string> texts = machine_.EventLogTexts();
        ASSERT_EQ(texts.size(), entriesBefore + 1);
        EXPECT_EQ(texts.back(), u"Not connecting for now: the server asked to wait " +
                                    korvex::Utf8ToWide(std::to_string(asked)) +
                                    u" s; the next attempt is in 3600 s.");

        ASSERT_TRUE(Device().Timer().Fire());
        ASSERT_TRUE(machine_.Sessions().WaitForSessions(upgradesBefore + 1, kWatchdog));
        WaitForLinesInService(1);
        ASSERT_TRUE(WaitForEntries(entriesBefore + 2));
        EXPECT_EQ(machine_.EventLogTexts().back(), u"Connected to the server again.");
    }
}

// An unknown outcome empties the stored token; the attempt after its delay finds none and stops:
// the lines go out of service and the event log says why, rather than a silent end.
TEST_F(DeviceApiErrorTest, AnAttemptThatFindsNoTokenStopsWithTheLinesOutOfService) {
    WaitForLinesInService(1);
    const std::size_t entriesBefore = machine_.EventLogTexts().size() + 1;  // the api error's
    ASSERT_TRUE(machine_.Sessions().Send(ApiError(0, 0)));
    ASSERT_TRUE(Device().Timer().WaitForPending(kWatchdog));
    ASSERT_TRUE(WaitForEntries(entriesBefore));
    EXPECT_EQ(korvex::ReadApiToken(), "");
    ASSERT_TRUE(Device().Timer().Fire());

    EXPECT_FALSE(Device().Timer().Pending());
    EXPECT_FALSE(Device().IsInSession());
    EXPECT_EQ(provider_->Line(0)->GetDevStatusFlags() & kInService, 0u);
    const std::vector<std::u16string> texts = machine_.EventLogTexts();
    ASSERT_EQ(texts.size(), entriesBefore + 1);
    EXPECT_EQ(texts.back(),
              u"Not connecting: no api token is stored. Configure the provider again.");
}

TEST_F(DeviceApiErrorTest, ATokenRefreshIsStoredAndCarriedByTheNextUpgrade) {
    WaitForLinesInService(1);
    const std::string refreshed = machine_.LoginToken(R"({"renewal":1})");
    ASSERT_NE(refreshed, token_);
    ServerMessage envelope;
    envelope.mutable_apitokenrefreshevent()->set_api_token(refreshed);
    SendAndSettle(envelope);

    // The connection is not touched; the new token is stored and logged.
    EXPECT_TRUE(Device().IsInSession());
    EXPECT_FALSE(Device().Timer().Pending());
    EXPECT_EQ(korvex::ReadApiToken(), refreshed);
    EXPECT_EQ(machine_.EventLogTexts().back(),
              u"Received ApiTokenRefreshEvent, updated AuthToken.");

    ASSERT_TRUE(machine_.Sessions().Disconnect());
    ASSERT_TRUE(Device().Timer().WaitForPending(kWatchdog));
    ASSERT_TRUE(Device().Timer().Fire());
    ASSERT_TRUE(machine_.Sessions().WaitForSessions(2, kWatchdog));
    EXPECT_EQ(machine_.Sessions().Upgrades().back().subprotocol,
              "x-ws-authorization, " + refreshed);
}

}  // namespace
}  // namespace vxtsptest
