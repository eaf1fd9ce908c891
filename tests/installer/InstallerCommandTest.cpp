// The installer's command line and its registration steps, with TAPI played by the test: what
// each command line does, how the provider is found in TAPI's list, and that the preset
// credentials reach neither a log line nor the registry in the clear.
#include "installer/Installer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "client/RegistryPaths.h"
#include "client/SetupFailure.h"
#include "client/SetupValue.h"
#include "installer/CommandLine.h"
#include "installer/EventLogSource.h"
#include "installer/ProviderRegistration.h"
#include "platform/MachineRoot.h"
#include "platform/Registry.h"
#include "platform/WideText.h"
#include "tests/support/CapturingLogSink.h"
#include "tests/support/FakeTapiProviderCalls.h"
#include "tests/support/ScopedMachineRoot.h"

namespace vxtspinstaller::testing {
namespace {

// Each test drives RunInstaller through the fixture's RunWith, with a FakeTapiProviderCalls
// standing in for TAPI: the test presets what the fake lists and returns, runs a command line,
// then checks the exit code, the usage text, the captured console lines, the fake's recorded calls
// and the registry. The fake's duringAdd hook runs while the provider is being added, which is the
// only moment the protected setup value may exist, so tests read it there. Some tests call
// IsProviderInstalled and Installprovider directly on the fake instead of going through a command
// line.
constexpr const char* kUsage =
    "Usage:\n/install\n/uninstall\n/install /options=username:password:pbx.example.com\n"
    "    eg: /install /options=jdoe:12345678:pbx.example.com\n"
    "    (none of the three may hold ':', the user name and the server may not be empty,\n"
    "    and the whole of it may be at most 511 characters long)\n"
    "/configure\n";

// What one run leaves behind: the installer's return value, whatever it wrote to the usage stream,
// and the console sink's lines.
struct InstallerRun {
    int exitCode = 0;
    std::string usage;
    std::vector<std::u16string> log;
};

class InstallerCommandTest : public ::testing::Test {
protected:
    // Captures both log sinks for the duration of the call but keeps only the console's lines. The
    // usage text goes to a string stream, so an empty string means no usage was printed. logLevel
    // defaults to the installer's own default, under which only error entries appear.
    InstallerRun RunWith(const std::vector<std::u16string>& args, LONG logLevel = kDefaultLogLevel) {
        CapturingLogSink console;
        CapturingLogSink debugger;
        const ScopedLogSinks sinks(console, debugger);
        std::ostringstream usage;
        InstallerRun run;
        run.exitCode = RunInstaller(args, tapi_, usage, logLevel);
        run.usage = usage.str();
        run.log = console.Lines();
        return run;
    }
    // Permanent id 7 with a full path in upper case, so finding it needs a match on the file name
    // alone, ignoring case; tests that remove or configure expect this id back.
    void ListProvider() { tapi_.listed.push_back({7, u"C:\\Windows\\System32\\VXTAPI.TSP"}); }

    vxtest::ScopedMachineRoot root_;
    FakeTapiProviderCalls tapi_;
};

// Every failure but a bad command line says why in one error entry.
TEST_F(InstallerCommandTest, EachCommandLineEndsWithItsExitCode) {
    // One row per command line; `installed` decides whether the fake lists the provider before the
    // run.
    struct Case {
        const char* name;
        std::vector<std::u16string> args;
        bool installed;
        int exitCode;
        bool usage;
        bool added;         // lineAddProviderW was called
        bool removed;       // lineRemoveProvider was called
        bool setup;         // `setup` was stored while the provider was added
        const char* said;   // the one error entry, or none
    };
    constexpr const char* kNotOptions =
        "vxtspinstaller: the second argument must be /options=USER:PASSWORD:SERVER";
    // "/options=a" is 10 units and gets the not-options message, while "/options=ab" at 11 gets
    // the missing-pieces message. Also, once the provider is listed, /install ends with 0 whatever
    // its second argument, without adding again.
    const Case cases[] = {
        {"no argument", {}, false, -1, true, false, false, false, nullptr},
        {"four arguments", {u"/install", u"/options=a:b:c", u"x"}, false, -1, true, false, false, false, nullptr},
        {"/Install", {u"/Install"}, false, -1, true, false, false, false, nullptr},
        {"a blank inside the command", {u"/install "}, false, -1, true, false, false, false, nullptr},
        {"/install", {u"/install"}, false, 0, false, true, false, false, nullptr},
        {"/install installed", {u"/install"}, true, 0, false, false, false, false, nullptr},
        {"/install x", {u"/install", u"x"}, false, -1, true, false, false, false, kNotOptions},
        {"/install x installed", {u"/install", u"x"}, true, 0, false, false, false, false, nullptr},
        {"/options= of exactly 10 characters", {u"/install", u"/options=a"}, false, -1, true, false, false, false, kNotOptions},
        {"/options= of exactly 10 characters installed", {u"/install", u"/options=a"}, true, 0, false, false, false, false, nullptr},
        {"/options= of one piece", {u"/install", u"/options=ab"}, false, -1, true, false, false, false,
         "vxtspinstaller: /options= cannot be used: the password and the server are missing"},
        {"/OPTIONS=", {u"/install", u"/OPTIONS=a:b:c"}, false, -1, true, false, false, false, kNotOptions},
        {"/install with credentials", {u"/install", u"/options=a:b:c"}, false, 0, false, true, false, true, nullptr},
        {"/install with credentials installed", {u"/install", u"/options=a:b:c"}, true, 0, false, false, false, false, nullptr},
        {"/uninstall installed", {u"/uninstall"}, true, 0, false, false, true, false, nullptr},
        {"/uninstall not installed", {u"/uninstall"}, false, -1, false, false, false, false,
         "vxtspinstaller: vxtapi.tsp is not installed: nothing to remove"},
        {"/Uninstall", {u"/Uninstall"}, true, -1, true, false, false, false, nullptr},
        {"/configure installed", {u"/configure"}, true, 0, false, false, false, false, nullptr},
        {"/configure not installed", {u"/configure"}, false, -1, false, false, false, false,
         "vxtspinstaller: vxtapi.tsp is not installed: nothing to configure"},
        {"/configure x", {u"/configure", u"x"}, true, -1, true, false, false, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh fake per row, so calls recorded by an earlier row do not count here.
        tapi_ = FakeTapiProviderCalls();
        if (c.installed) ListProvider();
        bool setupWhileAdded = false;
        // Records whether the setup value could be read at the moment the add ran, which is the
        // only time it should exist.
        tapi_.duringAdd = [&] { setupWhileAdded = korvex::ReadProtectedSetup().has_value(); };
        platform::RegistryKey machine;
        ASSERT_EQ(platform::RegistryKey::OpenLocalMachine(machine), ERROR_SUCCESS);
        (void)machine.DeleteTree(korvex::kProviderKeyPath);

        const InstallerRun run = RunWith(c.args);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_EQ(run.usage, c.usage ? kUsage : "");
        EXPECT_EQ(!tapi_.added.empty(), c.added);
        EXPECT_EQ(!tapi_.removed.empty(), c.removed);
        EXPECT_EQ(setupWhileAdded, c.setup);
        // Whatever the outcome, the setup value must not outlive the run.
        EXPECT_FALSE(korvex::SetupValueExists()) << "gone when the installer ends";
        if (c.said != nullptr) {
            ASSERT_EQ(run.log.size(), 1u);
            // Only the end of the entry is compared, so the prefix before the message does not
            // matter.
            EXPECT_TRUE(run.log[0].ends_with(platform::Utf8ToUtf16(c.said) + u"\n"))
                << platform::Utf16ToUtf8(run.log[0]);
        } else {
            EXPECT_EQ(run.log, std::vector<std::u16string>{});
        }
        if (c.added) {
            EXPECT_EQ(tapi_.added.front(), u"vxtapi.tsp");
        }
        if (c.removed) {
            EXPECT_EQ(tapi_.removed.front(), 7u);
        }
        // Only the listed instance is configured, through TAPI.
        const bool configured = c.exitCode == 0 && c.args.size() == 1 && c.args[0] == u"/configure";
        EXPECT_EQ(tapi_.configured, configured ? std::vector<DWORD>{7u} : std::vector<DWORD>{});
    }
}

// Options that the user-interface library could not use are refused before anything is
// written: stored, they would be split into the wrong pieces, or ignored for the interactive
// dialog, and an unattended install would wait for a person for ever.
TEST_F(InstallerCommandTest, OptionsThatCannotBePassedOnAreRefusedAndNothingIsWritten) {
    struct Case {
        const char* name;
        std::u16string options;
        std::string said;
    };
    // The length row: "alice:Secr3t-pw:" is 16 units, plus 496 'p' and ".example.com" (12) gives
    // 524, over the 511 limit.
    const Case cases[] = {
        {"two pieces", u"/options=alice:Secr3t-pw", "the server is missing"},
        {"two pieces and a ':'", u"/options=alice:Secr3t-pw:", "the server is missing"},
        {"a ':' in the password", u"/options=alice:Secr3t:pw:pbx.example.com",
         "it splits into 4 pieces at ':' (the user name, the password and the server cannot "
         "hold ':')"},
        {"an empty user name", u"/options=:Secr3t-pw:pbx.example.com", "the user name is empty"},
        {"an empty server", u"/options=alice:Secr3t-pw::", "the server is empty"},
        {"longer than `setup` carries",
         u"/options=alice:Secr3t-pw:" + std::u16string(496, u'p') + u".example.com",
         "it is 524 characters long, at most 511 fit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::RegistryKey machine;
        ASSERT_EQ(platform::RegistryKey::OpenLocalMachine(machine), ERROR_SUCCESS);
        (void)machine.DeleteTree(u"SYSTEM");
        (void)machine.DeleteTree(u"Software");

        const InstallerRun run = RunWith({u"/install", c.options});
        EXPECT_EQ(run.exitCode, -1);
        EXPECT_EQ(run.usage, kUsage);
        ASSERT_EQ(run.log.size(), 1u);
        const std::string line = platform::Utf16ToUtf8(run.log[0]);
        EXPECT_TRUE(line.ends_with(" [ERROR]  vxtspinstaller: /options= cannot be used: " +
                                   c.said + "\n"))
            << line;
        // The password must not appear even in the message that explains why the options were
        // refused.
        EXPECT_EQ(line.find("Secr3t"), std::string::npos);
        EXPECT_TRUE(tapi_.added.empty());
        EXPECT_FALSE(korvex::SetupValueExists());
        platform::RegistryKey key;
        // Neither the event-log source nor the provider key may exist, showing the refusal came
        // before any registry write.
        EXPECT_EQ(platform::RegistryKey::Open(kApplicationLogKeyPath, key), ERROR_FILE_NOT_FOUND);
        EXPECT_EQ(platform::RegistryKey::Open(korvex::kProviderKeyPath, key), ERROR_FILE_NOT_FOUND);
    }
    // The longest text that fits is passed on.
    const std::u16string longest = u"alice:Secr3t-pw:" + std::u16string(495, u'p');
    ASSERT_EQ(longest.size(), korvex::kMaxSetupTextLength);
    std::optional<std::u16string> passed;
    tapi_.duringAdd = [&] { passed = korvex::ReadProtectedSetup(); };
    EXPECT_EQ(RunWith({u"/install", u"/options=" + longest}).exitCode, 0);
    EXPECT_EQ(passed, longest);
}

// A failed install says why in one error entry: the reason the user-interface library left for
// its silent configuration (never a secret), or else TAPI's error; the credentials it stored go
// with the key it made for them.
TEST_F(InstallerCommandTest, AFailedInstallSaysWhyAndRemovesTheCredentials) {
    struct Case {
        const char* name;
        const char* leftBefore;  // a reason an earlier run left
        const char* leftByLibrary;
        std::string said;
    };
    const Case cases[] = {
        {"the library's reason", nullptr,
         "the server refused the user name or password (status 401)",
         "the install failed: the server refused the user name or password (status 401)"},
        {"TAPI's error", nullptr, nullptr,
         "the install failed: TAPI did not add vxtapi.tsp, error=80000048"},
        {"an earlier run's reason", "the server failed (status 500)", nullptr,
         "the install failed: TAPI did not add vxtapi.tsp, error=80000048"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tapi_ = FakeTapiProviderCalls();
        // Every add fails, so each row ends in the failure path.
        tapi_.addResult = LINEERR_OPERATIONFAILED;
        if (c.leftBefore != nullptr) {
            // A reason stored before the run must not be reported: the third row expects TAPI's
            // error instead, so only a reason written during the add counts.
            ASSERT_EQ(korvex::WriteSetupFailure(c.leftBefore), ERROR_SUCCESS);
        }
        // Inside the add the credentials must be readable, and the library's reason, when the row
        // has one, is written at that moment.
        tapi_.duringAdd = [&] {
            EXPECT_TRUE(korvex::ReadProtectedSetup().has_value());
            if (c.leftByLibrary != nullptr) {
                EXPECT_EQ(korvex::WriteSetupFailure(c.leftByLibrary), ERROR_SUCCESS);
            }
        };
        const InstallerRun run = RunWith({u"/install", u"/options=alice:Secr3t-pw:pbx.example.com"});
        EXPECT_EQ(run.exitCode, -1);
        EXPECT_EQ(run.usage, "");
        ASSERT_EQ(run.log.size(), 1u);
        const std::string line = platform::Utf16ToUtf8(run.log[0]);
        EXPECT_TRUE(line.ends_with(" [ERROR]  vxtspinstaller: " + c.said + "\n")) << line;
        EXPECT_FALSE(korvex::SetupValueExists());
        // No reason is left behind for a later run to pick up.
        EXPECT_FALSE(korvex::TakeSetupFailure().has_value());
        // The key goes when the installer made it; one that was there before stays.
        platform::RegistryKey provider;
        // The key exists afterwards only when the earlier reason created it before the run.
        EXPECT_EQ(platform::RegistryKey::Open(korvex::kProviderKeyPath, provider),
                  c.leftBefore != nullptr ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND);
        provider.Close();
        platform::RegistryKey machine;
        ASSERT_EQ(platform::RegistryKey::OpenLocalMachine(machine), ERROR_SUCCESS);
        (void)machine.DeleteTree(korvex::kProviderKeyPath);
    }
}

TEST_F(InstallerCommandTest, AConfigurationThatDoesNotEndWithOkFails) {
    ListProvider();
    tapi_.configResult = LINEERR_OPERATIONFAILED;
    const InstallerRun run = RunWith({u"/configure"});
    EXPECT_EQ(run.exitCode, -1);
    EXPECT_EQ(tapi_.configured, std::vector<DWORD>{7u});
    ASSERT_EQ(run.log.size(), 1u);
    EXPECT_TRUE(run.log[0].ends_with(u" [ERROR]  vxtspinstaller: the configuration was cancelled or "
                                     u"failed, error=80000048: nothing was changed\n"))
        << platform::Utf16ToUtf8(run.log[0]);
}

TEST_F(InstallerCommandTest, TheProviderIsFoundByItsFileNameWhateverThePathAndCase) {
    // Ids 9 and 11 both match by file name, so the lookup must return the earlier entry.
    tapi_.listed = {{3, u"unimdm.tsp"}, {9, u"D:\\tsp\\VxTapi.Tsp"}, {11, u"vxtapi.tsp"}};
    DWORD id = 0;
    EXPECT_EQ(IsProviderInstalled(tapi_, id), 1);
    EXPECT_EQ(id, 9u) << "the first match";
    // A name that only begins with the provider's file name is not a match.
    tapi_.listed = {{3, u"unimdm.tsp"}, {4, u"vxtapi.tsp.old"}};
    EXPECT_EQ(IsProviderInstalled(tapi_, id), 0);
    EXPECT_EQ(id, kNoProviderId);
    // Whatever error the list call gives, the lookup reports LINEERR_OPERATIONFAILED.
    tapi_.listResult = LINEERR_NOMEM;
    EXPECT_EQ(IsProviderInstalled(tapi_, id), LINEERR_OPERATIONFAILED);
}

TEST_F(InstallerCommandTest, TheListIsAskedForAgainWithTheSizeItNeedsButNotForever) {
    // Many entries: the first buffer of 2400 bytes is too small, the second fits.
    for (DWORD id = 1; id <= 120; ++id) tapi_.listed.push_back({id, u"other-provider.tsp"});
    tapi_.listed.push_back({500, u"vxtapi.tsp"});
    DWORD found = 0;
    EXPECT_EQ(IsProviderInstalled(tapi_, found), 1);
    EXPECT_EQ(found, 500u);
    // Exactly two list calls: the second uses the size the first answer asked for.
    ASSERT_EQ(tapi_.listSizes.size(), 2u);
    EXPECT_EQ(tapi_.listSizes[0], kFirstProviderListBytes);
    EXPECT_GT(tapi_.listSizes[1], kFirstProviderListBytes);

    struct Case {
        const char* name;
        std::function<void(std::vector<BYTE>&, DWORD)> spoil;
    };
    // Overwrites the needed-size field, the second DWORD of the answer, after the fake has built
    // it.
    const auto needed = [](std::vector<BYTE>& answer, DWORD value) {
        std::memcpy(answer.data() + 4, &value, sizeof value);
    };
    const Case cases[] = {
        {"always needs more", [&](std::vector<BYTE>& a, DWORD total) { needed(a, total + 1024); }},
        {"needs 2 GiB", [&](std::vector<BYTE>& a, DWORD) { needed(a, 0x80000000u); }},
        {"an entry's name beyond the answer",
         [](std::vector<BYTE>& a, DWORD) {
             // An offset this close to the top of a DWORD overflows if it is added to the answer's
             // address or size without a check.
             const DWORD offset = 0xFFFFFFF0u;
             std::memcpy(a.data() + 24 + 8, &offset, sizeof offset);
         }},
        {"more entries than the answer holds",
         [](std::vector<BYTE>& a, DWORD) {
             // A count this large makes the entries run past the end of any answer the fake can
             // build.
             const DWORD count = 0x20000000u;
             std::memcpy(a.data() + 12, &count, sizeof count);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tapi_.listed = {{5, u"vxtapi.tsp"}};
        tapi_.listSizes.clear();
        tapi_.spoil = c.spoil;
        EXPECT_EQ(IsProviderInstalled(tapi_, found), LINEERR_OPERATIONFAILED);
        // Each spoiled answer is refused within the attempt limit.
        EXPECT_LE(tapi_.listSizes.size(), static_cast<std::size_t>(kMostProviderListAttempts));
    }
}

TEST_F(InstallerCommandTest, InstallingReplacesAListedInstanceAndReportsTheAddition) {
    ListProvider();
    // An existing listing is removed (id 7) before the add.
    EXPECT_EQ(Installprovider(tapi_), 0);
    EXPECT_EQ(tapi_.removed, std::vector<DWORD>({7}));
    EXPECT_EQ(tapi_.added, std::vector<std::u16string>({u"vxtapi.tsp"}));
    tapi_.addResult = LINEERR_NOMULTIPLEINSTANCE;
    // An add error comes back unchanged rather than mapped to another code.
    EXPECT_EQ(Installprovider(tapi_), LINEERR_NOMULTIPLEINSTANCE);

    // A failed removal keeps the settings.
    platform::RegistryKey settings;
    ASSERT_EQ(platform::RegistryKey::Create(korvex::kSettingsKeyPath, settings), ERROR_SUCCESS);
    tapi_ = FakeTapiProviderCalls();
    ListProvider();
    // The listed provider cannot be removed, so the uninstall fails before touching the settings.
    tapi_.removeResult = LINEERR_OPERATIONFAILED;
    const InstallerRun run = RunWith({u"/uninstall"});
    EXPECT_EQ(run.exitCode, -1);
    // After the entry about the event-log source this machine never had.
    ASSERT_FALSE(run.log.empty());
    EXPECT_TRUE(run.log.back().ends_with(
        u"vxtspinstaller: TAPI did not remove vxtapi.tsp: the settings are kept\n"));
    platform::RegistryKey still;
    EXPECT_EQ(platform::RegistryKey::Open(korvex::kSettingsKeyPath, still), ERROR_SUCCESS);
}

TEST_F(InstallerCommandTest, TheEventLogSourceIsRegisteredWithItsMessageFileAndTypes) {
    EXPECT_EQ(RunWith({u"/install"}).exitCode, 0);
    platform::RegistryKey source;
    ASSERT_EQ(platform::RegistryKey::Open(std::u16string(kApplicationLogKeyPath) + u"\\korvexTapi",
                                          source),
              ERROR_SUCCESS);
    std::u16string messageFile;
    ASSERT_EQ(source.GetString(u"EventMessageFile", messageFile), ERROR_SUCCESS);
    // The message file is expected under the Windows directory's System32, not at a fixed drive
    // path.
    EXPECT_EQ(messageFile, platform::WindowsDirectory()->u16string() + u"\\System32\\vxtapiui.dll");
    DWORD types = 0;
    ASSERT_EQ(source.GetDword(u"TypesSupported", types), ERROR_SUCCESS);
    EXPECT_EQ(types, 7u);
    source.Close();

    // Removed by /uninstall, even when the provider is not listed.
    tapi_ = FakeTapiProviderCalls();
    // Fails because nothing is listed, yet the source is still removed.
    EXPECT_EQ(RunWith({u"/uninstall"}).exitCode, -1);
    EXPECT_EQ(platform::RegistryKey::Open(std::u16string(kApplicationLogKeyPath) + u"\\korvexTapi",
                                          source),
              ERROR_FILE_NOT_FOUND);
}

TEST_F(InstallerCommandTest, UninstallDeletesTheSettingsWithAllBelowThemAndKeepsTheToken) {
    // Two user subkeys under the settings key, so deleting it must remove a tree rather than one
    // empty key.
    for (const std::u16string sub : {u"\\korvexTessivarTAPI\\User0", u"\\korvexTessivarTAPI\\User1"}) {
        platform::RegistryKey user;
        ASSERT_EQ(platform::RegistryKey::Create(std::u16string(korvex::kSettingsKeyPath) + sub, user),
                  ERROR_SUCCESS);
        ASSERT_EQ(user.SetString(u"UserName", u"alice"), ERROR_SUCCESS);
    }
    platform::RegistryKey token;
    ASSERT_EQ(platform::RegistryKey::Create(korvex::kTelephonyTokenKeyPath, token), ERROR_SUCCESS);
    // The token lives under a different key, which the uninstall must leave alone.
    ASSERT_EQ(token.SetBinary(korvex::kApiTokenValueName, std::vector<BYTE>{'t'}), ERROR_SUCCESS);
    ListProvider();
    EXPECT_EQ(RunWith({u"/uninstall"}).exitCode, 0);
    platform::RegistryKey gone;
    EXPECT_EQ(platform::RegistryKey::Open(korvex::kSettingsKeyPath, gone), ERROR_FILE_NOT_FOUND);
    std::vector<BYTE> kept;
    // Read through the handle opened before the run, so success shows the value survived the
    // uninstall.
    EXPECT_EQ(token.GetBinary(korvex::kApiTokenValueName, kept), ERROR_SUCCESS);
}

TEST_F(InstallerCommandTest, ThePresetPasswordReachesNoLogLineEvenAtTheTraceLevel) {
    std::optional<std::u16string> passed;
    tapi_.duringAdd = [&] { passed = korvex::ReadProtectedSetup(); };
    // The trace level turns on debug entries, so every line the run can write is checked.
    const InstallerRun run = RunWith({u"/install", u"/options=alice:Secr3t-pw:pbx.example.com"}, kLogTrace);
    EXPECT_EQ(run.exitCode, 0);
    ASSERT_FALSE(run.log.empty()) << "debug entries were written";
    for (const std::u16string& line : run.log) {
        EXPECT_EQ(line.find(u"Secr3t-pw"), std::u16string::npos) << platform::Utf16ToUtf8(line);
        // Not even the option's name is logged, so the command line is never echoed.
        EXPECT_EQ(line.find(u"/options="), std::u16string::npos);
    }
    // The full text still reached the add unchanged.
    EXPECT_EQ(passed, u"alice:Secr3t-pw:pbx.example.com");
}

TEST_F(InstallerCommandTest, OnlyErrorEntriesAppearAtTheDefaultLevel) {
    // A failing list call makes the uninstall fail at its first step.
    tapi_.listResult = LINEERR_OPERATIONFAILED;
    const InstallerRun run = RunWith({u"/uninstall"});
    EXPECT_EQ(run.exitCode, -1);
    ASSERT_FALSE(run.log.empty());
    for (const std::u16string& line : run.log) {
        EXPECT_NE(line.find(u" [ERROR]  vxtspinstaller"), std::u16string::npos)
            << platform::Utf16ToUtf8(line);
    }
    // The first entry names the lookup function and the list call's error.
    EXPECT_NE(run.log[0].find(u"vxtspinstaller::IsProviderInstalled lineGetProviderList error "
                              u"80000048\n"),
              std::u16string::npos)
        << platform::Utf16ToUtf8(run.log[0]);
}

}  // namespace
}  // namespace vxtspinstaller::testing
