// The configuration's login against the telephone-server simulator: the session it runs, what
// it stores and logs, its failures, and that its answer is final once it has returned.
#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "client/ApiToken.h"
#include "client/ApiTokenStore.h"
#include "client/RegistryPaths.h"
#include "platform/Event.h"
#include "platform/Registry.h"
#include "platform/WideText.h"
#include "tests/ui/RegistryProbe.h"
#include "tests/vxtsp/SessionMachine.h"
#include "vxtsp/UI/ConfigLogin.h"

namespace {

using korvex::UserEntry;
using kx::proto::auth::AuthResponseV3;
using kx::proto::message::ClientMessage;
using vxtsptest::kWatchdog;

// The order is not alphabetical on purpose. The first test compares the returned users with this
// vector index by index, so Login must hand them over in the server's order without sorting. Each
// entry is user name, display name and extension, as the comparisons read them.
const std::vector<vxsim::DirectoryUser> kFiveUsers = {{"carol", "Carol", "102"},
                                                      {"alice", "Alice", "100"},
                                                      {"erin", "Erin", "104"},
                                                      {"bob", "Bob", "101"},
                                                      {"dave", "Dave", "103"}};

// The password is a distinctive string, so the tests can search event-log texts and failure texts
// for it and prove it never shows up there.
ConfigSettings Credentials(const char16_t* password = u"pa55-word") {
    ConfigSettings settings;
    settings.userName = u"agent@acme";
    settings.password = password;
    settings.server = u"pbx.korvex.test";
    return settings;
}

// Builds user info with extension "100" and one role named "xmpp.supervisor". With this set, a
// successful login reports isSupervisor true. The time-out test sets it as well and expects false,
// because nothing is handed over.
kx::proto::legacy::UserInfo Supervisor() {
    kx::proto::legacy::UserInfo info;
    info.mutable_identity()->set_extension("100");
    info.mutable_rolelist()->add_roles()->mutable_roletypelist()->add_roletypes()->set_name(
        "xmpp.supervisor");
    return info;
}

TEST(ConfigLoginTest, LoginRunsTheSessionAndHandsBackTheServersUsers) {
    vxtsptest::SessionMachine machine;
    machine.Sessions().SetUsers(kFiveUsers);
    machine.Sessions().SetUserInfo(Supervisor());
    platform::RegistryKey settings;
    // An older "AuthToken" value is planted under the settings key. This shows that Login leaves
    // it in place and that only StoreToken removes it.
    ASSERT_EQ(platform::RegistryKey::Create(uitest::kSettingsKey, settings), ERROR_SUCCESS);
    const BYTE old[] = {'o', 'l', 'd'};
    ASSERT_EQ(settings.SetBinary(u"AuthToken", old), ERROR_SUCCESS);

    ConfigLogin login;
    std::chrono::milliseconds limit{0};
    // The replacement wait records the limit Login asks for. It then blocks on the answered event
    // for kWatchdog's count times 1000 milliseconds, and reports success only on WAIT_OBJECT_0.
    login.SetAnswerWait([&](platform::Event& answered, std::chrono::milliseconds asked) {
        limit = asked;
        return answered.Wait(static_cast<DWORD>(kWatchdog.count() * 1000)) == WAIT_OBJECT_0;
    });
    std::vector<UserEntry> users;
    bool isSupervisor = false;
    ASSERT_TRUE(login.Login(Credentials(), u"INSTALL42", users, isSupervisor));

    // Login asks for a 10-second wait, the same figure the time-out failure text gives ("within 10
    // seconds").
    EXPECT_EQ(limit, std::chrono::milliseconds(10000));
    ASSERT_EQ(users.size(), 5u);
    for (std::size_t i = 0; i < users.size(); ++i) {
        EXPECT_EQ(users[i].userName, platform::Utf8ToUtf16(kFiveUsers[i].userName));
        EXPECT_EQ(users[i].displayName, platform::Utf8ToUtf16(kFiveUsers[i].displayName));
        EXPECT_EQ(users[i].extension, platform::Utf8ToUtf16(kFiveUsers[i].extension));
    }
    EXPECT_TRUE(isSupervisor);
    EXPECT_EQ(login.RetryAfterSeconds(), 0);
    EXPECT_EQ(login.FailureText(), "");
    // Basic credentials; the new token is stored only when the flow stores it with the
    // settings, and then the older one goes.
    const std::vector<std::string> authorizations = machine.AuthAuthorizations();
    // Exactly one authentication request is sent, and it uses the Basic scheme.
    ASSERT_EQ(authorizations.size(), 1u);
    EXPECT_EQ(authorizations[0].rfind("Basic ", 0), 0u);
    // Login itself stores nothing, so the telephony token path is still empty and the old settings
    // value still exists.
    EXPECT_EQ(korvex::ReadApiToken(korvex::kTelephonyTokenKeyPath), "");
    EXPECT_TRUE(uitest::ValueExists(uitest::kSettingsKey, u"AuthToken"));
    // The first StoreToken writes a decodable token and deletes the old "AuthToken" value. A
    // second call returns false because the token has already been stored.
    ASSERT_TRUE(login.StoreToken());
    const std::string token = korvex::ReadApiToken(korvex::kTelephonyTokenKeyPath);
    EXPECT_TRUE(korvex::DecodeApiToken(token).valid);
    EXPECT_FALSE(uitest::ValueExists(uitest::kSettingsKey, u"AuthToken"));
    EXPECT_FALSE(login.StoreToken()) << "stored once";
    // The session: createSessionRequest, then findUsers.
    std::vector<ClientMessage::MsgCase> members;
    // Only the message cases are compared: a session request first, then the user search, with
    // nothing else in between.
    for (const auto& received : machine.Sessions().Received()) members.push_back(received.member);
    EXPECT_EQ(members, (std::vector<ClientMessage::MsgCase>{ClientMessage::kCreateSessionRequest,
                                                            ClientMessage::kFindUsers}));
    // The last log entry counts the five users. No log entry may contain the password or the
    // stored token.
    const std::vector<std::u16string> log = machine.EventLogTexts();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), u"Configuration Dialog completed successfully. usercnt=5");
    for (const std::u16string& text : log) {
        EXPECT_EQ(text.find(u"pa55-word"), std::u16string::npos);
        EXPECT_EQ(text.find(platform::Utf8ToUtf16(token)), std::u16string::npos);
    }
}

// A failed login, whatever the cause (a mistyped password, a short outage), leaves the stored
// token as it was: it belongs to the stored settings, which stay too.
TEST(ConfigLoginTest, FailuresAreFalseWithTheirReasonAndLeaveTheStoredToken) {
    // A null answer leaves the simulator's authentication unscripted. claimsPatch is JSON applied
    // to the token's claims. reason is the text the event log names. failureText holds only the
    // prefix the failure text must start with. sessionOpened says whether a session upgrade
    // reached the server.
    struct Row {
        const char* name;
        std::optional<vxsim::AuthAnswer> answer;
        std::vector<vxsim::DirectoryUser> users;
        const char* claimsPatch;
        const char16_t* reason;
        std::int32_t retryAfter;
        std::string failureText;  // its start
        bool sessionOpened;
    };
    // Rate limiting arrives either as status 429 with "30" or as a retry-later outcome carrying
    // 30, and both give RetryAfterSeconds 30. An empty user list fails with reason "unknown" even
    // though a session was opened. A token whose ws_url is empty fails as a time-out with no
    // session opened.
    const std::vector<Row> rows = {
        {"refused", vxsim::AuthAnswer::Outcome(200, AuthResponseV3::OUTCOME_NOT_AUTHENTICATED),
         kFiveUsers, "{}", u"Authentication failed", 0,
         "the server refused the user name or password (status 200)", false},
        {"rate limited", vxsim::AuthAnswer::Status(429, "30"), kFiveUsers, "{}",
         u"Authentication failed", 30, "the server asks to try again in 30 seconds", false},
        {"retry later", vxsim::AuthAnswer::Outcome(200, AuthResponseV3::OUTCOME_RETRY_LATER, 30),
         kFiveUsers, "{}", u"Authentication failed", 30,
         "the server asks to try again in 30 seconds", false},
        {"server unreachable", vxsim::AuthAnswer::Drop(), kFiveUsers, "{}",
         u"Authentication failed", 0, "the server pbx.korvex.test could not be reached (receive: ",
         false},
        {"empty user list", std::nullopt, {}, "{}", u"unknown", 0,
         "the server listed no user for this login", true},
        {"no answer in time", std::nullopt, kFiveUsers, "{}",
         u"Connection timeout during authentication", 0,
         "the server did not complete the session within 10 seconds", true},
        {"token without a WebSocket URL", std::nullopt, kFiveUsers, R"({"ws_url": ""})",
         u"Connection timeout during authentication", 0,
         "the server did not complete the session within 10 seconds", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        vxtsptest::SessionMachine machine;
        // A working token is stored before each row, so the check after Login shows that a failure
        // leaves it untouched.
        ASSERT_TRUE(korvex::WriteApiToken("working"));
        machine.Sessions().SetUsers(row.users);
        if (row.answer) machine.Simulator().Auth().Script(*row.answer);
        machine.Simulator().Auth().PatchClaims(nlohmann::json::parse(row.claimsPatch));
        // The two rows whose reason starts with "Connection" make the wait report a time-out at
        // once.
        const bool timesOut = std::u16string_view(row.reason).starts_with(u"Connection");
        ConfigLogin login;
        // A time-out is the wait's answer that the time ran out, whatever has come meanwhile.
        login.SetAnswerWait([&](platform::Event& answered, std::chrono::milliseconds) {
            if (timesOut) return false;
            return answered.Wait(static_cast<DWORD>(kWatchdog.count() * 1000)) == WAIT_OBJECT_0;
        });
        // The list is prefilled with a marker entry, so the later check proves a failed Login
        // leaves the caller's list exactly as it was.
        std::vector<UserEntry> users = {{u"kept", u"Kept", u"1"}};
        bool isSupervisor = false;
        EXPECT_FALSE(login.Login(Credentials(), u"INSTALL42", users, isSupervisor));
        EXPECT_EQ(users, (std::vector<UserEntry>{{u"kept", u"Kept", u"1"}}));
        EXPECT_EQ(login.RetryAfterSeconds(), row.retryAfter);
        // The rfind at position 0 tests for a prefix. The full text is streamed out when the check
        // fails.
        EXPECT_EQ(login.FailureText().rfind(row.failureText, 0), 0u) << login.FailureText();
        EXPECT_EQ(login.FailureText().find("pa55-word"), std::string::npos);
        EXPECT_FALSE(login.StoreToken()) << "nothing to store after a failure";
        EXPECT_EQ(korvex::ReadApiToken(korvex::kTelephonyTokenKeyPath), "working");
        // A non-empty upgrade list means a WebSocket session was opened.
        EXPECT_EQ(!machine.Sessions().Upgrades().empty(), row.sessionOpened);
        const std::vector<std::u16string> log = machine.EventLogTexts();
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.back(),
                  u"Configuration Dialog failed. Reason: " + std::u16string(row.reason) + u".");
    }
}

// The event does fire here, so the user list has arrived. The wait still returns false, and Login
// must then hand back neither the users nor the supervisor flag, and log a time-out.
TEST(ConfigLoginTest, AUserListArrivingAfterTheTimeOutIsNotHandedOver) {
    vxtsptest::SessionMachine machine;
    machine.Sessions().SetUsers(kFiveUsers);
    machine.Sessions().SetUserInfo(Supervisor());
    ConfigLogin login;
    // The list arrives, but only once the wait has run out.
    login.SetAnswerWait([](platform::Event& answered, std::chrono::milliseconds) {
        EXPECT_EQ(answered.Wait(static_cast<DWORD>(kWatchdog.count() * 1000)), WAIT_OBJECT_0);
        return false;
    });
    std::vector<UserEntry> users;
    bool isSupervisor = false;
    EXPECT_FALSE(login.Login(Credentials(), u"INSTALL42", users, isSupervisor));
    EXPECT_TRUE(users.empty());
    EXPECT_FALSE(isSupervisor);
    EXPECT_EQ(machine.EventLogTexts().back(),
              u"Configuration Dialog failed. Reason: Connection timeout during authentication.");
}

// The wait runs inside the first Login and calls Login again on the same object. That second call
// must return false at once, without a second authentication request, which is why the count stays
// at 1.
TEST(ConfigLoginTest, ALoginAlreadyRunningRefusesASecondOneAtOnce) {
    vxtsptest::SessionMachine machine;
    machine.Sessions().SetUsers(kFiveUsers);
    ConfigLogin login;
    bool second = true;
    login.SetAnswerWait([&](platform::Event& answered, std::chrono::milliseconds) {
        std::vector<UserEntry> users;
        bool isSupervisor = false;
        second = login.Login(Credentials(), u"INSTALL42", users, isSupervisor);
        return answered.Wait(static_cast<DWORD>(kWatchdog.count() * 1000)) == WAIT_OBJECT_0;
    });
    std::vector<UserEntry> users;
    bool isSupervisor = false;
    EXPECT_TRUE(login.Login(Credentials(), u"INSTALL42", users, isSupervisor));
    EXPECT_FALSE(second);
    EXPECT_EQ(machine.AuthAuthorizations().size(), 1u);
    // The login can run again once it has returned.
    EXPECT_TRUE(login.Login(Credentials(), u"INSTALL42", users, isSupervisor));
}

}  // namespace
