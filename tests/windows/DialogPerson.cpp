// vxdialogperson: a person at another program's dialogs (test infrastructure). Each argument is
// one step, carried out in order on the dialog found last; what the person reads is printed to
// standard output as UTF-8, one line a step. The dialogs are reached through their own
// messages (WM_SETTEXT, WM_GETTEXT, LB_GETTEXT, LB_SETSEL, BM_CLICK), as the window system
// delivers them between processes.
//
//   wait:CAPTION     waits (at most 60 s) for a visible dialog of that caption whose message
//                    loop runs; the following steps act on it
//   text:CONTROL     prints "CONTROL=<its text>"
//   masked:CONTROL   prints "CONTROL masked" when the edit shows a mask character for its text
//   set:CONTROL=TEXT sets the control's text
//   list:CONTROL     prints "CONTROL: <item>, <item>, ..." in the list's order
//   select:CONTROL=TEXT  selects every item of that text in the list
//   click:CONTROL    presses the button and waits (at most 60 s) until it has been taken
//   gone             waits (at most 60 s) until the dialog has closed
//
// CONTROL is a control id's name of the user-interface library (IDOK, IDC_USER_NAME, ...).
// Exit status 0 when every step was carried out; 1 with the reason on standard error (a
// dialog that did not come names the dialogs shown instead).
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ProgramArguments.h"
#include "platform/WideText.h"
#include "vxtsp/UI/resource.h"
#include "tests/windows/DialogOnScreen.h"

namespace {

constexpr int kWaitMilliseconds = 60000;
constexpr int kPollMilliseconds = 100;

const std::map<std::u16string, int, std::less<>> kControls = {
    {u"IDOK", IDOK},
    {u"IDCANCEL", IDCANCEL},
    {u"IDC_USER_NAME", IDC_USER_NAME},
    {u"IDC_PASSWORD", IDC_PASSWORD},
    {u"IDC_SERVER", IDC_SERVER},
    {u"IDC_VERSION_TEXT", IDC_VERSION_TEXT},
    {u"IDC_USE_E123", IDC_USE_E123},
    {u"IDC_AVAILABLE_USERS", IDC_AVAILABLE_USERS},
    {u"IDC_SELECTED_USERS", IDC_SELECTED_USERS},
    {u"IDC_ADD_ALL_USERS", IDC_ADD_ALL_USERS},
    {u"IDC_ADD_USERS", IDC_ADD_USERS},
    {u"IDC_REMOVE_USERS", IDC_REMOVE_USERS},
    {u"IDC_REMOVE_ALL_USERS", IDC_REMOVE_ALL_USERS},
};

void Print(const std::u16string& line) {
    const std::string utf8 = platform::Utf16ToUtf8(line) + "\n";
    std::fwrite(utf8.data(), 1, utf8.size(), stdout);
    std::fflush(stdout);
}

std::wstring Wide(std::u16string_view text) { return {text.begin(), text.end()}; }
std::u16string Ours(std::wstring_view text) { return {text.begin(), text.end()}; }

std::wstring WindowText(HWND window) {
    std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        ::GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

// What a control shows, asked of the control itself (GetWindowTextW answers another process
// with the text the window was made with).
std::wstring ControlText(HWND control) {
    std::wstring text(
        static_cast<std::size_t>(::SendMessageW(control, WM_GETTEXTLENGTH, 0, 0)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(::SendMessageW(
        control, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()))));
    return text;
}

// The captions of the visible dialogs, for a failure's reason.
std::u16string ShownDialogs() {
    std::u16string shown;
    ::EnumWindows(
        [](HWND window, LPARAM found) -> BOOL {
            wchar_t className[32] = {};
            ::GetClassNameW(window, className, 32);
            if (::IsWindowVisible(window) && std::wstring_view(className) == L"#32770") {
                auto& text = *reinterpret_cast<std::u16string*>(found);
                text += (text.empty() ? u"\"" : u", \"") + Ours(WindowText(window)) + u"\"";
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&shown));
    return shown.empty() ? u"none" : shown;
}

// A visible dialog of that caption whose message loop answers; null when none came in time.
HWND AwaitDialog(const std::u16string& caption) {
    for (int waited = 0; waited < kWaitMilliseconds; waited += kPollMilliseconds) {
        HWND dialog = ::FindWindowW(L"#32770", Wide(caption).c_str());
        DWORD_PTR answer = 0;
        if (dialog != nullptr && ::IsWindowVisible(dialog) &&
            ::SendMessageTimeoutW(dialog, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 5000, &answer) != 0) {
            return dialog;
        }
        ::Sleep(kPollMilliseconds);
    }
    return nullptr;
}

bool AwaitGone(HWND dialog) {
    for (int waited = 0; waited < kWaitMilliseconds; waited += kPollMilliseconds) {
        if (!::IsWindow(dialog)) return true;
        ::Sleep(kPollMilliseconds);
    }
    return false;
}

class Person {
public:
    // Carries out one step; false with `reason` set when it could not be.
    bool Step(const std::u16string& step, std::u16string& reason) {
        const std::size_t colon = step.find(u':');
        const std::u16string verb = step.substr(0, colon);
        const std::u16string rest = colon == std::u16string::npos ? u"" : step.substr(colon + 1);
        if (verb == u"wait") {
            dialog_ = AwaitDialog(rest);
            if (dialog_ == nullptr) {
                reason = u"no dialog \"" + rest + u"\"; shown: " + ShownDialogs();
            }
            return dialog_ != nullptr;
        }
        if (dialog_ == nullptr) {
            reason = u"no dialog to act on";
            return false;
        }
        if (verb == u"gone") {
            if (!AwaitGone(dialog_)) reason = u"the dialog stayed";
            return reason.empty();
        }
        const std::size_t equals = rest.find(u'=');
        const std::u16string name = rest.substr(0, equals);
        const std::u16string value = equals == std::u16string::npos ? u"" : rest.substr(equals + 1);
        const auto id = kControls.find(name);
        HWND control = id == kControls.end() ? nullptr : ::GetDlgItem(dialog_, id->second);
        if (control == nullptr) {
            reason = u"no control " + name;
            return false;
        }
        if (verb == u"text") {
            Print(name + u"=" + Ours(ControlText(control)));
        } else if (verb == u"masked") {
            if (::SendMessageW(control, EM_GETPASSWORDCHAR, 0, 0) != 0) Print(name + u" masked");
        } else if (verb == u"set") {
            const std::wstring text = Wide(value);
            ::SendMessageW(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
        } else if (verb == u"list") {
            std::u16string line = name + u":";
            for (const std::wstring& item : vxtest::ListTexts(dialog_, id->second)) {
                line += u" " + Ours(item) + u",";
            }
            if (line.back() == u',') line.pop_back();
            Print(line);
        } else if (verb == u"select") {
            const std::vector<std::wstring> items = vxtest::ListTexts(dialog_, id->second);
            for (std::size_t index = 0; index < items.size(); ++index) {
                if (items[index] == Wide(value)) ::SendMessageW(control, LB_SETSEL, TRUE, index);
            }
        } else if (verb == u"click") {
            // Sent, so the next step sees what the click did.
            DWORD_PTR answer = 0;
            if (::SendMessageTimeoutW(control, BM_CLICK, 0, 0, SMTO_NORMAL, kWaitMilliseconds,
                                      &answer) == 0) {
                reason = u"the click was not taken";
                return false;
            }
        } else {
            reason = u"unknown step " + verb;
            return false;
        }
        return true;
    }

private:
    HWND dialog_ = nullptr;
};

}  // namespace

int main(int argc, char** argv) {
    _setmode(_fileno(stdout), _O_BINARY);
    Person person;
    for (const std::u16string& step : platform::ProgramArguments(argc, argv)) {
        std::u16string reason;
        if (!person.Step(step, reason)) {
            std::fprintf(stderr, "vxdialogperson: %s: %s\n", platform::Utf16ToUtf8(step).c_str(),
                         platform::Utf16ToUtf8(reason).c_str());
            return 1;
        }
    }
    return 0;
}
