// The api token at the device's start: used as stored, renewed for another workstation, or
// refused; and the renewals that fail on the way, which keep the stored token.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>

#include "auth.pb.h"
#include "client/ApiTokenStore.h"
#include "client/RegistryPaths.h"
#include "tapi/TapiResults.h"
#include "tests/vxtsp/SessionFixture.h"

namespace vxtsptest {
namespace {

using Member = kx::proto::message::ClientMessage::MsgCase;
using Outcome = kx::proto::auth::AuthResponseV3;

using DeviceTokenTest = SessionTest;

// Only a whole entry matches, not a part of one, so an event-log text must be given in full; an
// empty list gives false.
bool Contains(const std::vector<std::u16string>& texts, std::u16string_view text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// Only headers that begin with "Bearer " (blank included) are counted. The renewal test shows the
// renewal sending the stored token this way, so here 0 means no renewal was tried.
std::size_t BearerCount(const std::vector<std::string>& authorizations) {
    return static_cast<std::size_t>(
        std::count_if(authorizations.begin(), authorizations.end(),
                      [](const std::string& header) { return header.starts_with("Bearer "); }));
}

TEST_F(DeviceTokenTest, AMatchingStoredTokenIsUsedAsItStands) {
    StartWithUsers(1, "CvxtspDevice");
    ASSERT_TRUE(machine_.Sessions().WaitFor(Member::kCreateSessionRequest, kWatchdog));
    // The stored token reaches the server only inside the upgrade's subprotocol list, after
    // "x-ws-authorization, ".
    EXPECT_EQ(machine_.Sessions().Upgrades().at(0).subprotocol, "x-ws-authorization, " + token_);
    EXPECT_EQ(BearerCount(machine_.AuthAuthorizations()), 0u);
    EXPECT_EQ(korvex::ReadApiToken(), token_);
}

// The installation id is compared with the token's claim in UTF-8, as the login sent it: a
// token issued for a non-ASCII id is used without renewal.
TEST_F(DeviceTokenTest, ATokenIsComparedWithTheInstallationIdInUtf8) {
    // Each case writes its own settings and token, so the loop runs three starts on one machine.
    struct Case {
        const char* name;
        std::u16string installationId;
        std::string claim;  // the id as the token carries it
    };
    // Each claim holds the same text as its installationId, as UTF-8 bytes, so a match is expected
    // in every case.
    const Case cases[] = {
        {"ASCII", u"inst-42", "inst-42"},
        {"Latin-1 letter", u"Instanz-\u00E4", "Instanz-\xC3\xA4"},
        {"Cyrillic", u"\u0423\u0441\u0442-1", "\xD0\xA3\xD1\x81\xD1\x82-1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        machine_.WriteSettings(c.installationId, 1);
        const nlohmann::json patch = {{"client_identifier", c.claim}};
        // The patch replaces the login token's client_identifier claim with the case's UTF-8
        // bytes.
        token_ = machine_.LoginToken(patch.dump());
        ASSERT_TRUE(korvex::WriteApiToken(token_));
        // The machine keeps recording across iterations, so the test compares the count before and
        // after this start, not the count against zero.
        const std::size_t bearersBefore = BearerCount(machine_.AuthAuthorizations());
        // emplace destroys the previous iteration's provider before building a new one for the
        // same device.
        provider_.emplace("CvxtspDevice");
        ASSERT_EQ(provider_->Start(), 0);
        // Passing the number of upgrades recorded so far stops a create-session request from an
        // earlier iteration's session from satisfying the wait.
        ASSERT_TRUE(machine_.Sessions().WaitFor(Member::kCreateSessionRequest, kWatchdog,
                                                machine_.Sessions().Upgrades().size()));
        EXPECT_EQ(BearerCount(machine_.AuthAuthorizations()), bearersBefore);
        EXPECT_EQ(korvex::ReadApiToken(), token_);
        EXPECT_EQ(provider_->Stop(), 0);
    }
}

// A stored token that would break the upgrade's header (CR, LF, a blank, a control character)
// is never sent: no upgrade is asked for, and the event log says why.
TEST_F(DeviceTokenTest, ATokenThatCannotGoIntoAHeaderIsNotSent) {
    Prepare(1, "CvxtspDevice");
    // The tails are a CR LF followed by an extra header, a lone LF, a blank and a control
    // character.
    for (const std::string& tail :
         {std::string("\r\nX-Injected: 1"), std::string("\n"), std::string(" x"),
          std::string("\x01")}) {
        SCOPED_TRACE(testing::PrintToString(tail));
        ASSERT_TRUE(korvex::WriteApiToken(token_ + tail));
        // The start still reports success; the refusal shows only as the missing upgrade and the
        // log entry.
        ASSERT_EQ(provider_->Start(), 0);
        // Upgrades accumulate, so an empty list here also proves that no earlier tail was sent.
        EXPECT_TRUE(machine_.Sessions().Upgrades().empty());
        EXPECT_EQ(provider_->Stop(), 0);
    }
    EXPECT_TRUE(Contains(machine_.EventLogTexts(),
                         u"Not connecting: the api token holds characters a header cannot carry."));
}

TEST_F(DeviceTokenTest, ATokenOfAnotherWorkstationIsRenewedWithBearerAndStoredBeforeUse) {
    // The token's workstation claim names another workstation, which forces a renewal before the
    // session.
    Prepare(1, "CvxtspDevice", R"({"workstation":"ELSEWHERE"})");
    ASSERT_EQ(provider_->Start(), 0);
    ASSERT_TRUE(machine_.Sessions().WaitFor(Member::kCreateSessionRequest, kWatchdog));

    const std::vector<std::string> authorizations = machine_.AuthAuthorizations();
    // Any second renewal or a missing one changes the size, so exactly two calls are expected.
    ASSERT_EQ(authorizations.size(), 2u);  // the login, then the renewal
    EXPECT_EQ(authorizations[1], "Bearer " + token_);
    const std::string renewed = korvex::ReadApiToken();
    EXPECT_NE(renewed, token_);
    EXPECT_FALSE(renewed.empty());
    EXPECT_EQ(machine_.Sessions().Upgrades().at(0).subprotocol, "x-ws-authorization, " + renewed);
    EXPECT_TRUE(
        Contains(machine_.EventLogTexts(), u"Refreshed AuthToken after environment change."));
}

TEST_F(DeviceTokenTest, AnExpiredTokenIsEmptiedAndTheStartFails) {
    Prepare(1, "CvxtspDevice");
    // The current Unix time in seconds minus 60, so the token expired one minute before the start.
    const auto past = std::chrono::duration_cast<std::chrono::seconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count() -
                      60;
    // The simulator issues this token directly, with only the ws_url and exp claims, not through
    // the login.
    ASSERT_TRUE(korvex::WriteApiToken(machine_.Simulator().Auth().IssueToken(
        {{"ws_url", std::string("wss://") + kServerHost + "/ws/v1"}, {"exp", past}})));
    EXPECT_EQ(provider_->Start(), LINEERR_NODEVICE);
    // Read at the telephony key path: the token is emptied to "", not left as it was.
    EXPECT_EQ(korvex::ReadApiToken(korvex::kTelephonyTokenKeyPath), "");
    EXPECT_TRUE(machine_.Sessions().Upgrades().empty());
}

// Each case in a process (and machine root) of its own.
struct MissingCredentials {
    const char* name;
    std::u16string installationId;
    DWORD userCount;
    std::u16string entry;
};

// gtest prints a parameter through this, so a failure names the case rather than dumping its
// bytes.
void PrintTo(const MissingCredentials& credentials, std::ostream* out) { *out << credentials.name; }

class DeviceCredentialsTest : public SessionTest,
                              public ::testing::WithParamInterface<MissingCredentials> {};

TEST_P(DeviceCredentialsTest, MissingCredentialsRefuseTheStartWithTheirEventLogEntry) {
    machine_.WriteSettings(GetParam().installationId, GetParam().userCount);
    provider_.emplace("CvxtspDevice");
    EXPECT_EQ(provider_->Start(), LINEERR_NODEVICE);
    const std::vector<std::u16string> texts = machine_.EventLogTexts();
    EXPECT_TRUE(Contains(texts, GetParam().entry));
    EXPECT_TRUE(Contains(texts, u"Shutting down device."));
    EXPECT_TRUE(machine_.Sessions().Upgrades().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Settings, DeviceCredentialsTest,
    ::testing::Values(
        MissingCredentials{"NoUsers", kInstallationId, 0,
                           u"Can't connect. Invalid credentials. installationid=inst-42 usercnt=0"},
        MissingCredentials{"NoInstallationId", u"", 2,
                           u"Can't connect. Invalid credentials. installationid= usercnt=2"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DeviceTokenTest, ARenewalThatFailsOnTheWayKeepsTheTokenAndIsRetriedLater) {
    struct Case {
        const char* name;
        vxsim::AuthAnswer answer;
        // The bounds of the pending timer delay, in milliseconds.
        std::int64_t minDelayMs;
        std::int64_t maxDelayMs;
    };
    const Case cases[] = {
        {"retry later 30 s", vxsim::AuthAnswer::Outcome(200, Outcome::OUTCOME_RETRY_LATER, 30),
         30000, 30000},
        {"503 without Retry-After", vxsim::AuthAnswer::Status(503), 20000, 50000},
        {"500", vxsim::AuthAnswer::Status(500), 20000, 50000},
        {"connection dropped", vxsim::AuthAnswer::Drop(), 20000, 50000},
    };
    // This device's timer is not fired by the test, so the delay can be read while it is still
    // pending.
    Prepare(1, "ManualTimerDevice", R"({"workstation":"ELSEWHERE"})");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        machine_.Simulator().Auth().Script(c.answer);
        // The failed renewal does not fail the start; the device waits on its timer instead.
        ASSERT_EQ(provider_->Start(), 0);  // started, waiting for the next attempt
        const auto delay = Device().Timer().Pending();
        ASSERT_TRUE(delay);
        EXPECT_GE(delay->count(), c.minDelayMs);
        EXPECT_LE(delay->count(), c.maxDelayMs);
        EXPECT_EQ(korvex::ReadApiToken(), token_);
        EXPECT_EQ(provider_->Stop(), 0);
    }
    // No case reached a session, since the renewal never succeeded.
    EXPECT_TRUE(machine_.Sessions().Upgrades().empty());
}

TEST_F(DeviceTokenTest, ARefusedRenewalEmptiesTheTokenAndTheStartFails) {
    Prepare(1, "CvxtspDevice", R"({"workstation":"ELSEWHERE"})");
    machine_.Simulator().Auth().Script(vxsim::AuthAnswer::Status(401));
    // A 401 is a refusal, not a failure on the way: the token is emptied and the start fails.
    EXPECT_EQ(provider_->Start(), LINEERR_NODEVICE);
    EXPECT_EQ(korvex::ReadApiToken(korvex::kTelephonyTokenKeyPath), "");
}

}  // namespace
}  // namespace vxtsptest
