// The built installer run as a program in a fresh machine root, against TAPI's stand-in, the
// built provider and the user-interface library, with the telephone-server simulator: install
// with preset credentials, install again, uninstall, and no password left anywhere on disk.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "client/ApiTokenStore.h"
#include "client/Base64.h"
#include "client/RegistryPaths.h"
#include "client/SetupValue.h"
#include "installer/EventLogSource.h"
#include "platform/MachineRoot.h"
#include "platform/Registry.h"
#include "platform/net/ConnectionMapping.h"
#include "tapi/tapi32/ProviderList.h"
#include "tests/vxtsp/SessionMachine.h"

extern char** environ;

namespace {

struct ProgramRun {
    int exitCode = -1000;
    std::string out;
};

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

class InstallerEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::filesystem::path system = *platform::SystemDirectory();
        std::filesystem::create_symlink(VXTAPI_LIBRARY_PATH, system / "vxtapi.tsp");
        std::filesystem::create_symlink(UI_LIBRARY_PATH, system / "vxtapiui.dll");
        std::filesystem::create_symlink(TAPI32_LIBRARY_PATH, system / "TAPI32.DLL");
        // The configuration's login succeeds only when the server lists a user.
        machine_.Sessions().SetUsers({{"agent", "Agent", "100"}});
    }

    // The installer with `args`, the simulator (or `port` of the loopback) behind the connection
    // map of its environment, and `trustFile` (when given) in place of the trusted authorities.
    ProgramRun Installer(std::vector<std::string> args, std::uint16_t port = 0,
                         const std::string& trustFile = {}) {
        const std::filesystem::path outPath = *platform::MachineRoot() / "installer.out";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        args.insert(args.begin(), VX_INSTALLER_PROGRAM);
        std::vector<char*> argv;
        for (std::string& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        std::vector<std::string> variables;
        for (char** variable = environ; *variable != nullptr; ++variable) {
            if (!trustFile.empty() && std::string_view(*variable).starts_with("SSL_CERT_FILE=")) {
                continue;
            }
            variables.emplace_back(*variable);
        }
        if (!trustFile.empty()) variables.push_back("SSL_CERT_FILE=" + trustFile);
        variables.push_back(std::string(platform::net::kConnectionMapVariable) + "=" +
                            vxtsptest::kServerHost + ":443=127.0.0.1:" +
                            std::to_string(port != 0 ? port : machine_.Simulator().Port()));
        std::vector<char*> envp;
        for (std::string& variable : variables) envp.push_back(variable.data());
        envp.push_back(nullptr);
        ProgramRun run;
        pid_t pid = 0;
        const int spawned =
            posix_spawn(&pid, VX_INSTALLER_PROGRAM, &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) return run;
        int status = 0;
        if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
        run.out = ReadFile(outPath);
        return run;
    }

    std::vector<tapi32::ProviderEntry> Listed() {
        std::vector<tapi32::ProviderEntry> providers;
        EXPECT_EQ(tapi32::ReadProviders(providers), 0);
        return providers;
    }
    // The event log's entries, for a failure's message.
    std::string EventLog() const {
        std::string text = "\nevent log:";
        for (const std::u16string& entry : machine_.EventLogTexts()) {
            text += "\n  " + std::string(entry.begin(), entry.end());
        }
        return text;
    }
    static bool KeyExists(std::u16string_view path) {
        platform::RegistryKey key;
        return platform::RegistryKey::Open(path, key) == ERROR_SUCCESS;
    }
    // Whether any file of the machine root holds `secret`, in UTF-8 or UTF-16LE (the libraries
    // linked into the system directory are not the machine's files).
    static bool AnyFileHolds(const std::string& secret) {
        std::u16string wide(secret.begin(), secret.end());
        const std::string utf16(reinterpret_cast<const char*>(wide.data()), wide.size() * 2);
        for (const auto& entry :
             std::filesystem::recursive_directory_iterator(*platform::MachineRoot())) {
            if (entry.is_symlink() || !entry.is_regular_file()) continue;
            const std::string content = ReadFile(entry.path());
            if (content.find(secret) != std::string::npos ||
                content.find(utf16) != std::string::npos) {
                ADD_FAILURE() << entry.path() << " holds the password";
                return true;
            }
        }
        return false;
    }

    vxtsptest::SessionMachine machine_;
};

TEST_F(InstallerEndToEndTest, InstallLogsInSilentlyAndUninstallRemovesAllButTheToken) {
    const std::string options = std::string("/options=") + vxtsptest::kLoginName + ":" +
                                vxtsptest::kLoginPassword + ":" + vxtsptest::kServerHost;
    const ProgramRun install = Installer({"/install", options});
    EXPECT_EQ(install.exitCode, 0) << install.out << EventLog();
    EXPECT_EQ(install.out.find(vxtsptest::kLoginPassword), std::string::npos);

    // Listed with TAPI.
    const std::vector<tapi32::ProviderEntry> listed = Listed();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].fileName, u"vxtapi.tsp");
    // The event-log source with its values.
    const std::u16string source = std::u16string(vxtspinstaller::kApplicationLogKeyPath) + u"\\" +
                                  std::u16string(vxtspinstaller::kEventLogSourceName);
    platform::RegistryKey sourceKey;
    ASSERT_EQ(platform::RegistryKey::Open(source, sourceKey), ERROR_SUCCESS);
    std::u16string messageFile;
    DWORD types = 0;
    EXPECT_EQ(sourceKey.GetString(u"EventMessageFile", messageFile), ERROR_SUCCESS);
    EXPECT_TRUE(messageFile.ends_with(u"\\System32\\vxtapiui.dll"));
    EXPECT_EQ(sourceKey.GetDword(u"TypesSupported", types), ERROR_SUCCESS);
    EXPECT_EQ(types, 7u);
    sourceKey.Close();
    // `setup` consumed by the silent install, whose login reached the server.
    EXPECT_FALSE(korvex::ReadProtectedSetup());
    const std::string basic = "Basic " + korvex::EncodeBase64(std::string(vxtsptest::kLoginName) +
                                                              ":" + vxtsptest::kLoginPassword);
    const std::vector<std::string> logins = machine_.AuthAuthorizations();
    EXPECT_NE(std::find(logins.begin(), logins.end(), basic), logins.end());
    EXPECT_FALSE(korvex::ReadApiToken().empty());

    // Installing again changes nothing and stores no credentials.
    const ProgramRun again = Installer({"/install", options});
    EXPECT_EQ(again.exitCode, 0) << again.out;
    EXPECT_FALSE(korvex::ReadProtectedSetup());
    platform::RegistryKey provider;
    if (platform::RegistryKey::Open(korvex::kProviderKeyPath, provider) == ERROR_SUCCESS) {
        std::vector<BYTE> setup;
        EXPECT_EQ(provider.GetBinary(korvex::kSetupValueName, setup), ERROR_FILE_NOT_FOUND);
    }
    EXPECT_EQ(Listed().size(), 1u);
    EXPECT_EQ(machine_.AuthAuthorizations().size(), logins.size()) << "no second login";

    // Settings as the configuration leaves them, with the users below them.
    platform::RegistryKey user;
    ASSERT_EQ(platform::RegistryKey::Create(
                  std::u16string(korvex::kSettingsKeyPath) + u"\\korvexTessivarTAPI\\User0", user),
              ERROR_SUCCESS);
    ASSERT_EQ(user.SetString(u"UserName", u"agent"), ERROR_SUCCESS);
    user.Close();

    const ProgramRun uninstall = Installer({"/uninstall"});
    EXPECT_EQ(uninstall.exitCode, 0) << uninstall.out;
    EXPECT_FALSE(KeyExists(source));
    EXPECT_TRUE(Listed().empty());
    EXPECT_FALSE(KeyExists(korvex::kSettingsKeyPath));
    EXPECT_FALSE(korvex::ReadApiToken().empty()) << "the api token stays";

    // Not installed any more: /uninstall fails and says so.
    const ProgramRun nothing = Installer({"/uninstall"});
    EXPECT_EQ(nothing.exitCode, 255);
    EXPECT_NE(nothing.out.find(" [ERROR]  vxtspinstaller: vxtapi.tsp is not installed: nothing to "
                               "remove\n"),
              std::string::npos)
        << nothing.out;
    EXPECT_FALSE(AnyFileHolds(vxtsptest::kLoginPassword));
}

// A silent install that fails says why in one line (the same error entry on the console and the
// debugger stream, both captured here) and leaves nothing half-written: no provider listed, no
// credentials, no settings, the working api token untouched. The event log keeps its own text.
// An unreachable server is named with the stage, what it means and the transport's reason.
TEST_F(InstallerEndToEndTest, AFailedSilentInstallSaysWhyAndLeavesNothingBehind) {
    const std::string host = vxtsptest::kServerHost;
    struct Case {
        const char* name;
        std::string password;
        std::optional<vxsim::AuthAnswer> answer;
        bool reachable;
        std::string trustFile;  // empty: the test authority is trusted
        std::string said;
    };
    const Case cases[] = {
        {"credentials refused", "Wr0ng-pw", std::nullopt, true, "",
         "the server refused the user name or password (status 401)"},
        {"port refused", vxtsptest::kLoginPassword, std::nullopt, false, "",
         "the server " + host +
             " could not be reached (connection: nothing accepted a connection on port 443; "
             "Connection refused)"},
        {"certificate not trusted", vxtsptest::kLoginPassword, std::nullopt, true, "/dev/null",
         "the server " + host +
             " could not be reached (certificate: its certificate was not accepted; "
             "self-signed certificate in certificate chain)"},
        {"server failure", vxtsptest::kLoginPassword, vxsim::AuthAnswer::Status(500), true, "",
         "the server failed (status 500)"},
    };
    ASSERT_TRUE(korvex::WriteApiToken("working"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.answer) machine_.Simulator().Auth().Script(*c.answer);
        const ProgramRun run = Installer(
            {"/install", "/options=" + std::string(vxtsptest::kLoginName) + ":" + c.password +
                             ":" + host},
            c.reachable ? 0 : 1,  // nobody listens on the loopback's port 1
            c.trustFile);
        EXPECT_EQ(run.exitCode, 255) << run.out << EventLog();
        const std::string line = " [ERROR]  vxtspinstaller: the install failed: " + c.said + "\n";
        std::size_t lines = 0;
        for (std::size_t at = 0; (at = run.out.find('\n', at)) != std::string::npos; ++at) ++lines;
        EXPECT_EQ(lines, 2u) << run.out;
        const std::size_t first = run.out.find(line);
        ASSERT_NE(first, std::string::npos) << run.out << EventLog();
        EXPECT_NE(run.out.find(line, first + 1), std::string::npos) << run.out;
        EXPECT_EQ(run.out.find(c.password), std::string::npos);
        EXPECT_TRUE(Listed().empty());
        EXPECT_FALSE(korvex::SetupValueExists());
        EXPECT_FALSE(KeyExists(korvex::kProviderKeyPath));
        EXPECT_FALSE(KeyExists(korvex::kSettingsKeyPath));
        EXPECT_EQ(korvex::ReadApiToken(), "working");
        const std::vector<std::u16string> log = machine_.EventLogTexts();
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.back(), u"Configuration Dialog failed. Reason: Authentication failed.");
        EXPECT_FALSE(AnyFileHolds(c.password));
    }
}

TEST_F(InstallerEndToEndTest, ABadCommandLinePrintsTheUsageAndExitsWith255) {
    const ProgramRun run = Installer({"/install", "/options=a"});
    EXPECT_EQ(run.exitCode, 255);
    EXPECT_NE(run.out.find("Usage:\n/install\n/uninstall\n"), std::string::npos) << run.out;
    EXPECT_TRUE(Listed().empty());
}

// A person configures the installed provider in a terminal: the installer's /configure runs
// in tmux, and the keys are typed into the dialog's prompts as they appear.
class TerminalConfigureTest : public InstallerEndToEndTest {
protected:
    ~TerminalConfigureTest() override { (void)Tmux({"kill-server"}); }

    // Runs tmux with this test's own server; its standard output.
    std::string Tmux(const std::vector<std::string>& args) {
        std::string command = "tmux -L " + socket_;
        for (const std::string& arg : args) command += " '" + arg + "'";
        std::string out;
        if (FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r")) {
            char buffer[4096];
            for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
                out.append(buffer, got);
            }
            ::pclose(pipe);
        }
        return out;
    }
    std::string Screen() { return Tmux({"capture-pane", "-p", "-J", "-S", "-200", "-t", "vx"}); }
    // Waits until the screen shows `text` (the program's own pace: it logs in over TLS);
    // a watchdog ends a test whose program never gets there.
    bool WaitFor(const std::string& text) {
        for (int round = 0; round < 600; ++round) {
            if (Screen().find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ADD_FAILURE() << "never shown: " << text << "\n" << Screen();
        return false;
    }

    const std::string socket_ = "vxtest-" + std::to_string(::getpid());
};

TEST_F(TerminalConfigureTest, APersonConfiguresTheProviderWithThePasswordMasked) {
    const std::string options = std::string("/options=") + vxtsptest::kLoginName + ":" +
                                vxtsptest::kLoginPassword + ":" + vxtsptest::kServerHost;
    ASSERT_EQ(Installer({"/install", options}).exitCode, 0);
    machine_.Sessions().SetUsers({{"carol", "Carol", "102"}});

    const std::string command =
        std::string("env ") + platform::net::kConnectionMapVariable + "=" +
        vxtsptest::kServerHost + ":443=127.0.0.1:" + std::to_string(machine_.Simulator().Port()) +
        " " + VX_INSTALLER_PROGRAM + " /configure; echo EXIT=$?; sleep 600";
    Tmux({"new-session", "-d", "-s", "vx", "-x", "120", "-y", "50", command});
    ASSERT_TRUE(WaitFor("Username: "));
    Tmux({"send-keys", "-t", "vx", "Enter"});  // keeps the saved user name
    ASSERT_TRUE(WaitFor("Password: "));
    // The prompt is written just before the terminal's echo is turned off (which flushes
    // pending input): keys typed in between would be lost, so the person pauses a moment.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Tmux({"send-keys", "-t", "vx", "-l", vxtsptest::kLoginPassword});
    Tmux({"send-keys", "-t", "vx", "Enter"});
    ASSERT_TRUE(WaitFor("Server: "));
    Tmux({"send-keys", "-t", "vx", "Enter"});
    ASSERT_TRUE(WaitFor("(y/n): "));
    Tmux({"send-keys", "-t", "vx", "Enter"});
    ASSERT_TRUE(WaitFor("OK / Cancel"));
    Tmux({"send-keys", "-t", "vx", "Enter"});
    ASSERT_TRUE(WaitFor("EXIT="));

    const std::string screen = Screen();
    EXPECT_NE(screen.find("== korvex Credentials =="), std::string::npos) << screen;
    EXPECT_NE(screen.find("Password: " + std::string(std::strlen(vxtsptest::kLoginPassword), '*')),
              std::string::npos)
        << screen;
    EXPECT_EQ(screen.find(vxtsptest::kLoginPassword), std::string::npos) << screen;
    EXPECT_NE(screen.find("EXIT=0"), std::string::npos) << screen;
    // The one user the server lists is saved without the selection dialog.
    platform::RegistryKey user;
    ASSERT_EQ(platform::RegistryKey::Open(std::u16string(korvex::kSettingsKeyPath) +
                                              u"\\korvexTessivarTAPI\\User0",
                                          user),
              ERROR_SUCCESS);
    std::u16string name;
    EXPECT_EQ(user.GetString(u"UserName", name), ERROR_SUCCESS);
    EXPECT_EQ(name, u"carol");
    EXPECT_FALSE(AnyFileHolds(vxtsptest::kLoginPassword));
}

}  // namespace
