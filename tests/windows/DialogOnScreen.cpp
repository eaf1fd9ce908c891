/*
 * Sets up a DialogDriver by pointing a thread-local at it and hooking the calling thread with
 * WH_CALLWNDPROCRET. HookProc hands the first initialised dialog to the person's thread through a
 * promise and, when that dialog is destroyed, records its edits' lengths. Finish unhooks, settles
 * the promise with null if no dialog came (handedOver_ keeps it to one value), and joins.
 * Screenshot copies a window's screen area into a top-down 32-bit DIB section. The free helpers
 * send control messages to a dialog's items.
 */
#include "tests/windows/DialogOnScreen.h"

#include <algorithm>
#include <cstdio>
#include <map>

namespace vxtest {
namespace {

// The driver whose dialog the hook of this thread is waiting for (one dialog at a time).
thread_local DialogDriver* tWaitingDriver = nullptr;

// The match is case-insensitive; a class name longer than 31 characters is cut to fit the buffer.
bool IsEdit(HWND window) {
    wchar_t className[32] = {};
    return ::GetClassNameW(window, className, 32) != 0 && ::lstrcmpiW(className, L"Edit") == 0;
}

}  // namespace

// If the desktop cannot be made, the thread stays where it is and null is returned; DialogDriver
// then leaves the person's thread unmoved.
HDESK UseOwnDesktop() {
    HDESK desktop = ::CreateDesktopW(L"vxdialogs", nullptr, nullptr, 0, GENERIC_ALL, nullptr);
    if (desktop != nullptr) ::SetThreadDesktop(desktop);
    return desktop;
}

DialogDriver::DialogDriver(HDESK desktop, Person person) {
    // Set before the hook goes in, so the first hooked message already finds this driver.
    tWaitingDriver = this;
    // Thread-specific hook with no module handle: only messages of this thread's windows pass
    // through HookProc.
    hook_ = ::SetWindowsHookExW(WH_CALLWNDPROCRET, HookProc, nullptr, ::GetCurrentThreadId());
    person_ = std::thread([desktop, person = std::move(person), shown = shown_.get_future()]() mutable {
        if (desktop != nullptr) ::SetThreadDesktop(desktop);
        // Blocks until HookProc hands over the dialog or Finish settles the promise with null.
        HWND dialog = shown.get();
        if (dialog == nullptr) return;
        // Returns once the dialog's own message loop runs, so the dialog is on the screen.
        ::SendMessageW(dialog, WM_NULL, 0, 0);
        // The close is posted, not sent, so the person's thread does not wait for the dialog to
        // end.
        person(dialog);
        ::PostMessageW(dialog, WM_CLOSE, 0, 0);
    });
}

DialogDriver::~DialogDriver() { Finish(); }

// Can be called more than once, as the destructor does: each step checks its own state first.
void DialogDriver::Finish() {
    if (hook_ != nullptr) {
        ::UnhookWindowsHookEx(hook_);
        hook_ = nullptr;
    }
    // Cleared only if it still points here, so a later driver on the thread is left alone.
    if (tWaitingDriver == this) tWaitingDriver = nullptr;
    if (!handedOver_) {
        handedOver_ = true;
        // Without a value here, the person's thread would block in get() forever and the join
        // below would hang.
        shown_.set_value(nullptr);
    }
    if (person_.joinable()) person_.join();
}

LRESULT CALLBACK DialogDriver::HookProc(int code, WPARAM wParam, LPARAM lParam) {
    const auto* message = reinterpret_cast<const CWPRETSTRUCT*>(lParam);
    DialogDriver* driver = tWaitingDriver;
    if (code == HC_ACTION && driver != nullptr) {
        // Only the first WM_INITDIALOG counts; dialogs initialised later on the thread are
        // ignored.
        if (message->message == WM_INITDIALOG && !driver->handedOver_) {
            driver->handedOver_ = true;
            driver->dialog_ = message->hwnd;
            driver->shown_.set_value(message->hwnd);
        } else if (message->message == WM_DESTROY && message->hwnd == driver->dialog_) {
            for (HWND child = ::GetWindow(message->hwnd, GW_CHILD); child != nullptr;
                 child = ::GetWindow(child, GW_HWNDNEXT)) {
                if (IsEdit(child)) {
                    driver->editLengths_.emplace_back(::GetDlgCtrlID(child),
                                                      ::GetWindowTextLengthW(child));
                }
            }
        }
    }
    return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

// Redrawing with RDW_UPDATENOW paints at once, and the WM_NULL round trip returns only after the
// window's thread has handled it.
Screenshot Screenshot::Of(HWND window) {
    ::RedrawWindow(window, nullptr, nullptr,
                   RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
    ::SendMessageW(window, WM_NULL, 0, 0);
    RECT rect{};
    ::GetWindowRect(window, &rect);
    Screenshot shot;
    shot.width = rect.right - rect.left;
    shot.height = rect.bottom - rect.top;
    // A window of no area, or one whose rectangle could not be read, gives an empty screenshot.
    if (shot.width <= 0 || shot.height <= 0) return {};

    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = shot.width;
    info.bmiHeader.biHeight = -shot.height;  // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    HDC screen = ::GetDC(nullptr);
    HDC memory = ::CreateCompatibleDC(screen);
    void* bits = nullptr;
    HBITMAP bitmap = ::CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap != nullptr) {
        HGDIOBJ previous = ::SelectObject(memory, bitmap);
        // Copies from the screen at the window's position, so whatever covers the window appears
        // in the picture.
        if (::BitBlt(memory, 0, 0, shot.width, shot.height, screen, rect.left, rect.top,
                     SRCCOPY)) {
            const auto* first = static_cast<const std::uint32_t*>(bits);
            shot.pixels.assign(first, first + std::size_t(shot.width) * std::size_t(shot.height));
        }
        ::SelectObject(memory, previous);
        ::DeleteObject(bitmap);
    }
    ::DeleteDC(memory);
    ::ReleaseDC(nullptr, screen);
    // Empty when the DIB section or the copy failed.
    if (shot.pixels.empty()) return {};
    return shot;
}

bool Screenshot::ShowsSomething() const {
    if (pixels.empty()) return false;
    std::map<std::uint32_t, std::size_t> counts;
    // The top byte is masked off, so pixels that differ only there count as one colour.
    for (const std::uint32_t pixel : pixels) ++counts[pixel & 0x00FFFFFFu];
    std::size_t most = 0;
    for (const auto& [colour, count] : counts) most = std::max(most, count);
    // For 100 pixels, 97 of one colour gives 9700 < 9800 (true); 98 gives 9800 (false).
    return counts.size() > 1 && most * 100 < pixels.size() * 98;
}

bool Screenshot::SaveBmp(const std::string& path) const {
    BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = width;
    header.biHeight = -height;
    header.biPlanes = 1;
    header.biBitCount = 32;
    header.biCompression = BI_RGB;
    // An empty screenshot gives 0 bytes; fwrite then returns 0 and the call reports false.
    const auto pixelBytes = static_cast<Win32Dword>(pixels.size() * sizeof(std::uint32_t));
    BITMAPFILEHEADER file{};
    file.bfType = 0x4D42;  // "BM"
    // 14 bytes of file header plus 40 of info header put the pixels at offset 54.
    file.bfOffBits = sizeof file + sizeof header;
    file.bfSize = file.bfOffBits + pixelBytes;
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) return false;
    const bool written = std::fwrite(&file, sizeof file, 1, out) == 1 &&
                         std::fwrite(&header, sizeof header, 1, out) == 1 &&
                         std::fwrite(pixels.data(), pixelBytes, 1, out) == 1;
    // fclose is checked too, so a failed final flush also returns false.
    return std::fclose(out) == 0 && written;
}

void SetText(HWND dialog, int id, const wchar_t* text) {
    ::SendMessageW(::GetDlgItem(dialog, id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
}

void Click(HWND dialog, int id) { ::SendMessageW(::GetDlgItem(dialog, id), BM_CLICK, 0, 0); }

std::wstring Text(HWND dialog, int id) {
    HWND control = ::GetDlgItem(dialog, id);
    // One extra character for the terminator; the resize then trims to the count actually copied.
    std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(control)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        ::GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
    return text;
}

std::vector<std::wstring> ListTexts(HWND dialog, int id) {
    HWND list = ::GetDlgItem(dialog, id);
    std::vector<std::wstring> texts;
    // LB_ERR (-1) or an empty list leaves the loop with no items.
    const auto count = static_cast<int>(::SendMessageW(list, LB_GETCOUNT, 0, 0));
    for (int index = 0; index < count; ++index) {
        std::wstring text(
            static_cast<std::size_t>(::SendMessageW(list, LB_GETTEXTLEN, index, 0)) + 1, L'\0');
        text.resize(static_cast<std::size_t>(
            ::SendMessageW(list, LB_GETTEXT, index, reinterpret_cast<LPARAM>(text.data()))));
        texts.push_back(text);
    }
    return texts;
}

void SelectListItem(HWND dialog, int id, const wchar_t* text) {
    HWND list = ::GetDlgItem(dialog, id);
    const LRESULT index =
        ::SendMessageW(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                       reinterpret_cast<LPARAM>(text));
    // The search starts at the beginning because the start index is -1; only the first matching
    // item is selected, and no match leaves the selection unchanged.
    if (index != LB_ERR) ::SendMessageW(list, LB_SETSEL, TRUE, index);
}

}  // namespace vxtest
