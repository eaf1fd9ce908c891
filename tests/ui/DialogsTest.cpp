// The two dialogs as a person meets them through the scripted host: the templates the resource
// script gives, the credentials dialog, and the user-selection dialog.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/DialogHost.h"
#include "tests/support/ScopedMachineRoot.h"
#include "tests/support/ScriptedDialogHost.h"
#include "tests/support/UiDialogControls.h"
#include "vxtsp/UI/CConfigDlg.h"
#include "vxtsp/UI/SelectUsersDialog.h"
#include "vxtsp/UI/UiResources.h"
#include "vxtsp/UI/resource.h"

namespace {

using korvex::UserEntry;
using platform::ui::ControlClass;
using vxtest::DialogAction;

// Each test gets a fresh ScopedMachineRoot, a scripted host and a HostWindow bound to that host;
// dialogs parented to window_.Handle() are driven by the host's scripts.
class DialogsTest : public ::testing::Test {
protected:
    // window_ is built from host_, which works only because host_ is declared before window_;
    // swapping the two members would hand the window an empty pointer.
    DialogsTest() : host_(std::make_shared<vxtest::ScriptedDialogHost>()), window_(host_) {}

    // Declared first, so it is built before the host and window and destroyed after them.
    vxtest::ScopedMachineRoot root_;
    std::shared_ptr<vxtest::ScriptedDialogHost> host_;
    platform::ui::HostWindow window_;
};

TEST(DialogTemplatesTest, TheResourceScriptGivesBothDialogsTheirControls) {
    const auto* credentials = UiResources().Dialog(101);
    const auto* selection = UiResources().Dialog(102);
    ASSERT_NE(credentials, nullptr);
    ASSERT_NE(selection, nullptr);
    EXPECT_EQ(credentials->caption, u"korvex Credentials");
    EXPECT_EQ(credentials->style, 0x90C800C0u);
    EXPECT_EQ(credentials->exStyle, WS_EX_APPWINDOW);
    EXPECT_EQ(credentials->cx, 219);
    EXPECT_EQ(credentials->cy, 166);
    EXPECT_EQ(credentials->fontFace, u"MS Sans Serif");
    EXPECT_EQ(credentials->charSet, 1);
    EXPECT_EQ(selection->caption, u"Select Users");
    EXPECT_EQ(selection->style, 0x80C800C0u);
    EXPECT_EQ(selection->exStyle, 0u);
    EXPECT_EQ(selection->cx, 310);
    EXPECT_EQ(selection->cy, 257);
    EXPECT_EQ(selection->fontFace, u"Microsoft Sans Serif");
    EXPECT_EQ(selection->fontWeight, 400);
    // index[0] counts the rows matched in the credentials template and index[1] those in the
    // selection template; row.dialog - 101 maps 101 to 0 and 102 to 1.
    std::size_t index[2] = {0, 0};
    for (const vxtest::UiDialogControl& row : vxtest::UiDialogControls()) {
        const auto* dialog = row.dialog == 101 ? credentials : selection;
        std::size_t& next = index[row.dialog - 101];
        SCOPED_TRACE(testing::Message() << row.dialog << " control " << next);
        // Stops before reading past the template when the table lists more controls than it holds.
        ASSERT_LT(next, dialog->controls.size());
        const auto& control = dialog->controls[next++];
        EXPECT_EQ(control.id, row.id);
        EXPECT_EQ(control.controlClass, row.controlClass);
        EXPECT_EQ(control.text, row.text);
        EXPECT_EQ(control.x, row.x);
        EXPECT_EQ(control.y, row.y);
        EXPECT_EQ(control.cx, row.cx);
        EXPECT_EQ(control.cy, row.cy);
        EXPECT_EQ(control.style, row.style);
    }
    // The final counts catch the opposite case, a template with controls the table does not list.
    EXPECT_EQ(index[0], credentials->controls.size());
    EXPECT_EQ(index[1], selection->controls.size());
}

TEST_F(DialogsTest, CredentialsDialogShowsItsValuesMaskedAndReturnsWhatWasTyped) {
    CConfigDlg dialog(window_.Handle());
    dialog.userName = u"agent";
    dialog.server = u"pbx.korvex.test";
    dialog.password = u"old";
    // The script types a user name and password, then clicks OK; the server field is never
    // touched, so it keeps its preset value.
    host_->Script(IDD_CONFIG_DIALOG,
                  {DialogAction::Type(IDC_USER_NAME, u"agent@acme"),
                   DialogAction::Type(IDC_PASSWORD, u"pa55-word"), DialogAction::Click(IDOK)});
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.userName, u"agent@acme");
    EXPECT_EQ(dialog.password, u"pa55-word");
    EXPECT_EQ(dialog.server, u"pbx.korvex.test");

    // Shown dialogs are recorded as first displayed, before the script's typing, so they hold the
    // values set before DoModal.
    const std::vector<vxtest::ShownDialog> shown = host_->Dialogs();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].caption, u"korvex Credentials");
    EXPECT_EQ(shown[0].texts.at(IDC_VERSION_TEXT), u"7.R211_fb2cecc");
    EXPECT_EQ(shown[0].texts.at(IDC_PROMPT_TEXT), u"Please enter your korvex credentials");
    EXPECT_EQ(shown[0].texts.at(IDC_USER_NAME), u"agent");
    // The preset password "old" (three characters) shows as "***", one mask character per
    // character.
    EXPECT_EQ(shown[0].texts.at(IDC_PASSWORD), u"***");
    EXPECT_EQ(shown[0].texts.at(IDC_SERVER), u"pbx.korvex.test");
}

// Cancel after typing, closing the window and having no script all end as IDCANCEL, and userName
// stays "kept" each time, so typed text reaches the fields only on OK.
TEST_F(DialogsTest, CredentialsDialogEndsOnlyWithOkAsOk) {
    struct Row {
        const char* name;
        std::vector<DialogAction> script;
        INT_PTR result;
    };
    const std::vector<Row> rows = {
        {"cancel",
         {DialogAction::Type(IDC_USER_NAME, u"x"), DialogAction::Click(IDCANCEL)},
         IDCANCEL},
        {"window closed", {DialogAction::Close()}, IDCANCEL},
        {"no script", {}, IDCANCEL},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CConfigDlg dialog(window_.Handle());
        dialog.userName = u"kept";
        // With an empty row no script is registered, and the dialog still ends as IDCANCEL.
        if (!row.script.empty()) host_->Script(IDD_CONFIG_DIALOG, row.script);
        EXPECT_EQ(dialog.DoModal(), row.result);
        EXPECT_EQ(dialog.userName, u"kept");
    }
    // With a parent handle that did not come from window_, DoModal returns -1.
    CConfigDlg unshown(reinterpret_cast<HWND>(std::uintptr_t{0x7}));
    EXPECT_EQ(unshown.DoModal(), -1);
}

// One dialog object is shown twice; useE123 is both what the box starts with and where the choice
// is stored.
TEST_F(DialogsTest, E123BoxShowsTheChoiceEachTimeTheDialogOpens) {
    CConfigDlg dialog(window_.Handle());
    dialog.useE123 = false;
    host_->Script(IDD_CONFIG_DIALOG,
                  {DialogAction::Click(IDC_USE_E123), DialogAction::Click(IDOK)});
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_TRUE(dialog.useE123);
    // Shown again (after a failed login): the box shows what the person chose.
    host_->Script(IDD_CONFIG_DIALOG, {DialogAction::Click(IDOK)});
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_TRUE(dialog.useE123);
    const std::vector<vxtest::ShownDialog> shown = host_->Dialogs();
    ASSERT_EQ(shown.size(), 2u);
    // The first showing starts unchecked from false; the second starts checked because the first
    // OK stored true.
    EXPECT_FALSE(shown[0].checks.at(IDC_USE_E123));
    EXPECT_TRUE(shown[1].checks.at(IDC_USE_E123));
}

// bob's display name is lower case, and the two Support entries share a display name with
// different ids; both cases drive the list tests below.
const UserEntry kListedAlice{u"alice", u"Alice", u"100"};
const UserEntry kListedBob{u"bob", u"bob", u"101"};
const UserEntry kListedCarol{u"carol", u"Carol", u"102"};
const UserEntry kListedSupportA{u"s1", u"Support", u"200"};
const UserEntry kListedSupportB{u"s2", u"Support", u"201"};

TEST_F(DialogsTest, SelectionListsShowDisplayNamesSortedAndOkReturnsTheChosenOrder) {
    SelectUsersDialog dialog(window_.Handle());
    dialog.SetUsers({kListedCarol, kListedAlice, kListedBob}, {kListedCarol});
    host_->Script(
        IDD_SELECT_USERS_DIALOG,
        {DialogAction::Select(IDC_AVAILABLE_USERS, u"bob"), DialogAction::Click(IDC_ADD_USERS),
         DialogAction::DoubleClick(IDC_AVAILABLE_USERS, u"Alice"), DialogAction::Click(IDOK)});
    EXPECT_EQ(dialog.DoModal(), IDOK);
    // Selected users are appended in the order they were moved: Carol was preset, bob came by the
    // button, Alice by a double click.
    EXPECT_EQ(dialog.GetSelectedUsers(),
              (std::vector<UserEntry>{kListedCarol, kListedBob, kListedAlice}));
    const std::vector<vxtest::ShownDialog> shown = host_->Dialogs();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].caption, u"Select Users");
    // The lists are recorded at opening, so they show the state SetUsers gave before any scripted
    // action.
    EXPECT_EQ(shown[0].lists.at(IDC_AVAILABLE_USERS),
              (std::vector<std::u16string>{u"Alice", u"bob"}));
    EXPECT_EQ(shown[0].lists.at(IDC_SELECTED_USERS), (std::vector<std::u16string>{u"Carol"}));
}

// Every row starts from the same SetUsers: Alice already selected; bob and both Support entries
// available.
TEST_F(DialogsTest, SelectionButtonsMoveUsersBetweenTheLists) {
    struct Row {
        const char* name;
        std::vector<DialogAction> script;
        std::vector<UserEntry> selected;
    };
    const std::vector<Row> rows = {
        {"> with nothing selected", {DialogAction::Click(IDC_ADD_USERS)}, {kListedAlice}},
        {"one of two equal names moves both",
         {DialogAction::Select(IDC_AVAILABLE_USERS, u"Support"),
          DialogAction::Click(IDC_ADD_USERS)},
         {kListedAlice, kListedSupportA, kListedSupportB}},
        {">> then <<",
         {DialogAction::Click(IDC_ADD_ALL_USERS), DialogAction::Click(IDC_REMOVE_ALL_USERS)},
         {}},
        {"< and a double click on the right",
         {DialogAction::Click(IDC_ADD_ALL_USERS), DialogAction::Select(IDC_SELECTED_USERS, u"bob"),
          DialogAction::Click(IDC_REMOVE_USERS),
          DialogAction::DoubleClick(IDC_SELECTED_USERS, u"Alice")},
         {kListedSupportA, kListedSupportB}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SelectUsersDialog dialog(window_.Handle());
        dialog.SetUsers({kListedSupportA, kListedAlice, kListedBob, kListedSupportB},
                        {kListedAlice});
        // A copy, so OK can be appended without touching the const row.
        std::vector<DialogAction> script = row.script;
        script.push_back(DialogAction::Click(IDOK));
        host_->Script(IDD_SELECT_USERS_DIALOG, script);
        EXPECT_EQ(dialog.DoModal(), IDOK);
        EXPECT_EQ(dialog.GetSelectedUsers(), row.selected);
    }
}

// The Do action runs inside the open dialog, reading the lists between the scripted clicks.
TEST_F(DialogsTest, AllThereAndBackShowsEveryUserAvailableInTheSelectedOrder) {
    SelectUsersDialog dialog(window_.Handle());
    dialog.SetUsers({kListedAlice, kListedBob, kListedCarol}, {kListedCarol});
    std::vector<std::u16string> available;
    host_->Script(
        IDD_SELECT_USERS_DIALOG,
        {DialogAction::Click(IDC_ADD_ALL_USERS), DialogAction::Click(IDC_REMOVE_ALL_USERS),
         DialogAction::Do([&](platform::ui::DialogModel& model) {
             // ListText gives the entries in display order, which is sorted: "bob" lands between
             // "Alice" and "Carol", so the order ignores case.
             for (int i = 0; i < model.ListCount(IDC_AVAILABLE_USERS); ++i) {
                 available.push_back(model.ListText(IDC_AVAILABLE_USERS, i));
             }
             EXPECT_EQ(model.ListCount(IDC_SELECTED_USERS), 0);
         }),
         DialogAction::Click(IDC_ADD_ALL_USERS), DialogAction::Click(IDOK)});
    EXPECT_EQ(dialog.DoModal(), IDOK);
    // The list box sorts what it shows; the users keep the order they were moved in.
    EXPECT_EQ(available, (std::vector<std::u16string>{u"Alice", u"bob", u"Carol"}));
    // The first >> appends Alice and bob after Carol; << moves all three back in that order; the
    // second >> appends them again as Carol, Alice, bob.
    EXPECT_EQ(dialog.GetSelectedUsers(),
              (std::vector<UserEntry>{kListedCarol, kListedAlice, kListedBob}));
}

}  // namespace
