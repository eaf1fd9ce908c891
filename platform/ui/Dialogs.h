// Modal dialogs and message boxes: what a library's dialog code asks of the window system.
//
// A library shows one of its dialog templates with RunModalDialog and reacts to it through a
// DialogProcedure (initialisation, commands of its controls); while the dialog runs, the
// procedure reads and changes the controls through the DialogWindow it is given. The call
// returns the result the procedure ended the dialog with, or -1 when the dialog could not be
// shown. ShowMessageBox shows a text with a caption and an OK button.
//
// A dialog is shown by the dialog host of its owner window where the process gave it one
// (DialogHost.h): a person at a terminal or a test's script. Owner windows with hosts are made
// by the hosting process (HostWindow); a dialog without owner, or owned by the desktop window,
// goes to the desktop host when one is set. Every other dialog is the window system's own
// (SystemDialogs.h): on Windows a real dialog from the resource script compiled into the module
// that holds `resources`; on Linux there is none, so such a dialog cannot be shown.
//
// Threads: a dialog runs entirely on the thread that called RunModalDialog; the procedure is
// called on it, and the DialogWindow is valid only during those calls.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/Types.h"
#include "platform/ui/DialogTemplate.h"

namespace platform::ui {

// A running dialog as its procedure sees it. Ids name controls of the dialog's template; an id
// that names no control of the right class does nothing and reads as empty, 0 or false.
class DialogWindow {
public:
    virtual ~DialogWindow() = default;

    // The text of a control (an edit's unmasked text, a static's or a button's text).
    virtual std::u16string ItemText(int id) const = 0;
    virtual void SetItemText(int id, std::u16string_view text) = 0;

    // A check box's state.
    virtual bool IsChecked(int id) const = 0;
    virtual void SetChecked(int id, bool checked) = 0;

    // List boxes (LB_RESETCONTENT, LB_ADDSTRING, LB_GETCOUNT, LB_GETSELITEMS, LB_GETTEXT). A
    // list box with LBS_SORT keeps its items sorted; AddString returns the new item's index.
    virtual void ListResetContent(int id) = 0;
    virtual int ListAddString(int id, std::u16string_view text) = 0;
    virtual int ListCount(int id) const = 0;
    // The indexes of the selected items, in increasing order.
    virtual std::vector<int> ListSelectedItems(int id) const = 0;
    // The item's text; empty outside the list.
    virtual std::u16string ListText(int id, int index) const = 0;

    // Ends the dialog once the procedure returns; RunModalDialog returns `result`.
    virtual void EndDialog(INT_PTR result) = 0;
};

// What a dialog's code does when the dialog opens and when its controls report. Closing the
// window (the system menu, Escape) arrives as the command IDCANCEL.
class DialogProcedure {
public:
    virtual ~DialogProcedure() = default;

    // The dialog was made and its controls hold the template's texts (WM_INITDIALOG).
    virtual void InitDialog(DialogWindow& window) = 0;
    // A control reported `notification` (BN_CLICKED, LBN_DBLCLK, ...) (WM_COMMAND).
    virtual void Command(DialogWindow& window, int id, int notification) = 0;
};

// Shows the template `dialogId` of `resources` modally, owned by `owner` (null or the desktop
// window: no owner), until the procedure ends it. The result given to EndDialog, or -1 when the
// dialog could not be shown (no such template, no host for the owner and no window system, or
// the host gave up before the dialog ended). `systemError`, when given, receives the window
// system's error code for a dialog it could not make (GetLastError on Windows), else 0.
INT_PTR RunModalDialog(HWND owner, const ModuleResources& resources, int dialogId,
                       DialogProcedure& procedure, unsigned long* systemError = nullptr);

// Shows `text` under `caption` with the flags `type` (MB_OK with an icon) until the person
// dismisses it. IDOK, or 0 when it could not be shown.
int ShowMessageBox(HWND owner, std::u16string_view text, std::u16string_view caption, UINT type);

// The desktop window, which TAPI passes when a dialog has no owner of its own.
HWND GetDesktopWindow();

// True where the window system shows dialogs of its own (Windows): a program then needs no
// dialog host of its own for a person to see them.
bool SystemShowsDialogs();

}  // namespace platform::ui
