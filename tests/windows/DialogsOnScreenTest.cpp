// The user-interface library's two dialogs as real dialogs on a screen: each is shown modally
// (DoModal), filled by a second thread through the dialog's own messages, confirmed or left,
// and photographed. The pictures go to $VX_SCREENSHOT_DIR (default: the current directory).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cwchar>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "client/Version.h"
#include "platform/ui/DialogTemplate.h"
#include "tests/support/UiDialogControls.h"
#include "tests/windows/DialogOnScreen.h"
#include "vxtsp/UI/CConfigDlg.h"
#include "vxtsp/UI/SelectUsersDialog.h"
#include "vxtsp/UI/resource.h"

namespace {

using korvex::UserEntry;

std::string ScreenshotPath(const char* name) {
    const char* dir = std::getenv("VX_SCREENSHOT_DIR");
    return std::string(dir != nullptr && *dir != '\0' ? dir : ".") + "/" + name;
}

// A control of the real dialog: its window class, the style bits it must carry and its text.
struct ControlRow {
    int id;
    const wchar_t* className;
    LONG_PTR style;
    std::optional<std::wstring> text;  // none: not checked
    bool bordered = false;
};

// The controls of `dialog` that its code addresses, as the resource script declares them
// (tests/support/UiDialogControls.h). The dialog manager draws a bordered control of a DIALOGEX
// template with a sunken edge (WS_EX_CLIENTEDGE in place of WS_BORDER), and a list box shows its
// scroll bar (WS_VSCROLL) only once its items need it, so those two are not among the bits; the
// dialog fills its edits, lists and version text itself, so their texts are not checked.
std::vector<ControlRow> DeclaredControls(int dialog) {
    using platform::ui::ControlClass;
    std::vector<ControlRow> rows;
    for (const vxtest::UiDialogControl& control : vxtest::UiDialogControls()) {
        if (control.dialog != dialog || control.id == IDC_STATIC) continue;
        const wchar_t* className = control.controlClass == ControlClass::kButton   ? L"Button"
                                   : control.controlClass == ControlClass::kEdit   ? L"Edit"
                                   : control.controlClass == ControlClass::kStatic ? L"Static"
                                                                                   : L"ListBox";
        const bool filled = control.controlClass == ControlClass::kEdit ||
                            control.controlClass == ControlClass::kListBox ||
                            control.id == IDC_VERSION_TEXT;
        const std::u16string_view text = control.text;
        rows.push_back({control.id, className,
                        static_cast<LONG_PTR>(control.style & ~(WS_BORDER | WS_VSCROLL)),
                        filled
                            ? std::nullopt
                            : std::optional<std::wstring>(std::in_place, text.begin(), text.end()),
                        (control.style & WS_BORDER) != 0});
    }
    return rows;
}

// What the person's thread saw of one control table; empty when every row matched.
std::vector<std::wstring> MismatchedControls(HWND dialog, const std::vector<ControlRow>& rows) {
    std::vector<std::wstring> mismatches;
    for (const ControlRow& row : rows) {
        HWND control = ::GetDlgItem(dialog, row.id);
        wchar_t className[32] = {};
        if (control != nullptr) ::GetClassNameW(control, className, 32);
        const LONG_PTR style = control == nullptr ? 0 : ::GetWindowLongPtrW(control, GWL_STYLE);
        const LONG_PTR exStyle =
            control == nullptr ? 0 : ::GetWindowLongPtrW(control, GWL_EXSTYLE);
        const bool border = (style & WS_BORDER) != 0 || (exStyle & WS_EX_CLIENTEDGE) != 0;
        const bool matches = control != nullptr && ::lstrcmpiW(className, row.className) == 0 &&
                             (style & row.style) == row.style && border == row.bordered &&
                             (!row.text || vxtest::Text(dialog, row.id) == *row.text);
        if (!matches) {
            wchar_t line[64] = {};
            std::swprintf(line, 64, L"%d %ls style %08llx", row.id, className,
                          static_cast<unsigned long long>(style));
            mismatches.push_back(line);
        }
    }
    return mismatches;
}

std::string Joined(const std::vector<std::wstring>& lines) {
    std::string joined;
    for (const std::wstring& line : lines) {
        for (const wchar_t c : line) joined += c < 0x80 ? static_cast<char>(c) : '?';
        joined += '\n';
    }
    return joined;
}

class DialogsOnScreenTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { desktop_ = vxtest::UseOwnDesktop(); }

    static HDESK desktop_;
};

HDESK DialogsOnScreenTest::desktop_ = nullptr;

TEST_F(DialogsOnScreenTest, TheCredentialsDialogIsFilledThroughItsMessagesAndEndsAsPressed) {
    enum class Ending { kOk, kCancel, kClose };
    struct Row {
        const char* name;
        Ending ending;
        INT_PTR result;
        bool takesTyped;  // the dialog's values are what was typed
    };
    const Row rows[] = {
        {"OK", Ending::kOk, IDOK, true},
        {"Cancel", Ending::kCancel, IDCANCEL, false},
        {"closed", Ending::kClose, IDCANCEL, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CConfigDlg dialog(nullptr);
        dialog.userName = u"before";
        dialog.server = u"old.example.test";
        struct Seen {
            std::wstring caption, version, shownUser, maskedAs;
            std::vector<std::wstring> mismatches;
            bool passwordMasked = false;
            bool picture = false, saved = false;
        } seen;
        vxtest::DialogDriver driver(desktop_, [&](HWND window) {
            seen.caption.resize(64);
            seen.caption.resize(static_cast<std::size_t>(
                ::GetWindowTextW(window, seen.caption.data(), 64)));
            seen.version = vxtest::Text(window, IDC_VERSION_TEXT);
            seen.shownUser = vxtest::Text(window, IDC_USER_NAME);
            seen.mismatches = MismatchedControls(window, DeclaredControls(IDD_CONFIG_DIALOG));
            vxtest::SetText(window, IDC_USER_NAME, L"alice");
            vxtest::SetText(window, IDC_PASSWORD, L"s3cret-pw");
            vxtest::SetText(window, IDC_SERVER, L"pbx.example.test");
            vxtest::Click(window, IDC_USE_E123);
            HWND password = ::GetDlgItem(window, IDC_PASSWORD);
            seen.passwordMasked = ::SendMessageW(password, EM_GETPASSWORDCHAR, 0, 0) != 0;
            const auto shot = vxtest::Screenshot::Of(window);
            seen.picture = shot.ShowsSomething();
            seen.saved = row.ending != Ending::kOk || shot.SaveBmp(ScreenshotPath("credentials-dialog.bmp"));
            switch (row.ending) {
                case Ending::kOk: vxtest::Click(window, IDOK); break;
                case Ending::kCancel: vxtest::Click(window, IDCANCEL); break;
                case Ending::kClose: ::SendMessageW(window, WM_CLOSE, 0, 0); break;
            }
        });
        const INT_PTR result = dialog.DoModal();
        driver.Finish();

        EXPECT_EQ(result, row.result);
        EXPECT_EQ(seen.caption, L"korvex Credentials");
        EXPECT_EQ(seen.version, L"7.R211_fb2cecc");
        EXPECT_EQ(seen.shownUser, L"before");
        EXPECT_TRUE(seen.mismatches.empty()) << Joined(seen.mismatches);
        EXPECT_TRUE(seen.passwordMasked);
        EXPECT_TRUE(seen.picture) << "the screenshot is blank";
        EXPECT_TRUE(seen.saved);
        EXPECT_EQ(dialog.userName, row.takesTyped ? u"alice" : u"before");
        EXPECT_EQ(dialog.password, row.takesTyped ? u"s3cret-pw" : u"");
        EXPECT_EQ(dialog.server, row.takesTyped ? u"pbx.example.test" : u"old.example.test");
        EXPECT_TRUE(dialog.useE123) << "the box was ticked";
        // No edit of the dialog keeps its text once the dialog is gone.
        ASSERT_EQ(driver.EditLengthsAtDestroy().size(), 3u);
        for (const auto& [id, length] : driver.EditLengthsAtDestroy()) {
            EXPECT_EQ(length, 0) << "edit " << id;
        }
    }
}

TEST_F(DialogsOnScreenTest, TheSelectionDialogMovesUsersByItsButtonsAndDoubleClicks) {
    const UserEntry ann{u"ann", u"Ann", u"11"};
    const UserEntry bob{u"bob", u"Bob", u"12"};
    const UserEntry bob2{u"bob2", u"Bob", u"13"};
    const UserEntry cy{u"cy", u"Cy", u"14"};
    const UserEntry dee{u"dee", u"Dee", u"15"};
    SelectUsersDialog dialog(nullptr);
    dialog.SetUsers({dee, bob, ann, bob2, cy}, {cy});

    struct Seen {
        std::vector<std::wstring> availableAtStart, selectedAtStart, availableAfter, selectedAfter;
        std::vector<std::wstring> mismatches;
        bool picture = false, saved = false;
    } seen;
    vxtest::DialogDriver driver(desktop_, [&](HWND window) {
        seen.mismatches = MismatchedControls(window, DeclaredControls(IDD_SELECT_USERS_DIALOG));
        seen.availableAtStart = vxtest::ListTexts(window, IDC_AVAILABLE_USERS);
        seen.selectedAtStart = vxtest::ListTexts(window, IDC_SELECTED_USERS);
        // Both users shown as "Bob" move with the one line; "Ann" goes by a double click, "Cy"
        // comes back the same way.
        vxtest::SelectListItem(window, IDC_AVAILABLE_USERS, L"Bob");
        vxtest::Click(window, IDC_ADD_USERS);
        vxtest::SelectListItem(window, IDC_AVAILABLE_USERS, L"Ann");
        ::SendMessageW(window, WM_COMMAND, MAKEWPARAM(IDC_AVAILABLE_USERS, LBN_DBLCLK),
                       reinterpret_cast<LPARAM>(::GetDlgItem(window, IDC_AVAILABLE_USERS)));
        vxtest::SelectListItem(window, IDC_SELECTED_USERS, L"Cy");
        ::SendMessageW(window, WM_COMMAND, MAKEWPARAM(IDC_SELECTED_USERS, LBN_DBLCLK),
                       reinterpret_cast<LPARAM>(::GetDlgItem(window, IDC_SELECTED_USERS)));
        seen.availableAfter = vxtest::ListTexts(window, IDC_AVAILABLE_USERS);
        seen.selectedAfter = vxtest::ListTexts(window, IDC_SELECTED_USERS);
        const auto shot = vxtest::Screenshot::Of(window);
        seen.picture = shot.ShowsSomething();
        seen.saved = shot.SaveBmp(ScreenshotPath("select-users-dialog.bmp"));
        vxtest::Click(window, IDOK);
    });
    const INT_PTR result = dialog.DoModal();
    driver.Finish();

    EXPECT_EQ(result, IDOK);
    EXPECT_TRUE(seen.mismatches.empty()) << Joined(seen.mismatches);
    // The list boxes sort what they show.
    EXPECT_EQ(seen.availableAtStart, (std::vector<std::wstring>{L"Ann", L"Bob", L"Bob", L"Dee"}));
    EXPECT_EQ(seen.selectedAtStart, (std::vector<std::wstring>{L"Cy"}));
    EXPECT_EQ(seen.availableAfter, (std::vector<std::wstring>{L"Cy", L"Dee"}));
    EXPECT_EQ(seen.selectedAfter, (std::vector<std::wstring>{L"Ann", L"Bob", L"Bob"}));
    EXPECT_TRUE(seen.picture) << "the screenshot is blank";
    EXPECT_TRUE(seen.saved);
    // Saved in the order they were moved, not as the list box shows them.
    EXPECT_EQ(dialog.GetSelectedUsers(), (std::vector<UserEntry>{bob, bob2, ann}));
}

}  // namespace
