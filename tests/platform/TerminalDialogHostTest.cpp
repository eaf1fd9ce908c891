// The terminal dialog host over pipes (no terminal: lines without masking). The masked echo on a
// real terminal is shown by the tmux test of the configure command.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/ui/DialogModel.h"
#include "platform/ui/TerminalDialogHost.h"

namespace {

using platform::ui::ControlClass;
using platform::ui::ControlTemplate;
using platform::ui::DialogModel;
using platform::ui::DialogTemplate;
using platform::ui::DialogWindow;

// Control ids shared by the templates, the procedure and the checks below; the form uses kUser,
// kHostSecret and kHostBox, the list dialog kLeft, kRight and kMove.
constexpr int kUser = 20;
constexpr int kHostSecret = 21;
constexpr int kHostBox = 22;
constexpr int kLeft = 30;
constexpr int kRight = 31;
constexpr int kMove = 32;

// The sign-in form. The static texts "Name:" and "Secret:" stand beside the two edits, and the
// host shows them as prompts for those fields. The text with id 40 is shown as a line of its own,
// and the ES_PASSWORD edit is the one whose typed text must not be echoed.
constexpr ControlTemplate kFormControls[] = {
    {IDOK, ControlClass::kButton, u"OK", 120, 140, 40, 14, BS_DEFPUSHBUTTON | WS_TABSTOP, 0},
    {IDCANCEL, ControlClass::kButton, u"Cancel", 170, 140, 40, 14, BS_PUSHBUTTON | WS_TABSTOP, 0},
    {kUser, ControlClass::kEdit, u"", 80, 45, 120, 14, WS_TABSTOP, 0},
    {kHostSecret, ControlClass::kEdit, u"", 80, 61, 120, 14, WS_TABSTOP | ES_PASSWORD, 0},
    {40, ControlClass::kStatic, u"Please sign in", 7, 20, 180, 12, 0, 0},
    {IDC_STATIC, ControlClass::kStatic, u"Name:", 7, 48, 50, 8, 0, 0},
    {IDC_STATIC, ControlClass::kStatic, u"Secret:", 7, 63, 50, 8, 0, 0},
    {kHostBox, ControlClass::kButton, u"Remember", 120, 100, 80, 10, BS_AUTOCHECKBOX | WS_TABSTOP,
     0},
};
// Both lists are sorted and allow several selected items, so bob, alice and carol, added in that
// order, are shown as alice, bob, carol. That is why the tests number alice 1 and carol 3.
constexpr ControlTemplate kListControls[] = {
    {IDOK, ControlClass::kButton, u"OK", 200, 230, 50, 14, BS_DEFPUSHBUTTON, 0},
    {IDCANCEL, ControlClass::kButton, u"Cancel", 250, 230, 50, 14, BS_PUSHBUTTON, 0},
    {kLeft, ControlClass::kListBox, u"", 7, 18, 130, 200, LBS_MULTIPLESEL | LBS_SORT, 0},
    {kRight, ControlClass::kListBox, u"", 170, 18, 130, 200, LBS_MULTIPLESEL | LBS_SORT, 0},
    {IDC_STATIC, ControlClass::kStatic, u"Left side", 7, 6, 50, 8, 0, 0},
    {IDC_STATIC, ControlClass::kStatic, u"Right side", 170, 6, 50, 8, 0, 0},
    {kMove, ControlClass::kButton, u">", 140, 100, 24, 14, BS_PUSHBUTTON, 0},
};
// The caption is what the host prints as the heading, as in "== Sign In ==".
constexpr DialogTemplate kForm{1, u"Sign In", 220, 160, 0, 0, 8, u"Face", 0, 0, kFormControls};
constexpr DialogTemplate kLists{2, u"Pick", 310, 250, 0, 0, 8, u"Face", 0, 0, kListControls};

// Ends on OK and Cancel; ">" moves the left list's selected items to the right list.
class Procedure : public platform::ui::DialogProcedure {
public:
    // Fills the left list once the model starts; LBS_SORT decides the order shown, not the order
    // of these calls.
    void InitDialog(DialogWindow& window) override {
        for (const char16_t* name : {u"bob", u"alice", u"carol"}) window.ListAddString(kLeft, name);
    }
    // Records every command id, so a test can tell which input reached the procedure as a command.
    void Command(DialogWindow& window, int id, int notification) override {
        commands.push_back(id);
        if (id == kMove) {
            // Texts are read before ListResetContent, because the selected indices only hold for
            // the list as it is now. The left list is then rebuilt from the unselected items.
            const std::vector<int> selected = window.ListSelectedItems(kLeft);
            std::vector<std::u16string> moving;
            for (int index : selected) moving.push_back(window.ListText(kLeft, index));
            std::vector<std::u16string> staying;
            for (int index = 0; index < window.ListCount(kLeft); ++index) {
                if (std::find(selected.begin(), selected.end(), index) == selected.end()) {
                    staying.push_back(window.ListText(kLeft, index));
                }
            }
            window.ListResetContent(kLeft);
            for (const auto& text : staying) window.ListAddString(kLeft, text);
            for (const auto& text : moving) window.ListAddString(kRight, text);
        }
        // Only a click on OK or Cancel ends the dialog; ">" leaves it running.
        if (notification == BN_CLICKED && (id == IDOK || id == IDCANCEL)) window.EndDialog(id);
    }
    std::vector<int> commands;
};

// Runs `dialog` on a terminal host fed with `input`; what the host wrote.
std::string RunOnTerminal(const DialogTemplate& form, Procedure& procedure,
                          const std::string& input,
                          std::vector<std::u16string>* finalTexts = nullptr,
                          INT_PTR* result = nullptr) {
    // All input is written and the write end closed before the host runs, so the host meets end of
    // input after the last line. Nothing reads the output pipe until the host is done, so the
    // input and each dialog's output must fit in a pipe buffer.
    int in[2];
    int out[2];
    EXPECT_EQ(::pipe(in), 0);
    EXPECT_EQ(::pipe(out), 0);
    EXPECT_EQ(::write(in[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
    ::close(in[1]);
    {
        // The model is read before this scope ends; finalTexts holds the user and secret texts,
        // the checkbox state, then each item of the right list.
        platform::ui::TerminalDialogHost host(in[0], out[1]);
        DialogModel model(form, procedure);
        model.Start();
        host.RunModal(model);
        if (finalTexts != nullptr) {
            finalTexts->clear();
            for (int id : {kUser, kHostSecret}) finalTexts->push_back(model.ItemText(id));
            finalTexts->push_back(model.IsChecked(kHostBox) ? u"checked" : u"clear");
            for (int index = 0; index < model.ListCount(kRight); ++index) {
                finalTexts->push_back(model.ListText(kRight, index));
            }
        }
        if (result != nullptr) *result = model.Result();
    }
    ::close(in[0]);
    ::close(out[1]);
    // out[1] is closed above, so this loop ends at end of file once all the host wrote has been
    // read.
    std::string written;
    char buffer[4096];
    for (ssize_t got; (got = ::read(out[0], buffer, sizeof buffer)) > 0;)
        written.append(buffer, got);
    ::close(out[0]);
    return written;
}

// Lines answer in order: the name, the secret, y for the checkbox, then the button chosen by name.
TEST(TerminalDialogHostTest, AsksForEachFieldUnderItsLabelThenForAButton) {
    Procedure procedure;
    std::vector<std::u16string> texts;
    INT_PTR result = 0;
    const std::string shown =
        RunOnTerminal(kForm, procedure, "alice\npa55\ny\nok\n", &texts, &result);
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(texts, (std::vector<std::u16string>{u"alice", u"pa55", u"checked"}));
    for (const char* expected : {"== Sign In ==", "Please sign in\n",
                                 "Name: ", "Secret: ", "Remember [ ] (y/n): ", "OK / Cancel"}) {
        EXPECT_NE(shown.find(expected), std::string::npos) << expected << " in\n" << shown;
    }
    // The labels are prompts, not free texts.
    EXPECT_EQ(shown.find("Name:\n"), std::string::npos);
    // The secret typed in must never appear in what the host wrote.
    EXPECT_EQ(shown.find("pa55"), std::string::npos);
}

// The two empty lines keep the checkbox as shown (clear) and then press the default button, OK.
TEST(TerminalDialogHostTest, EnterKeepsWhatIsShownAndPressesTheDefaultButton) {
    Procedure procedure;
    std::vector<std::u16string> texts;
    INT_PTR result = 0;
    RunOnTerminal(kForm, procedure, "bob\nsecret\n\n\n", &texts, &result);
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(texts, (std::vector<std::u16string>{u"bob", u"secret", u"clear"}));
}

// In the first row, "maybe" names no button, so the host asks again and "cancel" ends it. Every
// other row runs out of input and must cancel.
TEST(TerminalDialogHostTest, AnUnknownButtonIsAskedAgainAndTheEndOfInputCancels) {
    struct Row {
        const char* name;
        const char* input;
        INT_PTR result;
    };
    const Row rows[] = {
        {"cancel by name", "a\nb\nn\nmaybe\ncancel\n", IDCANCEL},
        {"input ends in a field", "a\n", IDCANCEL},
        {"input ends at the buttons", "a\nb\nn\n", IDCANCEL},
        {"empty input", "", IDCANCEL},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Procedure procedure;
        INT_PTR result = 0;
        const std::string shown = RunOnTerminal(kForm, procedure, row.input, nullptr, &result);
        EXPECT_EQ(result, row.result);
    }
}

// The numbers continue from one list into the next. After the move, bob is 1 on the left and alice
// 2, carol 3 on the right. The list dialog has no edits, and the test expects empty texts for
// kUser and kHostSecret.
TEST(TerminalDialogHostTest, ListsAreNumberedAcrossListsAndNumbersSelectBeforeTheButton) {
    Procedure procedure;
    std::vector<std::u16string> texts;
    INT_PTR result = 0;
    // alice, bob and carol are 1 to 3; "1 3 >" moves alice and carol; the empty line is OK.
    const std::string shown = RunOnTerminal(kLists, procedure, "1 3 >\n\n", &texts, &result);
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(texts, (std::vector<std::u16string>{u"", u"", u"clear", u"alice", u"carol"}));
    for (const char* expected : {"== Pick ==", "Left side:\n", "   1 alice\n", "   3 carol\n",
                                 "Right side:\n", "   2 alice\n", " OK Cancel >"}) {
        EXPECT_NE(shown.find(expected), std::string::npos) << expected << " in\n" << shown;
    }
}

// "2" selects bob, who is shown marked as "*2". Lines of numbers never reach the procedure as
// commands; the line with unknown words is answered with "?".
TEST(TerminalDialogHostTest, ALineOfNumbersOnlyChangesTheSelection) {
    Procedure procedure;
    INT_PTR result = 0;
    const std::string shown =
        RunOnTerminal(kLists, procedure, "2\n2 2\n9 x y\ncancel\n", nullptr, &result);
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_NE(shown.find("  *2 bob"), std::string::npos) << shown;
    // Two unknown words on one line are not understood.
    EXPECT_NE(shown.find("?\n"), std::string::npos);
    // Only the final "cancel" reached Command.
    EXPECT_EQ(procedure.commands, (std::vector<int>{IDCANCEL}));
}

// A single empty line is the Enter the message box waits for; with MB_OK it returns IDOK.
TEST(TerminalDialogHostTest, MessageBoxShowsCaptionAndTextAndWaitsForEnter) {
    int in[2];
    int out[2];
    ASSERT_EQ(::pipe(in), 0);
    ASSERT_EQ(::pipe(out), 0);
    ASSERT_EQ(::write(in[1], "\n", 1), 1);
    ::close(in[1]);
    platform::ui::TerminalDialogHost host(in[0], out[1]);
    EXPECT_EQ(host.MessageBox(u"Invalid credentials, or timeout.", u"Configuration Error", MB_OK),
              IDOK);
    ::close(out[1]);
    // The buffer is zero-filled and read one byte short, so std::string(buffer) stops at a
    // terminator.
    char buffer[512] = {};
    const ssize_t got = ::read(out[0], buffer, sizeof buffer - 1);
    ASSERT_GT(got, 0);
    EXPECT_NE(std::string(buffer).find("[Configuration Error] Invalid credentials, or timeout."),
              std::string::npos);
    ::close(in[0]);
    ::close(out[0]);
}

}  // namespace
