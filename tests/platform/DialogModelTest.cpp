// The dialog stand-in: controls behaving as their Windows classes do, and the owner windows
// that decide which host shows a dialog.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/DialogHost.h"
#include "platform/ui/DialogModel.h"
#include "platform/ui/Dialogs.h"

namespace {

using platform::ui::ControlClass;
using platform::ui::ControlTemplate;
using platform::ui::DialogModel;
using platform::ui::DialogTemplate;
using platform::ui::DialogWindow;

// Ids of the test dialog's controls, passed to every per-control call on the model; they sit
// beside IDOK and IDCANCEL in the template.
constexpr int kName = 10;
constexpr int kSecret = 11;
constexpr int kBox = 12;
constexpr int kSorted = 13;
constexpr int kPlain = 14;
constexpr int kQuiet = 15;
constexpr int kLabel = 16;

// The styles decide the behaviour tested below: ES_PASSWORD masks kSecret, BS_AUTOCHECKBOX lets
// kBox toggle itself, LBS_SORT orders kSorted, LBS_MULTIPLESEL lets kSorted and kQuiet hold
// several selections, and LBS_NOTIFY decides which lists report double clicks.
constexpr ControlTemplate kControls[] = {
    {IDOK, ControlClass::kButton, u"OK", 0, 0, 10, 10, WS_CHILD | BS_DEFPUSHBUTTON, 0},
    {IDCANCEL, ControlClass::kButton, u"Cancel", 0, 0, 10, 10, WS_CHILD | BS_PUSHBUTTON, 0},
    {kName, ControlClass::kEdit, u"start", 0, 0, 10, 10, WS_CHILD, 0},
    {kSecret, ControlClass::kEdit, u"", 0, 0, 10, 10, WS_CHILD | ES_PASSWORD, 0},
    {kBox, ControlClass::kButton, u"Box", 0, 0, 10, 10, WS_CHILD | BS_AUTOCHECKBOX, 0},
    {kSorted, ControlClass::kListBox, u"", 0, 0, 10, 10,
     WS_CHILD | LBS_SORT | LBS_MULTIPLESEL | LBS_NOTIFY, 0},
    {kPlain, ControlClass::kListBox, u"", 0, 0, 10, 10, WS_CHILD | LBS_NOTIFY, 0},
    {kQuiet, ControlClass::kListBox, u"", 0, 0, 10, 10, WS_CHILD | LBS_MULTIPLESEL, 0},
    {kLabel, ControlClass::kStatic, u"Label", 0, 0, 10, 10, WS_CHILD, 0},
};
// The single dialog, id 7, which the host tests ask for; asking for id 8 finds no template.
constexpr DialogTemplate kDialogs[] = {
    {7, u"Test", 100, 100, WS_POPUP, 0, 8, u"Face", 0, 0, kControls},
};
// The resource table RunModalDialog searches for a dialog id.
constexpr platform::ui::ModuleResources kResources{kDialogs};

// Records every command; ends the dialog on IDOK and IDCANCEL.
class RecordingProcedure : public platform::ui::DialogProcedure {
public:
    // One entry per Command call; checkedAtCommand captures kBox's state at the moment the
    // procedure is told, which is how the check-box test shows the toggle came first.
    struct Recorded {
        int id;
        int notification;
        bool checkedAtCommand;
    };

    // inits lets the fixture show that Start initialises exactly once; onInit lets a test act on
    // the window while it opens, such as ending it before any host runs.
    void InitDialog(DialogWindow& window) override {
        ++inits;
        if (onInit) onInit(window);
    }
    // Ending on IDOK or IDCANCEL is what makes a host's click on either button become the dialog's
    // result.
    void Command(DialogWindow& window, int id, int notification) override {
        commands.push_back({id, notification, window.IsChecked(kBox)});
        if (id == IDOK || id == IDCANCEL) window.EndDialog(id);
    }

    int inits = 0;
    std::vector<Recorded> commands;
    std::function<void(DialogWindow&)> onInit;
};

class DialogModelTest : public ::testing::Test {
protected:
    // procedure_ is declared before model_, so it is built first and destroyed last, outliving the
    // model that refers to it; Start runs InitDialog here so each test begins with an initialised
    // dialog.
    DialogModelTest() : model_(kDialogs[0], procedure_) { model_.Start(); }

    RecordingProcedure procedure_;
    DialogModel model_;
};

TEST_F(DialogModelTest, StartsWithTheTemplateTextsAndInitialisesOnce) {
    EXPECT_EQ(procedure_.inits, 1);
    EXPECT_EQ(model_.ItemText(kName), u"start");
    EXPECT_EQ(model_.ItemText(kLabel), u"Label");
    EXPECT_EQ(model_.ListCount(kSorted), 0);
    EXPECT_FALSE(model_.Ended());
    // Before the dialog ends, its result reads -1.
    EXPECT_EQ(model_.Result(), -1);
}

TEST_F(DialogModelTest, PasswordEditIsMaskedOnScreenButReadableToTheDialog) {
    // ShownText shows one asterisk per character, so the nine characters of "pa55-word" appear as
    // nine stars, while ItemText returns the real text.
    model_.TypeText(kSecret, u"pa55-word");
    EXPECT_EQ(model_.ShownText(kSecret), u"*********");
    EXPECT_EQ(model_.ItemText(kSecret), u"pa55-word");
    model_.TypeText(kName, u"alice");
    EXPECT_EQ(model_.ShownText(kName), u"alice");
}

TEST_F(DialogModelTest, AutomaticCheckBoxChangesBeforeTheDialogHearsOfTheClick) {
    model_.Click(kBox);
    ASSERT_EQ(procedure_.commands.size(), 1u);
    EXPECT_EQ(procedure_.commands[0].id, kBox);
    EXPECT_EQ(procedure_.commands[0].notification, BN_CLICKED);
    EXPECT_TRUE(procedure_.commands[0].checkedAtCommand);
    // A second click toggles the box back off.
    model_.Click(kBox);
    EXPECT_FALSE(model_.IsChecked(kBox));
}

// Trace: "mike" goes into the empty list at 0; "Alpha" sorts before it at 0; "zulu" follows both
// at 2; "bravo" falls between at 1; "ALPHA" equals "Alpha" ignoring case and goes after it at 1;
// "alpha" follows both at 2. The unsorted kPlain just appends, so "a" lands at 1.
TEST_F(DialogModelTest, SortedListInsertsInOrderIgnoringCaseAndAfterEqualItems) {
    struct Row {
        const char16_t* text;
        int index;
    };
    const Row rows[] = {
        {u"mike", 0}, {u"Alpha", 0}, {u"zulu", 2}, {u"bravo", 1}, {u"ALPHA", 1}, {u"alpha", 2},
    };
    for (const Row& row : rows) {
        // SCOPED_TRACE takes narrow text; copying each char16_t into a char works here because the
        // row texts are ASCII.
        SCOPED_TRACE(
            std::string(row.text, row.text + std::char_traits<char16_t>::length(row.text)));
        EXPECT_EQ(model_.ListAddString(kSorted, row.text), row.index);
    }
    const std::vector<std::u16string> shown = {u"Alpha", u"ALPHA", u"alpha",
                                               u"bravo", u"mike",  u"zulu"};
    for (int index = 0; index < 6; ++index)
        EXPECT_EQ(model_.ListText(kSorted, index), shown[index]);
    EXPECT_EQ(model_.ListAddString(kPlain, u"b"), 0);
    EXPECT_EQ(model_.ListAddString(kPlain, u"a"), 1);
}

TEST_F(DialogModelTest, MultipleSelectionKeepsEachItemAndSingleSelectionOnlyOne) {
    for (const char16_t* text : {u"a", u"b", u"c"}) {
        model_.ListAddString(kSorted, text);
        model_.ListAddString(kPlain, text);
    }
    // Selected indices come back in list order, not in the order they were selected.
    model_.SelectListItem(kSorted, 2, true);
    model_.SelectListItem(kSorted, 0, true);
    EXPECT_EQ(model_.ListSelectedItems(kSorted), (std::vector<int>{0, 2}));
    model_.SelectListItem(kSorted, 2, false);
    EXPECT_EQ(model_.ListSelectedItems(kSorted), (std::vector<int>{0}));

    model_.SelectListItem(kPlain, 2, true);
    // On a single-selection list, selecting item 1 drops item 2.
    model_.SelectListItem(kPlain, 1, true);
    EXPECT_EQ(model_.ListSelectedItems(kPlain), (std::vector<int>{1}));

    // Resetting the content clears the selection along with the items.
    model_.ListResetContent(kSorted);
    EXPECT_EQ(model_.ListCount(kSorted), 0);
    EXPECT_TRUE(model_.ListSelectedItems(kSorted).empty());
}

TEST_F(DialogModelTest, DoubleClickSelectsAndNotifiesOnlyListsThatNotify) {
    model_.ListAddString(kSorted, u"a");
    model_.ListAddString(kQuiet, u"a");
    model_.DoubleClickListItem(kSorted, 0);
    EXPECT_TRUE(model_.IsListItemSelected(kSorted, 0));
    ASSERT_FALSE(procedure_.commands.empty());
    EXPECT_EQ(procedure_.commands.back().id, kSorted);
    EXPECT_EQ(procedure_.commands.back().notification, LBN_DBLCLK);

    procedure_.commands.clear();
    // kQuiet lacks LBS_NOTIFY: the double click still selects, but the procedure hears nothing.
    model_.DoubleClickListItem(kQuiet, 0);
    EXPECT_TRUE(model_.IsListItemSelected(kQuiet, 0));
    EXPECT_TRUE(procedure_.commands.empty());
}

TEST_F(DialogModelTest, ClosingIsTheCancelCommandAndAnEndedDialogIgnoresThePerson) {
    // Close is handled as the IDCANCEL command, which the procedure answers by ending with
    // IDCANCEL; afterwards clicks and typing neither reach the procedure nor change any text.
    model_.Close();
    EXPECT_TRUE(model_.Ended());
    EXPECT_EQ(model_.Result(), IDCANCEL);
    const std::size_t commands = procedure_.commands.size();
    model_.Click(IDOK);
    model_.TypeText(kName, u"late");
    EXPECT_EQ(procedure_.commands.size(), commands);
    EXPECT_EQ(model_.Result(), IDCANCEL);
    EXPECT_EQ(model_.ItemText(kName), u"start");
}

TEST_F(DialogModelTest, ControlsOfTheWrongClassReadAsEmptyAndChangeNothing) {
    // kName is an edit, so list calls on it return -1 and check calls leave it unchecked; 999
    // names no control, and index 5 lies past the end of an empty list.
    EXPECT_EQ(model_.ListAddString(kName, u"x"), -1);
    model_.SetChecked(kName, true);
    EXPECT_FALSE(model_.IsChecked(kName));
    model_.SetItemText(999, u"x");
    EXPECT_EQ(model_.ItemText(999), u"");
    EXPECT_EQ(model_.ListText(kSorted, 5), u"");
}

// A host that clicks one button, or does nothing at all.
class ClickingHost : public platform::ui::DialogHost {
public:
    // A button of 0 makes RunModal click nothing, leaving the dialog unended.
    explicit ClickingHost(int button) : button_(button) {}
    void RunModal(DialogModel& dialog) override {
        ++shown;
        if (button_ != 0) dialog.Click(button_);
    }
    // Always answers IDOK; boxes shows which host was asked.
    int MessageBox(std::u16string_view, std::u16string_view, UINT) override {
        ++boxes;
        return IDOK;
    }
    int shown = 0;
    int boxes = 0;

private:
    int button_;
};

// A HostWindow's handle routes to that window's host; both a null owner and the desktop window go
// to the desktop host. The desktop host is process-wide, so the test clears it at the end.
TEST(DialogHostsTest, OwnerWindowsChooseTheirHostAndTheDesktopHostTakesTheRest) {
    auto okHost = std::make_shared<ClickingHost>(IDOK);
    auto desktopHost = std::make_shared<ClickingHost>(IDCANCEL);
    RecordingProcedure procedure;
    platform::ui::HostWindow window(okHost);
    platform::ui::SetDesktopHost(desktopHost);

    EXPECT_EQ(platform::ui::RunModalDialog(window.Handle(), kResources, 7, procedure), IDOK);
    EXPECT_EQ(platform::ui::RunModalDialog(nullptr, kResources, 7, procedure), IDCANCEL);
    EXPECT_EQ(
        platform::ui::RunModalDialog(platform::ui::GetDesktopWindow(), kResources, 7, procedure),
        IDCANCEL);
    EXPECT_EQ(okHost->shown, 1);
    EXPECT_EQ(desktopHost->shown, 2);
    EXPECT_EQ(platform::ui::ShowMessageBox(window.Handle(), u"t", u"c", MB_OK), IDOK);
    EXPECT_EQ(okHost->boxes, 1);
    platform::ui::SetDesktopHost(nullptr);
}

// Cases: the destroyed window's handle no longer routes anywhere, id 8 has no template, and a host
// that clicks nothing leaves the dialog unended; each yields -1. With no desktop host a message
// box returns 0, and the destroyed window's host is never shown.
TEST(DialogHostsTest, ADialogThatCannotBeShownEndsWithMinusOne) {
    RecordingProcedure procedure;
    auto host = std::make_shared<ClickingHost>(IDOK);
    HWND gone = nullptr;
    {
        platform::ui::HostWindow window(host);
        gone = window.Handle();
    }
    platform::ui::SetDesktopHost(nullptr);
    struct Row {
        const char* name;
        HWND owner;
        int dialog;
    };
    platform::ui::HostWindow live(std::make_shared<ClickingHost>(0));
    const Row rows[] = {
        {"no desktop host", nullptr, 7},
        {"owner window destroyed", gone, 7},
        {"no such template", live.Handle(), 8},
        {"the host gave up", live.Handle(), 7},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(platform::ui::RunModalDialog(row.owner, kResources, row.dialog, procedure), -1);
    }
    EXPECT_EQ(platform::ui::ShowMessageBox(nullptr, u"t", u"c", MB_OK), 0);
    EXPECT_EQ(host->shown, 0);
}

// InitDialog ends the dialog with 42 while it opens, so RunModalDialog returns 42 without calling
// RunModal.
TEST(DialogHostsTest, AProcedureThatEndsTheDialogWhileItOpensNeedsNoHost) {
    RecordingProcedure procedure;
    procedure.onInit = [](DialogWindow& window) { window.EndDialog(42); };
    auto host = std::make_shared<ClickingHost>(IDOK);
    platform::ui::HostWindow window(host);
    EXPECT_EQ(platform::ui::RunModalDialog(window.Handle(), kResources, 7, procedure), 42);
    EXPECT_EQ(host->shown, 0);
}

}  // namespace
