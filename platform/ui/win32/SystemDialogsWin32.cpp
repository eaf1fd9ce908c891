// user32's modal dialogs and message boxes, with a dialog's procedure acting on the real
// controls: the templates come from the resource script compiled into the module that holds the
// library's ModuleResources, and the controls keep their own Windows behaviour (ES_PASSWORD
// masking, LBS_SORT, LBS_MULTIPLESEL, automatic check boxes, closing as IDCANCEL).
#include <string>
#include <vector>

#include "platform/SecureClear.h"
#include "platform/ui/SystemDialogs.h"
#include "platform/win32/Win32Api.h"

namespace platform::ui {
namespace {

using win32::AsWin32;
using win32::FromWin32;

// The control `id` of a running dialog when its window class is `className`, else null, so an
// id that names another kind of control does nothing (a list-box message sent to a button would
// mean something else to it).
HWND ControlOfClass(HWND dialog, int id, const wchar_t* className) {
    HWND control = ::GetDlgItem(dialog, id);
    if (control == nullptr) return nullptr;
    wchar_t actual[32] = {};
    if (::GetClassNameW(control, actual, 32) == 0) return nullptr;
    return ::lstrcmpiW(actual, className) == 0 ? control : nullptr;
}

// The text of a window; the caller owns (and clears, for a password) what it returns.
std::u16string WindowText(HWND window) {
    if (window == nullptr) return {};
    const int length = ::GetWindowTextLengthW(window);
    if (length <= 0) return {};
    std::u16string text(static_cast<std::size_t>(length) + 1, u'\0');
    const int copied = ::GetWindowTextW(window, AsWin32(text.data()), length + 1);
    text.resize(static_cast<std::size_t>(copied > 0 ? copied : 0));
    return text;
}

// A running dialog as its procedure sees it, over the dialog's window.
class Win32DialogWindow final : public DialogWindow {
public:
    void Attach(HWND dialog) { dialog_ = dialog; }

    std::u16string ItemText(int id) const override {
        return WindowText(::GetDlgItem(dialog_, id));
    }
    void SetItemText(int id, std::u16string_view text) override {
        std::u16string terminated(text);
        ::SetDlgItemTextW(dialog_, id, AsWin32(terminated));
        SecureClear(terminated);
    }

    bool IsChecked(int id) const override {
        HWND button = ControlOfClass(dialog_, id, L"Button");
        return button != nullptr && ::SendMessageW(button, BM_GETCHECK, 0, 0) == BST_CHECKED;
    }
    void SetChecked(int id, bool checked) override {
        if (HWND button = ControlOfClass(dialog_, id, L"Button")) {
            ::SendMessageW(button, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
        }
    }

    void ListResetContent(int id) override { ListMessage(id, LB_RESETCONTENT, 0, 0); }
    int ListAddString(int id, std::u16string_view text) override {
        const std::u16string terminated(text);
        return static_cast<int>(ListMessage(
            id, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(AsWin32(terminated)), LB_ERR));
    }
    int ListCount(int id) const override {
        const LRESULT count = ListMessage(id, LB_GETCOUNT, 0, 0);
        return count > 0 ? static_cast<int>(count) : 0;
    }
    std::vector<int> ListSelectedItems(int id) const override {
        // LB_ERR from a list box that allows one selection only: it reports its one selection.
        const LRESULT count = ListMessage(id, LB_GETSELCOUNT, 0, 0);
        if (count == LB_ERR) {
            const LRESULT current = ListMessage(id, LB_GETCURSEL, 0, 0, LB_ERR);
            return current == LB_ERR ? std::vector<int>{} : std::vector<int>{int(current)};
        }
        if (count <= 0) return {};
        std::vector<int> items(static_cast<std::size_t>(count));
        const LRESULT got = ListMessage(id, LB_GETSELITEMS, static_cast<WPARAM>(count),
                                        reinterpret_cast<LPARAM>(items.data()));
        items.resize(static_cast<std::size_t>(got > 0 ? got : 0));
        return items;
    }
    std::u16string ListText(int id, int index) const override {
        const LRESULT length = ListMessage(id, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
        if (length <= 0) return {};
        std::u16string text(static_cast<std::size_t>(length) + 1, u'\0');
        const LRESULT copied = ListMessage(id, LB_GETTEXT, static_cast<WPARAM>(index),
                                           reinterpret_cast<LPARAM>(text.data()));
        text.resize(static_cast<std::size_t>(copied > 0 ? copied : 0));
        return text;
    }

    void EndDialog(INT_PTR result) override { ::EndDialog(dialog_, result); }

private:
    // The list box's answer to `message`, or `absent` when `id` names no list box.
    LRESULT ListMessage(int id, UINT message, WPARAM wParam, LPARAM lParam,
                        LRESULT absent = 0) const {
        HWND list = ControlOfClass(dialog_, id, L"ListBox");
        return list == nullptr ? absent : ::SendMessageW(list, message, wParam, lParam);
    }

    HWND dialog_ = nullptr;
};

// What one running dialog's window procedure reaches through DWLP_USER.
struct RunningDialog {
    DialogProcedure& procedure;
    Win32DialogWindow window;
};

// Empties every edit of the closing dialog, so no text typed into it (a password) stays in the
// controls' memory once the dialog is gone.
BOOL CALLBACK ClearEdit(HWND child, LPARAM /*unused*/) {
    wchar_t className[32] = {};
    if (::GetClassNameW(child, className, 32) != 0 && ::lstrcmpiW(className, L"Edit") == 0) {
        ::SendMessageW(child, EM_SETSEL, 0, -1);
        ::SendMessageW(child, WM_CLEAR, 0, 0);
        ::SetWindowTextW(child, L"");
    }
    return TRUE;
}

INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        auto* running = reinterpret_cast<RunningDialog*>(lParam);
        ::SetWindowLongPtrW(dialog, DWLP_USER, lParam);
        running->window.Attach(dialog);
        running->procedure.InitDialog(running->window);
        return TRUE;  // the dialog manager gives the first tab stop the focus
    }
    auto* running = reinterpret_cast<RunningDialog*>(::GetWindowLongPtrW(dialog, DWLP_USER));
    if (running == nullptr) return FALSE;
    switch (message) {
        case WM_COMMAND:
            running->procedure.Command(running->window, LOWORD(wParam), HIWORD(wParam));
            return TRUE;
        case WM_DESTROY:
            ::EnumChildWindows(dialog, ClearEdit, 0);
            return FALSE;
        default:
            return FALSE;
    }
}

}  // namespace

HWND GetDesktopWindow() { return ::GetDesktopWindow(); }

bool SystemShowsDialogs() { return true; }

INT_PTR RunSystemDialog(HWND owner, const ModuleResources& resources, int dialogId,
                        DialogProcedure& procedure, unsigned long& systemError) {
    systemError = 0;
    // The module whose resources hold the template: the one `resources` was compiled into.
    HMODULE module = nullptr;
    if (!::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                  GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                              reinterpret_cast<const wchar_t*>(&resources), &module)) {
        systemError = ::GetLastError();
        return -1;
    }
    RunningDialog running{procedure, {}};
    // MAKEINTRESOURCEW, spelt with the system's wide type: the id in the low word of a pointer.
    const auto* templateName = reinterpret_cast<const wchar_t*>(
        static_cast<ULONG_PTR>(static_cast<WORD>(dialogId)));
    // -1 when the window could not be made (on a desktop without a display driver, say).
    const INT_PTR result = ::DialogBoxParamW(module, templateName, owner, DialogProc,
                                             reinterpret_cast<LPARAM>(&running));
    if (result == -1) systemError = ::GetLastError();
    return result;
}

int ShowSystemMessageBox(HWND owner, std::u16string_view text, std::u16string_view caption,
                         UINT type) {
    const std::u16string terminatedText(text);
    const std::u16string terminatedCaption(caption);
    return ::MessageBoxW(owner, AsWin32(terminatedText), AsWin32(terminatedCaption), type);
}

}  // namespace platform::ui
