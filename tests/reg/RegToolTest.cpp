// Runs the built reg tool as a child process against a machine root of the test's own.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "client/ApiTokenStore.h"
#include "client/RegistryPaths.h"
#include "client/Settings.h"
#include "tests/support/ScopedMachineRoot.h"

// The test's own environment, handed unchanged to every spawned tool.
extern char** environ;

namespace {

// exitCode stays -1 when the tool could not be spawned or did not exit normally, so such a run
// fails every step, since each step expects 0 or 1.
struct ToolRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Reads the file as raw bytes; if it cannot be opened the result is empty.
std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The tool with `args` (no shell between, so backslashes and control characters arrive as
// written), its standard output and error collected in files of the machine root.
ToolRun RunReg(const vxtest::ScopedMachineRoot& root, const std::vector<std::string>& args) {
    // Both files are opened with O_TRUNC on each run, so a step never reads output left by an
    // earlier one.
    const auto outPath = root.Path() / "reg.out";
    const auto errPath = root.Path() / "reg.err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // argv[0] is the tool's path; argv points into these strings, so all must stay alive until
    // posix_spawn returns.
    std::vector<std::string> all{VX_REG_TOOL};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& arg : all) argv.push_back(arg.data());
    // posix_spawn requires the argument list to end with a null pointer.
    argv.push_back(nullptr);
    ToolRun run;
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, VX_REG_TOOL, &actions, nullptr, argv.data(), environ);
    // The file actions are only used by posix_spawn itself, so they can be released before
    // waiting.
    posix_spawn_file_actions_destroy(&actions);
    // On a spawn failure, out and err are left empty and exitCode is -1.
    if (spawned != 0) return run;
    int status = 0;
    // A child killed by a signal keeps exitCode at -1; the output files are read either way.
    if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
    run.out = ReadFile(outPath);
    run.err = ReadFile(errPath);
    return run;
}

// Exact messages, compared whole, including the trailing newline.
constexpr const char* kNotFound =
    "ERROR: The system was unable to find the specified registry key or value.\n";
constexpr const char* kDone = "The operation completed successfully.\n";

// One command and what it must give. `out` and `err` are compared whole; nullptr: not checked.
struct Step {
    std::vector<std::string> args;
    // Expected exit code: 0 for success, 1 for every failure in the table.
    int exitCode;
    const char* out;
    const char* err;
};

// The steps of one case run in order against one machine root, so each step sees what the earlier
// ones wrote.
struct Case {
    const char* name;
    std::vector<Step> steps;
};

// The expected outputs fix the tool's formats. Root and type names match in any case. A value
// found case-insensitively is shown as the query spelled it. A single-value query ends with a
// blank line. DWORDs print as lowercase hex and binary as uppercase hex. Control characters and
// backslashes are escaped. Only HKLM with non-empty path parts is a valid key. Each name becomes a
// test-name suffix.
const Case kCases[] = {
    {"TextWithNonAsciiCharacters",
     {{{"add", "HKLM\\Software\\korvexTapi", "/v", "Server", "/d", "t\u00E9l.example \u96FB\u8A71"},
       0,
       kDone,
       ""},
      {{"query", "HKEY_LOCAL_MACHINE\\Software\\korvexTapi", "/v", "server"},
       0,
       "\nHKEY_LOCAL_MACHINE\\Software\\korvexTapi\n"
       "    server    REG_SZ    t\u00E9l.example \u96FB\u8A71\n\n",
       ""}}},
    {"DwordDecimalAndHex",
     {{{"add", "HKLM\\K", "/v", "Dec", "/t", "REG_DWORD", "/d", "4294967295"}, 0, kDone, ""},
      {{"add", "hklm\\K", "/v", "Hex", "/t", "reg_dword", "/d", "0x1F"}, 0, kDone, ""},
      {{"add", "HKLM\\K", "/v", "None", "/t", "REG_DWORD"}, 0, kDone, ""},
      {{"query", "HKLM\\K"},
       0,
       "\nHKEY_LOCAL_MACHINE\\K\n"
       "    Dec    REG_DWORD    0xffffffff\n"
       "    Hex    REG_DWORD    0x1f\n"
       "    None    REG_DWORD    0x0\n",
       ""}}},
    {"BinaryAndDefaultValue",
     {{{"add", "HKLM\\K", "/v", "Bytes", "/t", "REG_BINARY", "/d", "00ff10Ab"}, 0, kDone, ""},
      {{"add", "HKLM\\K", "/ve", "/d", "default"}, 0, kDone, ""},
      {{"query", "HKLM\\K", "/ve"},
       0,
       "\nHKEY_LOCAL_MACHINE\\K\n    (Default)    REG_SZ    default\n\n",
       ""},
      {{"query", "HKLM\\K"},
       0,
       "\nHKEY_LOCAL_MACHINE\\K\n"
       "    Bytes    REG_BINARY    00FF10AB\n"
       "    (Default)    REG_SZ    default\n",
       ""}}},
    // Data may come from the server: it must not print a line of its own or a terminal command.
    {"ControlCharactersEscaped",
     {{{"add", "HKLM\\K", "/v", "a\nb", "/d", "x\n    Fake    REG_SZ    y\x1B[2J\\"}, 0, kDone, ""},
      {{"query", "HKLM\\K"},
       0,
       "\nHKEY_LOCAL_MACHINE\\K\n"
       "    a\\nb    REG_SZ    x\\n    Fake    REG_SZ    y\\x1B[2J\\\\\n",
       ""}}},
    {"SubkeysListedAndRecursive",
     {{{"add", "HKLM\\K\\A", "/v", "x", "/d", "1"}, 0, kDone, ""},
      {{"add", "HKLM\\K\\A\\B", "/v", "y", "/t", "REG_DWORD", "/d", "2"}, 0, kDone, ""},
      {{"add", "HKLM\\K\\C"}, 0, kDone, ""},
      {{"query", "HKLM\\K"},
       0,
       "\nHKEY_LOCAL_MACHINE\\K\n\nHKEY_LOCAL_MACHINE\\K\\A\nHKEY_LOCAL_MACHINE\\K\\C\n",
       ""},
      {{"query", "HKLM\\K", "/s"},
       0,
       "\nHKEY_LOCAL_MACHINE\\K\n"
       "\nHKEY_LOCAL_MACHINE\\K\\A\n    x    REG_SZ    1\n"
       "\nHKEY_LOCAL_MACHINE\\K\\A\\B\n    y    REG_DWORD    0x2\n"
       "\nHKEY_LOCAL_MACHINE\\K\\C\n\n",
       ""}}},
    {"DeleteValueAllValuesAndTree",
     {{{"add", "HKLM\\K", "/v", "a", "/d", "1"}, 0, kDone, ""},
      {{"add", "HKLM\\K", "/v", "b", "/d", "2"}, 0, kDone, ""},
      {{"add", "HKLM\\K", "/v", "c", "/d", "3"}, 0, kDone, ""},
      {{"add", "HKLM\\K\\Sub", "/v", "s", "/d", "4"}, 0, kDone, ""},
      {{"delete", "HKLM\\K", "/v", "b", "/f"}, 0, kDone, ""},
      {{"query", "HKLM\\K", "/v", "b"}, 1, "", kNotFound},
      {{"delete", "HKLM\\K", "/v", "b", "/f"}, 1, "", kNotFound},
      {{"query", "HKLM\\K"},
       0,
       "\nHKEY_LOCAL_MACHINE\\K\n    a    REG_SZ    1\n    c    REG_SZ    3\n"
       "\nHKEY_LOCAL_MACHINE\\K\\Sub\n",
       ""},
      {{"delete", "HKLM\\K", "/va", "/f"}, 0, kDone, ""},
      {{"query", "HKLM\\K", "/s"},
       0,
       "\nHKEY_LOCAL_MACHINE\\K\n\nHKEY_LOCAL_MACHINE\\K\\Sub\n    s    REG_SZ    4\n\n",
       ""},
      {{"delete", "HKLM\\K"}, 1, "", nullptr},  // no /f: nothing deleted
      {{"query", "HKLM\\K\\Sub", "/v", "s"}, 0, nullptr, ""},
      {{"delete", "HKLM\\K", "/f"}, 0, kDone, ""},
      {{"query", "HKLM\\K"}, 1, "", kNotFound},
      {{"query", "HKLM\\K\\Sub"}, 1, "", kNotFound},
      {{"delete", "HKLM\\K", "/f"}, 1, "", kNotFound}}},
    {"OverwriteOnlyWithForce",
     {{{"add", "HKLM\\K", "/v", "a", "/d", "old"}, 0, kDone, ""},
      {{"add", "HKLM\\K", "/v", "a", "/d", "new"}, 1, "", nullptr},
      {{"query", "HKLM\\K", "/v", "a"},
       0,
       "\nHKEY_LOCAL_MACHINE\\K\n    a    REG_SZ    old\n\n",
       ""},
      {{"add", "HKLM\\K", "/v", "a", "/t", "REG_DWORD", "/d", "7", "/f"}, 0, kDone, ""},
      {{"query", "HKLM\\K", "/v", "a"},
       0,
       "\nHKEY_LOCAL_MACHINE\\K\n    a    REG_DWORD    0x7\n\n",
       ""}}},
    {"MissingKey",
     {{{"query", "HKLM\\Nowhere"}, 1, "", kNotFound},
      {{"query", "HKLM\\Nowhere", "/v", "x"}, 1, "", kNotFound},
      {{"delete", "HKLM\\Nowhere", "/v", "x", "/f"}, 1, "", kNotFound}}},
    // Malformed data fails before anything is written: not even the key is created.
    {"MalformedDataWritesNothing",
     {{{"add", "HKLM\\K", "/v", "d", "/t", "REG_DWORD", "/d", "12x"}, 1, "", nullptr},
      {{"add", "HKLM\\K", "/v", "d", "/t", "REG_DWORD", "/d", "-1"}, 1, "", nullptr},
      {{"add", "HKLM\\K", "/v", "d", "/t", "REG_DWORD", "/d", "4294967296"}, 1, "", nullptr},
      {{"add", "HKLM\\K", "/v", "d", "/t", "REG_DWORD", "/d", "0x100000000"}, 1, "", nullptr},
      {{"add", "HKLM\\K", "/v", "d", "/t", "REG_DWORD", "/d", "0x"}, 1, "", nullptr},
      {{"add", "HKLM\\K", "/v", "d", "/t", "REG_DWORD", "/d", ""}, 1, "", nullptr},
      {{"add", "HKLM\\K", "/v", "b", "/t", "REG_BINARY", "/d", "abc"}, 1, "", nullptr},
      {{"add", "HKLM\\K", "/v", "b", "/t", "REG_BINARY", "/d", "zz"}, 1, "", nullptr},
      {{"add", "HKLM\\K", "/v", "t", "/t", "REG_FOO", "/d", "1"}, 1, "", nullptr},
      {{"query", "HKLM\\K"}, 1, "", kNotFound}}},
    {"UsageAndKeyErrors",
     {{{}, 1, "", nullptr},
      {{"copy", "HKLM\\K"}, 1, "", nullptr},
      {{"add"}, 1, "", nullptr},
      {{"add", "HKLM\\K", "/d", "no value named"}, 1, "", nullptr},
      {{"add", "HKLM\\K", "/v"}, 1, "", nullptr},
      {{"add", "HKCU\\K"}, 1, "", "ERROR: Invalid key name.\n"},
      {{"add", "HKLM\\K\\\\L"}, 1, "", "ERROR: Invalid key name.\n"},
      {{"delete", "HKLM", "/f"}, 1, "", "ERROR: Invalid key name.\n"},
      {{"query", "HKLM\\K"}, 1, "", kNotFound}}},
};

// Shown in test names and failures instead of the object's bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Parameterized over kCases; each instance runs one Case.
class RegToolTest : public testing::TestWithParam<Case> {};

// Each case gets a fresh machine root, so no case sees keys written by another.
TEST_P(RegToolTest, RunsEachStep) {
    vxtest::ScopedMachineRoot root;
    const Case& c = GetParam();
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
        const Step& step = c.steps[i];
        // The step index labels any failure, since one case holds many similar commands.
        SCOPED_TRACE("step " + std::to_string(i));
        const ToolRun run = RunReg(root, step.args);
        // With a wrong exit code, the tool's error output is shown to explain it.
        EXPECT_EQ(run.exitCode, step.exitCode) << run.err;
        // A nullptr expectation skips the comparison, for outputs whose exact text the case does
        // not fix.
        if (step.out != nullptr) {
            EXPECT_EQ(run.out, step.out);
        }
        if (step.err != nullptr) {
            EXPECT_EQ(run.err, step.err);
        }
        // Every failing step, whether or not its error text is fixed, must still begin its error
        // output with ERROR: followed by a space.
        if (step.exitCode != 0) {
            EXPECT_TRUE(run.err.starts_with("ERROR: ")) << run.err;
        }
    }
}

// The case name is used as the test-name suffix, so names must be unique and valid as gtest names.
INSTANTIATE_TEST_SUITE_P(Cases, RegToolTest, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RegToolUsageTest, PrintsUsageOnSyntaxErrors) {
    vxtest::ScopedMachineRoot root;
    // An unknown switch is a syntax error; the word usage: must appear somewhere in the error
    // output, in any position.
    const ToolRun run = RunReg(root, {"add", "HKLM\\K", "/x"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("usage:"), std::string::npos) << run.err;
}

// What the tool writes is what the provider's readers read.
TEST(RegToolReadersTest, SettingsAndTokenReadBack) {
    // Writes three values with the tool, then reads them through the client's own readers in the
    // same machine root.
    vxtest::ScopedMachineRoot root;
    const std::string server = "t\u00E9l\u00E9phone.example \u96FB\u8A71";
    ASSERT_EQ(
        RunReg(root, {"add", "HKLM\\Software\\korvexTapi", "/v", "Server", "/d", server}).exitCode,
        0);
    // The long root spelling and a hex DWORD must be read back as the same 32-bit number.
    ASSERT_EQ(RunReg(root, {"add", "HKEY_LOCAL_MACHINE\\Software\\korvexTapi", "/v", "UserCount",
                            "/t", "REG_DWORD", "/d", "0xA0B0C0D"})
                  .exitCode,
              0);
    // The token is written only under the Telephony key, as binary data.
    ASSERT_EQ(
        RunReg(root,
               {"add", "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Telephony\\korvexTapi",
                "/v", "AuthToken", "/t", "REG_BINARY", "/d", "746f6b2e3132"})
            .exitCode,
        0);

    // The narrow argument given to the tool must read back as the same characters through the
    // UTF-16 setting reader.
    EXPECT_EQ(korvex::ReadSettingString(u"Server"), u"t\u00E9l\u00E9phone.example \u96FB\u8A71");
    EXPECT_EQ(korvex::ReadSettingDword(u"UserCount"), 0xA0B0C0Du);
    // The default look-up must reach the token too, just as the explicit look-up of the Telephony
    // key path does.
    EXPECT_EQ(korvex::ReadApiToken(), "tok.12");
    EXPECT_EQ(korvex::ReadApiToken(korvex::kTelephonyTokenKeyPath), "tok.12");
}

}  // namespace
