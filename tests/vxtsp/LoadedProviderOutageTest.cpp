// The built provider library in the TAPI host when the server cannot be reached or used: what the
// lines show TAPI, what the event log says and how often, what an oversized api error costs, and a
// shut-down that does not wait for a token renewal the server never answers.
#include <fcntl.h>
#include <google/protobuf/unknown_field_set.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/ApiTokenStore.h"
#include "platform/net/ConnectionMap.h"
#include "tapi/TapiLineConstants.h"
#include "tapi/TapiStructs.h"
#include "tapi/TapiVersions.h"
#include "tapi/host/TapiHost.h"
#include "tapi/host/TapiHostAddress.h"
#include "tapi/host/TapiNames.h"
#include "tests/support/WaitUntil.h"
#include "tests/vxtsp/ProviderUnderTest.h"
#include "tests/vxtsp/SessionMachine.h"

extern char** environ;

namespace vxtsptest {
namespace {

using kx::proto::message::ServerMessage;
using Member = kx::proto::message::ClientMessage::MsgCase;

const HTAPILINE kLine = reinterpret_cast<HTAPILINE>(std::uintptr_t{0x1000});

class LoadedProviderOutageTest : public ::testing::Test {
protected:
    LoadedProviderOutageTest() {
        machine_.InstallProvider(kProviderFile, VXTAPI_LIBRARY_PATH);
        machine_.WriteSettings(kInstallationId, 1);
    }
    ~LoadedProviderOutageTest() override { Stop(); }

    // Loads and starts the provider and opens its line.
    void Start() {
        std::string error;
        host_ = tapi::TapiHost::Load(kProviderFile, &error);
        ASSERT_NE(host_, nullptr) << error;
        const tapi::Enumeration enumeration = host_->EnumDevices(kProviderId);
        ASSERT_EQ(enumeration.lines, 1u);
        const tapi::InitOutcome init =
            host_->Init({.provider_id = kProviderId, .lines = enumeration.lines});
        ASSERT_EQ(init.result, 0) << tapi::ResultName(init.result);
        started_ = true;
        const tapi::LineOpened opened = tapi::OpenLine(*host_, 0, kLine, TAPI_CURRENT_VERSION);
        ASSERT_EQ(opened.result, 0);
        line_ = opened.handle;
    }
    void Stop() {
        if (host_ && started_) {
            EXPECT_EQ(host_->Shutdown(TAPI_CURRENT_VERSION, kProviderId), 0);
        }
        started_ = false;
        host_.reset();
    }
    // Waits until the `session`-th session (from 1) asked for its channel list.
    void WaitForSession(std::size_t session) {
        ASSERT_TRUE(
            machine_.Sessions().WaitFor(Member::kGetChannelListEventsRequest, kWatchdog, session));
    }
    bool InService() {
        const DWORD flags =
            tapi::GetLineDevStatus(*host_, line_).Fixed<LINEDEVSTATUS>().dwDevStatusFlags;
        return (flags & LINEDEVSTATUSFLAGS_INSERVICE) != 0;
    }
    std::size_t Entries(std::u16string_view text) {
        const std::vector<std::u16string> texts = machine_.EventLogTexts();
        return static_cast<std::size_t>(std::count(texts.begin(), texts.end(), text));
    }
    bool WaitForEntries(std::u16string_view text, std::size_t count = 1) {
        return vxtest::WaitUntil([&] { return Entries(text) >= count; }, kWatchdog);
    }
    // The event log, one entry a line, for a failure's message.
    std::string EventLog() const {
        std::string text;
        for (const std::u16string& entry : machine_.EventLogTexts()) {
            text.append(entry.begin(), entry.end());
            text += '\n';
        }
        return text;
    }

    SessionMachine machine_;
    std::unique_ptr<tapi::TapiHost> host_;
    bool started_ = false;
    HDRVLINE line_ = nullptr;
};

// Whenever the provider stops trying to connect, or will not try for an hour or more, its line
// goes out of service and the event log says why, once.
TEST_F(LoadedProviderOutageTest, AStoppedConnectionTakesTheLineOutOfServiceAndSaysWhyOnce) {
    struct Case {
        const char* name;
        std::function<void(SessionMachine&, const std::string& token)> fault;
        std::u16string entry;
    };
    const Case cases[] = {
        {"no stored token",
         [](SessionMachine& machine, const std::string&) {
             ASSERT_TRUE(korvex::WriteApiToken({}));
             ASSERT_TRUE(machine.Sessions().Disconnect());
         },
         u"Not connecting: no api token is stored. Configure the provider again."},
        {"a refreshed token with a line break",
         [](SessionMachine& machine, const std::string& token) {
             ServerMessage refresh;
             refresh.mutable_apitokenrefreshevent()->set_api_token(token + "\r\n");
             ASSERT_TRUE(machine.Sessions().Send(refresh));
             ASSERT_TRUE(machine.Sessions().Disconnect());
         },
         u"Not connecting: the api token holds characters a header cannot carry."},
        {"a wait of 2,147,483,647 s",
         [](SessionMachine& machine, const std::string&) {
             ASSERT_TRUE(machine.Sessions().Send(ApiError(1, INT32_MAX)));
         },
         u"Not connecting for now: the server asked to wait 2147483647 s; the next attempt is in "
         u"3600 s."},
    };
    std::size_t sessions = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string token = machine_.LoginToken();
        ASSERT_TRUE(korvex::WriteApiToken(token));
        Start();
        WaitForSession(++sessions);
        ASSERT_TRUE(vxtest::WaitUntil([&] { return InService(); }, kWatchdog));

        c.fault(machine_, token);
        ASSERT_TRUE(WaitForEntries(c.entry)) << EventLog();
        // TAPI reads it in the line's status (the line's capabilities name no line states, so no
        // LINE_LINEDEVSTATE reaches it).
        EXPECT_TRUE(vxtest::WaitUntil([&] { return !InService(); }, kWatchdog));
        EXPECT_EQ(Entries(c.entry), 1u);
        EXPECT_EQ(machine_.Sessions().Upgrades().size(), sessions) << "no attempt follows";
        Stop();
    }
}

// While the server cannot be reached the event log says so once per outage, with the stage and
// the reason, however often the provider tries; once more when the session is back.
TEST_F(LoadedProviderOutageTest, AnUnreachableServerIsExplainedOncePerOutageAndItsReturnOnce) {
    ASSERT_TRUE(korvex::WriteApiToken(machine_.LoginToken()));
    Start();
    WaitForSession(1);
    const std::u16string refused =
        u"Cannot reach the server (upgrade: the server answered HTTP status 503); trying again.";
    const std::u16string back = u"Connected to the server again.";

    machine_.Sessions().RefuseUpgrades(503);
    ASSERT_TRUE(machine_.Sessions().Disconnect());
    // The first attempt and two paced ones, all refused.
    ASSERT_TRUE(
        vxtest::WaitUntil([&] { return machine_.Sessions().Upgrades().size() >= 4; }, kWatchdog));
    ASSERT_TRUE(WaitForEntries(refused)) << EventLog();
    machine_.Sessions().RefuseUpgrades(0);
    WaitForSession(2);
    ASSERT_TRUE(WaitForEntries(back));
    EXPECT_EQ(Entries(refused), 1u);
    ASSERT_TRUE(vxtest::WaitUntil([&] { return InService(); }, kWatchdog));

    // A second outage: nothing listens where the server's name leads.
    auto& map = platform::net::ConnectionMap::Instance();
    map.Set(kServerHost, 443, {"127.0.0.1", 1});
    ASSERT_TRUE(machine_.Sessions().Disconnect());
    const std::u16string unreachable =
        u"Cannot reach the server (connection: Connection refused); trying again.";
    ASSERT_TRUE(WaitForEntries(unreachable)) << EventLog();
    map.Set(kServerHost, 443, machine_.Simulator().LocalEndpoint());
    WaitForSession(3);
    ASSERT_TRUE(WaitForEntries(back, 2));
    EXPECT_EQ(Entries(unreachable), 1u);
    EXPECT_EQ(Entries(refused), 1u);
}

// A stored token due for renewal and a server that takes the renewal and never answers: the
// shut-down cancels the renewal instead of waiting for its 30 s time-out.
TEST_F(LoadedProviderOutageTest, ShutdownCancelsARenewalTheServerDoesNotAnswer) {
    ASSERT_TRUE(korvex::WriteApiToken(machine_.LoginToken(R"({"workstation":"ELSEWHERE"})")));
    // The start's renewal is asked to come back in a second; the next one hangs.
    machine_.Simulator().Auth().Script(vxsim::AuthAnswer::Status(503, "1"));
    machine_.Simulator().Auth().Script(vxsim::AuthAnswer::Stall());
    Start();
    ASSERT_TRUE(vxtest::WaitUntil([&] { return machine_.AuthAuthorizations().size() >= 3; },
                                  kWatchdog));  // the login, the start's renewal, the hanging one

    const auto began = std::chrono::steady_clock::now();
    Stop();
    const auto took = std::chrono::steady_clock::now() - began;
    // Far below the renewal's receive time-out (30 s), far above any honest shut-down.
    EXPECT_LT(took, std::chrono::seconds(10));
}

// The tapi-host program with the provider, the server's name sent to the simulator's `port`, its
// standard input a pipe held open until `done` has returned; the program's peak resident memory
// in KiB (0 when it could not be run).
long PeakMemoryOfHostUntil(std::uint16_t port, const std::function<bool()>& done) {
    int input[2];
    if (::pipe(input) != 0) return 0;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    posix_spawn_file_actions_addclose(&actions, input[1]);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    const std::string program = VX_TAPI_HOST_TOOL;
    const std::string connect = std::string(kServerHost) + ":443=127.0.0.1:" + std::to_string(port);
    std::vector<char*> argv = {const_cast<char*>(program.c_str()), const_cast<char*>("--connect"),
                               const_cast<char*>(connect.c_str()), nullptr};
    pid_t child = 0;
    const int spawned =
        posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(input[0]);
    const std::string commands = "open 0\n";
    const bool ready = spawned == 0 && ::write(input[1], commands.data(), commands.size()) ==
                                           static_cast<ssize_t>(commands.size());
    if (ready) (void)done();
    ::close(input[1]);  // the end of the commands: the host shuts the provider down
    if (spawned != 0) return 0;
    int status = 0;
    rusage usage{};
    if (::wait4(child, &status, 0, &usage) != child) return 0;
    return usage.ru_maxrss;
}

// An unknown api error of megabytes is logged cut to what the entry shows without its whole text
// form ever being made: the host needs little more memory for it than for a known error of the
// same size, which logs a fixed text. Its whole text form would cost some five times the message
// (the escaped text, then twice that widened): 300 MiB more under AddressSanitizer.
TEST_F(LoadedProviderOutageTest, AnUnknownApiErrorOfMegabytesCostsLittleMoreMemoryThanAKnownOne) {
    ASSERT_TRUE(korvex::WriteApiToken(machine_.LoginToken()));
    // Bytes that do not read as fields and print four characters each ("\001").
    const std::string filler(12 * 1024 * 1024, '\x01');
    const auto peakFor = [&](int outcome, std::u16string_view entryStart, std::size_t session) {
        return PeakMemoryOfHostUntil(machine_.Simulator().Port(), [&] {
            if (!machine_.Sessions().WaitFor(Member::kGetChannelListEventsRequest, kWatchdog,
                                             session)) {
                return false;
            }
            ServerMessage envelope = ApiError(outcome, 0);
            envelope.mutable_apierror()
                ->GetReflection()
                ->MutableUnknownFields(envelope.mutable_apierror())
                ->AddLengthDelimited(99, filler);
            if (!machine_.Sessions().Send(envelope)) return false;
            return vxtest::WaitUntil(
                [&] {
                    const std::vector<std::u16string> texts = machine_.EventLogTexts();
                    return std::any_of(texts.begin(), texts.end(), [&](const std::u16string& t) {
                        return t.starts_with(entryStart);
                    });
                },
                kWatchdog);
        });
    };
    // Reauthentication empties the stored token: the next run gets it again.
    const long known = peakFor(2, u"Authentication failed. Reauthentication required.", 1);
    ASSERT_TRUE(korvex::WriteApiToken(machine_.LoginToken()));
    const long unknown = peakFor(7, u"Received unknown api error: apiError {", 2);
    ASSERT_GT(known, 0);
    ASSERT_GT(unknown, 0);
    EXPECT_LT(unknown, known + 160 * 1024)
        << "peak KiB: known " << known << ", unknown " << unknown;
}

}  // namespace
}  // namespace vxtsptest
