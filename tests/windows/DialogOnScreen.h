// Showing a modal dialog on the test's own screen and acting on it as a person would, through
// the dialog's own messages (WM_SETTEXT, LB_SETSEL, BM_CLICK, ...), from a second thread.
//
// The test thread runs the dialog (DoModal); a hook on that thread sees the dialog's
// WM_INITDIALOG and hands the dialog's window to the person's thread, which acts and ends the
// dialog. Whatever the person's actions did, the thread closes the dialog at the end (WM_CLOSE)
// so a dialog that ignored them ends as a cancel instead of hanging the test. The hook also
// notes what the dialog's edits held when it was destroyed.
//
// Windows only. Lifetime: one DialogDriver per showing, on the thread that runs the dialog;
// Finish (or the destructor) after DoModal returns joins the person's thread.
#pragma once

#include <cstdint>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/Win32Api.h"

namespace vxtest {

// Puts the calling thread on a desktop of its own, "vxdialogs", so its windows appear on the
// display this process was started with whatever desktop other programs of the Wine prefix use.
// Call before the thread makes any window or hook.
HDESK UseOwnDesktop();

class DialogDriver {
public:
    using Person = std::function<void(HWND dialog)>;

    // Hooks the calling thread's next dialog; `person` runs on its own thread (on `desktop`)
    // once that dialog is initialised.
    DialogDriver(HDESK desktop, Person person);
    ~DialogDriver();
    DialogDriver(const DialogDriver&) = delete;
    DialogDriver& operator=(const DialogDriver&) = delete;

    // After the dialog has ended: lets the person's thread go (it gets no dialog when none was
    // shown) and waits for it.
    void Finish();

    // The length of each edit's text (by control id) when the dialog was destroyed.
    const std::vector<std::pair<int, int>>& EditLengthsAtDestroy() const { return editLengths_; }

private:
    static LRESULT CALLBACK HookProc(int code, WPARAM wParam, LPARAM lParam);

    std::promise<HWND> shown_;
    bool handedOver_ = false;
    HWND dialog_ = nullptr;
    std::vector<std::pair<int, int>> editLengths_;
    HHOOK hook_ = nullptr;
    std::thread person_;
};

// A picture of a window as the screen shows it: 32-bit pixels, top row first.
struct Screenshot {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;

    // Paints `window` and everything in it, then copies its part of the screen.
    static Screenshot Of(HWND window);
    // True when the picture shows something: more than one colour and its most common colour
    // covers less than 98% of it.
    bool ShowsSomething() const;
    // Writes it as a 32-bit BMP file; false when the file could not be written.
    bool SaveBmp(const std::string& path) const;
};

// Sends the dialog's own messages to the control `id`.
void SetText(HWND dialog, int id, const wchar_t* text);
void Click(HWND dialog, int id);
std::wstring Text(HWND dialog, int id);
// The texts a list box shows, in its order.
std::vector<std::wstring> ListTexts(HWND dialog, int id);
// Selects the list box's item of exactly that text.
void SelectListItem(HWND dialog, int id, const wchar_t* text);

}  // namespace vxtest
