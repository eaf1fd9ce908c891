// The window system's own dialogs: what RunModalDialog and ShowMessageBox fall back on when the
// owner window has no dialog host of this process (DialogHost.h).
//
// On Windows these are user32's modal dialogs and message boxes: the dialog is the template
// `dialogId` of the resources compiled into the module that holds `resources` (the library's
// resource script), and the procedure acts on the real controls. Where there is no window
// system (Linux) nothing can be shown: -1 and 0.
//
// Threads: as RunModalDialog (Dialogs.h).
#pragma once

#include <string_view>

#include "platform/Types.h"
#include "platform/ui/DialogTemplate.h"
#include "platform/ui/Dialogs.h"

namespace platform::ui {

// The result given to EndDialog, or -1 when the dialog could not be shown; then `systemError`
// holds the system's error code for it (0 when there is none).
INT_PTR RunSystemDialog(HWND owner, const ModuleResources& resources, int dialogId,
                        DialogProcedure& procedure, unsigned long& systemError);

// The button that dismissed the box (IDOK), or 0 when it could not be shown.
int ShowSystemMessageBox(HWND owner, std::u16string_view text, std::u16string_view caption,
                         UINT type);

}  // namespace platform::ui
