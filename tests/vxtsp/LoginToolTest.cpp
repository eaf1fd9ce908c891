// The vxlogin program against the simulator, as a new user runs it: each way a login can fail
// is said in one line and has its exit status.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "client/ApiTokenStore.h"
#include "client/RegistryPaths.h"
#include "platform/Registry.h"
#include "platform/WideText.h"
#include "tests/support/RunProgram.h"
#include "tests/vxtsp/SessionMachine.h"

namespace vxtsptest {
namespace {

using Outcome = kx::proto::auth::AuthResponseV3;

// Runs vxlogin with `password` on its standard input and the simulator behind `--connect`.
vxtest::ProgramRun RunLogin(const std::string& password, std::uint16_t port) {
    return vxtest::RunProgram("echo '" + password + "' | " + VX_LOGIN_TOOL + " --connect " +
                              kServerHost + ":443=127.0.0.1:" + std::to_string(port) + " 2>&1");
}

TEST(LoginToolTest, EachFailureIsSaidInOneLineWithItsStatus) {
    SessionMachine machine;
    machine.WriteSettings(kInstallationId, 1);
    const std::uint16_t port = machine.Simulator().LocalEndpoint().port;
    struct Case {
        const char* name;
        std::optional<vxsim::AuthAnswer> answer;  // none: the simulator checks the password
        std::string password;
        bool reachable;
        int status;
        std::string printed;
    };
    const Case cases[] = {
        {"stored", std::nullopt, kLoginPassword, true, 0, "vxlogin: api token stored for"},
        {"wrong password", std::nullopt, "wrong", true, 2,
         "vxlogin: the server refused the user name or password (status "},
        {"retry later", vxsim::AuthAnswer::Outcome(200, Outcome::OUTCOME_RETRY_LATER, 30),
         kLoginPassword, true, 3, "vxlogin: the server asks to try again in 30 seconds"},
        {"busy server", vxsim::AuthAnswer::Status(503, "45"), kLoginPassword, true, 3,
         "vxlogin: the server asks to try again in 45 seconds"},
        {"server failure", vxsim::AuthAnswer::Status(500), kLoginPassword, true, 4,
         "vxlogin: the server failed (status 500)"},
        {"dropped answer", vxsim::AuthAnswer::Drop(), kLoginPassword, true, 5,
         "vxlogin: the server pbx.korvex.test could not be reached (receive: the connection "
         "closed before the whole answer; "},
        {"nobody listening", std::nullopt, kLoginPassword, false, 5,
         "vxlogin: the server pbx.korvex.test could not be reached (connection: nothing "
         "accepted a connection on port 443; Connection refused)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.answer) machine.Simulator().Auth().Script(*c.answer);
        // Port 1 on the loopback has nobody listening.
        const vxtest::ProgramRun ran = RunLogin(c.password, c.reachable ? port : 1);
        EXPECT_EQ(ran.status, c.status) << ran.text;
        EXPECT_EQ(ran.text.rfind(c.printed, 0), 0u) << ran.text;
        EXPECT_EQ(ran.text.find('\n'), ran.text.size() - 1) << "one line: " << ran.text;
        EXPECT_EQ(ran.text.find(kLoginPassword), std::string::npos);
    }
}

// A user whose name and password are not ASCII logs in: the credentials go as UTF-8, which is
// what the server compares.
TEST(LoginToolTest, AUserWithANonAsciiNameLogsIn) {
    SessionMachine machine;
    machine.WriteSettings(kInstallationId, 1);
    platform::RegistryKey settings;
    ASSERT_EQ(platform::RegistryKey::Create(korvex::kSettingsKeyPath, settings), ERROR_SUCCESS);
    ASSERT_EQ(settings.SetString(u"UserName", platform::Utf8ToUtf16(kNonAsciiLoginName)),
              ERROR_SUCCESS);
    settings.Close();
    const vxtest::ProgramRun ran =
        RunLogin(kNonAsciiLoginPassword, machine.Simulator().LocalEndpoint().port);
    EXPECT_EQ(ran.status, 0) << ran.text;
    EXPECT_EQ(ran.text, std::string("vxlogin: api token stored for ") + kNonAsciiLoginName + "\n");
    EXPECT_FALSE(korvex::ReadApiToken().empty());
}

}  // namespace
}  // namespace vxtsptest
