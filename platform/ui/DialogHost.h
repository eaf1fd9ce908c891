// Who shows dialogs here: a dialog host per owner window.
//
// The hosting process (the installer, the TAPI host, a test) makes an owner window for its
// dialog host (HostWindow) and passes its handle where Windows would pass a window, or sets the
// desktop host for dialogs that have no owner. RunModalDialog finds the host of the owner and
// hands it the running dialog (DialogModel), which the host shows and works through the actions
// of a person (type, click, select, close) until the dialog ends.
//
// The table of owner windows is one per process (this library is shared), so the windows a
// host process makes are known to the libraries it loads. Thread-safe: one mutex guards the
// table; a host itself is used by one dialog at a time.
#pragma once

#include <memory>
#include <string_view>

#include "platform/Types.h"

namespace platform::ui {

class DialogModel;

class DialogHost {
public:
    virtual ~DialogHost() = default;

    // Shows `dialog` (already initialised) and acts on it until it has ended. A host that can
    // go no further (its input ended) closes the dialog, which cancels it.
    virtual void RunModal(DialogModel& dialog) = 0;

    // Shows a message box; IDOK once it was dismissed, 0 when it could not be shown.
    virtual int MessageBox(std::u16string_view text, std::u16string_view caption, UINT type) = 0;
};

// A top-level window of the hosting process whose dialogs `host` shows. Its handle is valid
// from construction to destruction and is never given to another window afterwards.
// Not copyable; destroy it only when no dialog it owns is running.
class HostWindow {
public:
    explicit HostWindow(std::shared_ptr<DialogHost> host);
    ~HostWindow();
    HostWindow(const HostWindow&) = delete;
    HostWindow& operator=(const HostWindow&) = delete;

    HWND Handle() const { return handle_; }

private:
    HWND handle_;
};

// The host of dialogs without an owner window (or owned by the desktop window); none at start,
// and none after null, so such dialogs cannot be shown.
void SetDesktopHost(std::shared_ptr<DialogHost> host);

// The host of `owner`: the desktop host for null and the desktop window, the window's host for
// a live HostWindow, else none.
std::shared_ptr<DialogHost> FindDialogHost(HWND owner);

}  // namespace platform::ui
