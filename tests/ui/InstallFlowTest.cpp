// The install flow with TAPI's stand-in and the simulator: the silent install from the
// installer's protected `setup`, the dialogs otherwise, and a second instance refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "client/ApiTokenStore.h"
#include "client/Base64.h"
#include "client/SetupFailure.h"
#include "client/SetupValue.h"
#include "platform/MachineRoot.h"
#include "platform/Registry.h"
#include "platform/ui/DialogHost.h"
#include "tapi/TapiResults.h"
#include "tests/support/ScriptedDialogHost.h"
#include "tests/ui/RegistryProbe.h"
#include "tests/vxtsp/SessionMachine.h"
#include "vxtsp/UI/CTspUIApp.h"
#include "vxtsp/UI/resource.h"

namespace {

using uitest::kProviderKey;
using uitest::kSettingsKey;
using uitest::kTelephonyKey;
using vxtest::DialogAction;

// The install is expected to register the device under the value name Device5, matching this id.
constexpr DWORD kInstanceId = 5;
constexpr std::u16string_view kProvidersKey =
    u"Software\\Microsoft\\Windows\\CurrentVersion\\Telephony\\Providers";

// Does nothing when the parent cannot be opened and ignores DeleteTree's result, so clearing a key
// that is already gone is harmless.
void DeleteSubkey(std::u16string_view parent, std::u16string_view name) {
    platform::RegistryKey key;
    if (platform::RegistryKey::Open(parent, key) == ERROR_SUCCESS) (void)key.DeleteTree(name);
}

class InstallFlowTest : public ::testing::Test {
protected:
    // Builds the system directory, links the telephony library into it as TAPI32.DLL, makes sure
    // the telephony key exists, and gives the session machine one user, alice.
    InstallFlowTest() : host_(std::make_shared<vxtest::ScriptedDialogHost>()), window_(host_) {
        const std::filesystem::path system = *platform::SystemDirectory();
        std::filesystem::create_directories(system);
        std::filesystem::create_symlink(TAPI32_LIBRARY_PATH, system / "TAPI32.DLL");
        uitest::WriteDword(kTelephonyKey, u"Version", 1);  // the telephony key exists
        machine_.Sessions().SetUsers({{"alice", "Alice", "100"}});
    }

    // The Authorization value the server records: "Basic " plus base64 of "user:password"; an
    // empty password still encodes "agent@acme:".
    std::string Basic(const std::string& user, const std::string& password) {
        return "Basic " + korvex::EncodeBase64(user + ":" + password);
    }

    vxtsptest::SessionMachine machine_;
    std::shared_ptr<vxtest::ScriptedDialogHost> host_;
    platform::ui::HostWindow window_;
};

// A failed silent install leaves its reason for the installer, and never opens a dialog: only
// an absent or empty `setup` does.
TEST_F(InstallFlowTest, TheSilentInstallTakesExactlyThreePiecesOfTheProtectedSetup) {
    const std::string good = Basic("agent@acme", "pa55-word");
    struct Case {
        const char* name;
        std::optional<std::u16string> setup;  // none: no value
        std::optional<std::string> login;     // the credentials that reached the server
        bool dialogShown;
        LONG result;
        std::optional<std::string> reason;  // left for the installer
    };
    // 21 characters plus 600 'x' make 621, which the "too long" case expects to be unreadable
    // rather than split.
    const std::u16string tooLong = u"agent@acme:pa55-word:" + std::u16string(600, u'x');
    const Case cases[] = {
        {"three pieces", u"agent@acme:pa55-word:pbx.korvex.test", good, false, 0, std::nullopt},
        {"trailing colon", u"agent@acme:pa55-word:pbx.korvex.test:", good, false, 0,
         std::nullopt},
        {"empty password", u"agent@acme::pbx.korvex.test", Basic("agent@acme", ""), false,
         LINEERR_OPERATIONFAILED, "the server refused the user name or password (status 401)"},
        {"two pieces", u"agent@acme:pa55-word", std::nullopt, false, LINEERR_OPERATIONFAILED,
         "the preset credentials are malformed: the server is missing"},
        {"four pieces", u"agent@acme:pa55-word:pbx.korvex.test:x", std::nullopt, false,
         LINEERR_OPERATIONFAILED,
         "the preset credentials are malformed: it splits into 4 pieces at ':' (the user name, "
         "the password and the server cannot hold ':')"},
        {"absent", std::nullopt, std::nullopt, true, LINEERR_OPERATIONFAILED, std::nullopt},
        {"empty", u"", std::nullopt, true, LINEERR_OPERATIONFAILED, std::nullopt},
        {"too long", tooLong, std::nullopt, false, LINEERR_OPERATIONFAILED,
         "the preset credentials could not be read"},
    };
    // Each case starts without settings or provider entry, with the token "working" and with the
    // setup value only when the case gives one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeleteSubkey(u"Software", u"korvexTapi");
        DeleteSubkey(kTelephonyKey, u"korvexTessivarTAPI");
        ASSERT_TRUE(korvex::WriteApiToken("working"));
        if (c.setup) {
            ASSERT_EQ(korvex::WriteProtectedSetup(*c.setup), ERROR_SUCCESS);
        }
        // machine_ and host_ live across the loop, so each case checks only the logins and dialogs
        // it added.
        const std::size_t loginsBefore = machine_.AuthAuthorizations().size();
        const std::size_t dialogsBefore = host_->Dialogs().size();
        // Only the cases that open the dialog script it, with Cancel, so the install ends as
        // failed.
        if (c.dialogShown) host_->Script(IDD_CONFIG_DIALOG, {DialogAction::Click(IDCANCEL)});

        CTspUIApp app;
        EXPECT_EQ(app.ProviderInstall(kInstanceId, window_.Handle()), c.result);

        const std::vector<std::string> logins = machine_.AuthAuthorizations();
        if (c.login) {
            ASSERT_EQ(logins.size(), loginsBefore + 1);
            EXPECT_EQ(logins.back(), *c.login);
        } else {
            EXPECT_EQ(logins.size(), loginsBefore);
        }
        EXPECT_EQ(host_->Dialogs().size() > dialogsBefore, c.dialogShown);
        // The setup value is removed whatever the outcome, including the failing and dialog cases.
        EXPECT_FALSE(uitest::ValueExists(kProviderKey, u"setup")) << "setup is gone";
        EXPECT_EQ(korvex::TakeSetupFailure(), c.reason);
        // Success writes the settings, one user from the session machine, the Device5 entry and a
        // device count of 1, and replaces the working token.
        if (c.result == 0) {
            EXPECT_EQ(uitest::ReadText(kSettingsKey, u"UserName"), u"agent@acme");
            EXPECT_EQ(uitest::ReadText(kSettingsKey, u"Server"), u"pbx.korvex.test");
            EXPECT_EQ(uitest::ReadDword(kSettingsKey, u"UserCount"), 1u);
            EXPECT_EQ(uitest::ReadText(kTelephonyKey, u"Device5"), u"korvexTessivarTAPI");
            EXPECT_EQ(uitest::ReadDword(kProviderKey, u"DeviceCount"), 1u);
            EXPECT_NE(korvex::ReadApiToken(), "working");
        } else {
            // No half-made instance: neither the entry nor a raised device count, no settings,
            // and the working token stays.
            EXPECT_FALSE(uitest::ValueExists(kSettingsKey, u"UserCount"));
            EXPECT_FALSE(uitest::ValueExists(kTelephonyKey, u"Device5"));
            EXPECT_FALSE(uitest::ReadDword(kProviderKey, u"DeviceCount").has_value());
            EXPECT_EQ(korvex::ReadApiToken(), "working");
        }
        // The password must not appear anywhere under the local machine, in UTF-16 or UTF-8.
        EXPECT_FALSE(uitest::RegistryHolds(u"pa55-word"));
        // Device5 lives in the telephony key, which the DeleteSubkey calls above leave alone, so
        // it is cleared here before the next case checks its absence.
        platform::RegistryKey telephony;
        ASSERT_EQ(platform::RegistryKey::Open(kTelephonyKey, telephony), ERROR_SUCCESS);
        (void)telephony.DeleteValue(u"Device5");
    }
}

// The Providers list already holds VXTAPI.TSP, so the install is refused before any login or
// dialog, and the setup value is kept.
TEST_F(InstallFlowTest, ASecondInstanceIsRefused) {
    uitest::WriteDword(kProvidersKey, u"NumProviders", 1);
    uitest::WriteDword(kProvidersKey, u"NextProviderID", 4);
    uitest::WriteText(kProvidersKey, u"ProviderFileName0", u"VXTAPI.TSP");
    uitest::WriteDword(kProvidersKey, u"ProviderID0", 3);
    ASSERT_EQ(korvex::WriteProtectedSetup(u"agent@acme:pa55-word:pbx.korvex.test"), ERROR_SUCCESS);
    CTspUIApp app;
    EXPECT_EQ(app.ProviderInstall(kInstanceId, window_.Handle()), LINEERR_NOMULTIPLEINSTANCE);
    EXPECT_TRUE(machine_.AuthAuthorizations().empty());
    EXPECT_TRUE(host_->Dialogs().empty());
    EXPECT_FALSE(uitest::ValueExists(kTelephonyKey, u"Device5"));
    EXPECT_TRUE(korvex::ReadProtectedSetup().has_value()) << "left for the listed instance";
}

}  // namespace
