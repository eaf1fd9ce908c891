// The configuration through the dialogs, with the scripted host against the simulator.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "client/ApiTokenStore.h"
#include "client/Base64.h"
#include "platform/WideText.h"
#include "platform/ui/DialogHost.h"
#include "tapi/TapiResults.h"
#include "tests/support/ScriptedDialogHost.h"
#include "tests/ui/RegistryProbe.h"
#include "tests/vxtsp/SessionMachine.h"
#include "vxtsp/UI/ConfigureFlow.h"
#include "vxtsp/UI/SettingsWriters.h"
#include "vxtsp/UI/resource.h"

namespace {

using korvex::UserEntry;
using kx::proto::auth::AuthResponseV3;
using uitest::kSettingsKey;
using uitest::kUsersKey;
using vxtest::DialogAction;

// Directory entries are user name, display name and extension. The selection dialogs list them by
// display name.
const vxsim::DirectoryUser kAlice{"alice", "Alice", "100"};
const vxsim::DirectoryUser kBob{"bob", "Bob", "101"};
const vxsim::DirectoryUser kCarol{"carol", "Carol", "102"};

// One scripted showing of the configuration dialog: it types user name, password and server, then
// clicks OK.
std::vector<DialogAction> TypeCredentials(const char16_t* password = u"pa55-word") {
    return {DialogAction::Type(IDC_USER_NAME, u"agent@acme"),
            DialogAction::Type(IDC_PASSWORD, password),
            DialogAction::Type(IDC_SERVER, u"pbx.korvex.test"), DialogAction::Click(IDOK)};
}

// Builds the registry path kUsersKey\UserN from a single character, so index 1 gives "\User1".
// Only indexes 0 and 1 are used here.
std::u16string UserKey(int index) {
    return std::u16string(kUsersKey) + u"\\User" + std::u16string(1, char16_t(u'0' + index));
}

// Members are built in declaration order. machine_ therefore exists before the dialogs run and
// outlives them, and host_ is made before window_, which is constructed from it.
class ConfigureFlowTest : public ::testing::Test {
protected:
    ConfigureFlowTest() : host_(std::make_shared<vxtest::ScriptedDialogHost>()), window_(host_) {}

    LONG Configure() { return vxtspui::RunConfigDialog(window_.Handle()); }
    // Saves a configuration as an earlier run would have left it: doE123 on, users bob and zed, an
    // installation id and no password. The tests then check that UserCount 2 and the keys User0
    // and User1 survive a cancel or a failure.
    void SaveEarlierConfiguration() {
        ConfigSettings settings;
        settings.userName = u"agent@acme";
        settings.server = u"pbx.korvex.test";
        settings.doE123 = true;
        vxtspui::SaveSettings(settings, {{u"bob", u"Bob", u"101"}, {u"zed", u"Zed", u"199"}},
                              u"00112233445566778899AABBCCDDEEFF");
    }

    vxtsptest::SessionMachine machine_;
    std::shared_ptr<vxtest::ScriptedDialogHost> host_;
    platform::ui::HostWindow window_;
};

// A dialog the window system could not make (no window system here, no host for the owner)
// ends the flow as a cancel would, and the event log says the dialog was never shown, with the
// system's error code, rather than leaving "Showing configuration dialog" as the last word.
TEST_F(ConfigureFlowTest, ADialogThatCannotBeShownIsLoggedAsAnError) {
    // A null owner window shows no dialog, so the host records nothing. The log gets exactly two
    // entries, the second carrying error 0, and the saved user name remains.
    SaveEarlierConfiguration();
    EXPECT_EQ(vxtspui::RunConfigDialog(nullptr), LINEERR_OPERATIONFAILED);
    EXPECT_TRUE(host_->Sequence().empty());
    EXPECT_EQ(machine_.EventLogTexts(),
              (std::vector<std::u16string>{u"Showing configuration dialog",
                                           u"The configuration dialog could not be shown, "
                                           u"error=0"}));
    EXPECT_EQ(uitest::ReadText(kSettingsKey, u"UserName"), u"agent@acme");
}

// The name typed before Cancel is discarded. No login is attempted, and the settings and token
// stay as saved. The one showing was prefilled from the saved settings with an empty password and
// E.123 checked.
TEST_F(ConfigureFlowTest, CancelChangesNothing) {
    SaveEarlierConfiguration();
    ASSERT_TRUE(korvex::WriteApiToken("earlier-token"));
    host_->Script(IDD_CONFIG_DIALOG,
                  {DialogAction::Type(IDC_USER_NAME, u"someone"), DialogAction::Click(IDCANCEL)});
    EXPECT_EQ(Configure(), LINEERR_OPERATIONFAILED);
    EXPECT_TRUE(machine_.AuthAuthorizations().empty());
    EXPECT_EQ(uitest::ReadText(kSettingsKey, u"UserName"), u"agent@acme");
    EXPECT_EQ(uitest::ReadDword(kSettingsKey, u"UserCount"), 2u);
    EXPECT_EQ(uitest::Subkeys(kUsersKey), (std::vector<std::u16string>{u"User0", u"User1"}));
    EXPECT_EQ(korvex::ReadApiToken(), "earlier-token");
    const auto shown = host_->Dialogs();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].texts.at(IDC_USER_NAME), u"agent@acme");
    EXPECT_EQ(shown[0].texts.at(IDC_PASSWORD), u"");
    EXPECT_TRUE(shown[0].checks.at(IDC_USE_E123));
}

// Cancel writes nothing, also after a login: one that failed (a mistyped password, a short
// outage) leaves the working token, and so does one that succeeded, whose token goes only with
// the settings it belongs to.
TEST_F(ConfigureFlowTest, CancelAfterALoginKeepsTheWorkingTokenAndSettings) {
    // sequence lists the host's record of what was shown, dialogs by number and message boxes by
    // caption. A null answer leaves the simulator's default authentication, which refuses the
    // password "wrong".
    struct Case {
        const char* name;
        std::optional<vxsim::AuthAnswer> answer;
        const char16_t* password;
        std::vector<vxsim::DirectoryUser> users;
        std::vector<std::string> sequence;
    };
    const Case cases[] = {
        {"mistyped password", std::nullopt, u"wrong", {kAlice},
         {"dialog 101", "box Configuration Error", "dialog 101"}},
        {"server unreachable", vxsim::AuthAnswer::Drop(), u"pa55-word", {kAlice},
         {"dialog 101", "box Configuration Error", "dialog 101"}},
        {"selection cancelled", std::nullopt, u"pa55-word", {kAlice, kBob},
         {"dialog 101", "dialog 102"}},
    };
    // Each case re-saves the configuration and token and gets a new host and window. Scripts that
    // are not used, such as the second configuration showing in the selection case, end with that
    // host.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SaveEarlierConfiguration();
        ASSERT_TRUE(korvex::WriteApiToken("earlier-token"));
        machine_.Sessions().SetUsers(c.users);
        if (c.answer) machine_.Simulator().Auth().Script(*c.answer);
        // machine_ is shared by all cases, so the authentication count is taken before the run and
        // each case must add exactly one.
        const std::size_t loginsBefore = machine_.AuthAuthorizations().size();
        const auto host = std::make_shared<vxtest::ScriptedDialogHost>();
        const platform::ui::HostWindow window(host);
        host->Script(IDD_CONFIG_DIALOG, TypeCredentials(c.password));
        host->Script(IDD_CONFIG_DIALOG, {DialogAction::Click(IDCANCEL)});
        host->Script(IDD_SELECT_USERS_DIALOG, {DialogAction::Click(IDCANCEL)});

        // The run uses this case's window, not the fixture's, so only this case's scripts apply.
        EXPECT_EQ(vxtspui::RunConfigDialog(window.Handle()), LINEERR_OPERATIONFAILED);
        EXPECT_EQ(host->Sequence(), c.sequence);
        EXPECT_EQ(machine_.AuthAuthorizations().size(), loginsBefore + 1);
        EXPECT_EQ(korvex::ReadApiToken(), "earlier-token");
        EXPECT_EQ(uitest::ReadText(kSettingsKey, u"UserName"), u"agent@acme");
        EXPECT_EQ(uitest::ReadDword(kSettingsKey, u"UserCount"), 2u);
        EXPECT_EQ(uitest::Subkeys(kUsersKey), (std::vector<std::u16string>{u"User0", u"User1"}));
    }
}

// A user of the telephone system whose name and password are not ASCII logs in (UTF-8 Basic
// credentials, as the server compares them) and is saved as typed.
TEST_F(ConfigureFlowTest, AUserWithANonAsciiNameLogsIn) {
    machine_.Sessions().SetUsers({kAlice});
    const std::u16string name = platform::Utf8ToUtf16(vxtsptest::kNonAsciiLoginName);
    const std::u16string password = platform::Utf8ToUtf16(vxtsptest::kNonAsciiLoginPassword);
    host_->Script(IDD_CONFIG_DIALOG, {DialogAction::Type(IDC_USER_NAME, name),
                                      DialogAction::Type(IDC_PASSWORD, password),
                                      DialogAction::Type(IDC_SERVER, u"pbx.korvex.test"),
                                      DialogAction::Click(IDOK)});
    EXPECT_EQ(Configure(), 0);
    EXPECT_EQ(host_->Sequence(), (std::vector<std::string>{"dialog 101"}));
    // The Basic credentials are the base64 of the UTF-8 name, a colon and the UTF-8 password. The
    // settings keep the name as typed in UTF-16.
    EXPECT_EQ(machine_.AuthAuthorizations(),
              (std::vector<std::string>{
                  "Basic " + korvex::EncodeBase64(std::string(vxtsptest::kNonAsciiLoginName) + ":" +
                                                  vxtsptest::kNonAsciiLoginPassword)}));
    EXPECT_EQ(uitest::ReadText(kSettingsKey, u"UserName"), name);
    // A successful run with one user stores the new API token.
    EXPECT_FALSE(korvex::ReadApiToken().empty());
}

TEST_F(ConfigureFlowTest, ARefusedLoginShowsTheErrorAndTheDialogAgainWithWhatWasTyped) {
    machine_.Sessions().SetUsers({kAlice});
    std::u16string passwordShownAgain;
    host_->Script(IDD_CONFIG_DIALOG, TypeCredentials(u"wrong"));
    // The second showing reads the password item before cancelling. The host's record of that
    // showing holds "*****", while the dialog item still holds the typed "wrong".
    host_->Script(IDD_CONFIG_DIALOG, {DialogAction::Do([&](platform::ui::DialogModel& dialog) {
                                          passwordShownAgain = dialog.ItemText(IDC_PASSWORD);
                                      }),
                                      DialogAction::Click(IDCANCEL)});
    EXPECT_EQ(Configure(), LINEERR_OPERATIONFAILED);
    EXPECT_EQ(host_->Sequence(),
              (std::vector<std::string>{"dialog 101", "box Configuration Error", "dialog 101"}));
    const auto boxes = host_->MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, u"Invalid credentials, or timeout.");
    EXPECT_EQ(boxes[0].type, MB_OK);
    const auto shown = host_->Dialogs();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1].texts.at(IDC_USER_NAME), u"agent@acme");
    EXPECT_EQ(shown[1].texts.at(IDC_SERVER), u"pbx.korvex.test");
    EXPECT_EQ(shown[1].texts.at(IDC_PASSWORD), u"*****");
    EXPECT_EQ(passwordShownAgain, u"wrong");
    // With no earlier configuration and a refused login, UserCount is never written.
    EXPECT_FALSE(uitest::ValueExists(kSettingsKey, u"UserCount"));
}

TEST_F(ConfigureFlowTest, ARateLimitedLoginSaysHowManySecondsToWait) {
    machine_.Sessions().SetUsers({kAlice});
    // Status 503 with "30" gives a warning box naming 30 seconds. The retyped second showing then
    // succeeds, so the scripted answer covers only the first login.
    machine_.Simulator().Auth().Script(vxsim::AuthAnswer::Status(503, "30"));
    host_->Script(IDD_CONFIG_DIALOG, TypeCredentials());
    host_->Script(IDD_CONFIG_DIALOG, TypeCredentials());
    EXPECT_EQ(Configure(), 0);
    const auto boxes = host_->MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, u"Rate Limit Error");
    EXPECT_EQ(boxes[0].text,
              u"Authentication failed due to rate limiting. Please try again in 30 seconds.");
    EXPECT_EQ(boxes[0].type, MB_ICONWARNING);
}

// With one server user the selection dialog is skipped. The saved list shrinks from two keys to
// User0 alone, the earlier installation id is kept, and the password is found nowhere in the
// registry.
TEST_F(ConfigureFlowTest, ASingleUserIsSavedWithoutTheSelectionDialog) {
    SaveEarlierConfiguration();
    machine_.Sessions().SetUsers({kCarol});
    host_->Script(IDD_CONFIG_DIALOG, TypeCredentials());
    EXPECT_EQ(Configure(), 0);
    EXPECT_EQ(host_->Sequence(), (std::vector<std::string>{"dialog 101"}));
    EXPECT_EQ(uitest::ReadDword(kSettingsKey, u"UserCount"), 1u);
    EXPECT_EQ(uitest::Subkeys(kUsersKey), (std::vector<std::u16string>{u"User0"}));
    EXPECT_EQ(uitest::ReadText(UserKey(0), u"UserName"), u"carol");
    EXPECT_EQ(uitest::ReadText(kSettingsKey, u"InstallationId"),
              u"00112233445566778899AABBCCDDEEFF");
    EXPECT_FALSE(uitest::RegistryHolds(u"pa55-word"));
    const std::vector<std::u16string> log = machine_.EventLogTexts();
    EXPECT_EQ(log.front(), u"Showing configuration dialog");
}

// Removing everyone and clicking OK raises an error box. The selection dialog then comes back from
// the saved users, not from the emptied list. Zed is no longer on the server, so he is dropped,
// and adding Carol saves bob then carol.
TEST_F(ConfigureFlowTest, OkWithNobodySelectedAsksAgainFromTheSavedUsers) {
    SaveEarlierConfiguration();
    machine_.Sessions().SetUsers({kAlice, kBob, kCarol});
    host_->Script(IDD_CONFIG_DIALOG, TypeCredentials());
    host_->Script(IDD_SELECT_USERS_DIALOG,
                  {DialogAction::Click(IDC_REMOVE_ALL_USERS), DialogAction::Click(IDOK)});
    host_->Script(IDD_SELECT_USERS_DIALOG,
                  {DialogAction::Select(IDC_AVAILABLE_USERS, u"Carol"),
                   DialogAction::Click(IDC_ADD_USERS), DialogAction::Click(IDOK)});
    EXPECT_EQ(Configure(), 0);
    EXPECT_EQ(host_->Sequence(),
              (std::vector<std::string>{"dialog 101", "dialog 102", "box Configuration Error",
                                        "dialog 102"}));
    EXPECT_EQ(host_->MessageBoxes()[0].text, u"You must select at least one user.");
    const auto shown = host_->Dialogs();
    ASSERT_EQ(shown.size(), 3u);
    // Both showings start from the saved selection (bob; zed is gone from the server).
    for (int showing : {1, 2}) {
        EXPECT_EQ(shown[showing].lists.at(IDC_SELECTED_USERS),
                  (std::vector<std::u16string>{u"Bob"}));
        EXPECT_EQ(shown[showing].lists.at(IDC_AVAILABLE_USERS),
                  (std::vector<std::u16string>{u"Alice", u"Carol"}));
    }
    // Saved in the order chosen: the saved bob first, carol after him; zed's key is gone.
    EXPECT_EQ(uitest::ReadDword(kSettingsKey, u"UserCount"), 2u);
    EXPECT_EQ(uitest::Subkeys(kUsersKey), (std::vector<std::u16string>{u"User0", u"User1"}));
    EXPECT_EQ(uitest::ReadText(UserKey(0), u"UserName"), u"bob");
    EXPECT_EQ(uitest::ReadText(UserKey(1), u"UserName"), u"carol");
}

// Showings 0 and 2 are the configuration dialog, 1 and 3 the selection dialog. Carol was picked
// before Alice, but the saved users come back as Alice, Carol, and the cancelled second selection
// writes nothing.
TEST_F(ConfigureFlowTest, SavedUsersComeBackPreselectedNextTime) {
    machine_.Sessions().SetUsers({kAlice, kBob, kCarol});
    host_->Script(IDD_CONFIG_DIALOG, TypeCredentials());
    host_->Script(IDD_SELECT_USERS_DIALOG,
                  {DialogAction::Select(IDC_AVAILABLE_USERS, u"Carol"),
                   DialogAction::Select(IDC_AVAILABLE_USERS, u"Alice"),
                   DialogAction::Click(IDC_ADD_USERS), DialogAction::Click(IDOK)});
    ASSERT_EQ(Configure(), 0);
    host_->Script(IDD_CONFIG_DIALOG, TypeCredentials());
    host_->Script(IDD_SELECT_USERS_DIALOG, {DialogAction::Click(IDCANCEL)});
    EXPECT_EQ(Configure(), LINEERR_OPERATIONFAILED);
    const auto shown = host_->Dialogs();
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ(shown[3].lists.at(IDC_SELECTED_USERS),
              (std::vector<std::u16string>{u"Alice", u"Carol"}));
    EXPECT_EQ(shown[3].lists.at(IDC_AVAILABLE_USERS), (std::vector<std::u16string>{u"Bob"}));
    // The cancelled selection left the saved users as they were (in the list's order).
    EXPECT_EQ(uitest::ReadText(UserKey(0), u"UserName"), u"alice");
    EXPECT_EQ(uitest::ReadText(UserKey(1), u"UserName"), u"carol");
    // The second configuration showing is prefilled with the user name the first run saved.
    EXPECT_EQ(host_->Dialogs()[2].texts.at(IDC_USER_NAME), u"agent@acme");
}

// Clicking the checkbox clears the saved E.123 flag before a refused login. The second showing
// keeps the cleared box rather than the saved value, and its OK succeeds and saves doE123 as 0.
TEST_F(ConfigureFlowTest, TheE123ChoiceShownAgainAfterAFailedLoginIsTheOneSaved) {
    SaveEarlierConfiguration();  // doE123 1
    machine_.Sessions().SetUsers({kAlice});
    machine_.Simulator().Auth().Script(
        vxsim::AuthAnswer::Outcome(200, AuthResponseV3::OUTCOME_NOT_AUTHENTICATED));
    std::vector<DialogAction> clearBox = TypeCredentials();
    clearBox.insert(clearBox.begin(), DialogAction::Click(IDC_USE_E123));
    host_->Script(IDD_CONFIG_DIALOG, clearBox);
    host_->Script(IDD_CONFIG_DIALOG, {DialogAction::Click(IDOK)});
    EXPECT_EQ(Configure(), 0);
    const auto shown = host_->Dialogs();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_TRUE(shown[0].checks.at(IDC_USE_E123));
    EXPECT_FALSE(shown[1].checks.at(IDC_USE_E123));
    EXPECT_EQ(uitest::ReadDword(kSettingsKey, u"doE123"), 0u);
}

TEST_F(ConfigureFlowTest, ADialogThatCannotBeShownIsACancel) {
    SaveEarlierConfiguration();
    machine_.Sessions().SetUsers({kAlice});
    // With no desktop host and no owner window, no dialog can appear. The flow fails, no login is
    // attempted, and both saved users remain.
    platform::ui::SetDesktopHost(nullptr);
    EXPECT_EQ(vxtspui::RunConfigDialog(nullptr), LINEERR_OPERATIONFAILED);
    EXPECT_TRUE(machine_.AuthAuthorizations().empty());
    EXPECT_EQ(uitest::ReadDword(kSettingsKey, u"UserCount"), 2u);
}

}  // namespace
