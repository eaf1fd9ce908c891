// No window system of its own here: only the dialog hosts of this process show dialogs.
#include "platform/ui/SystemDialogs.h"

#include <cstdint>

namespace platform::ui {

// The desktop window's handle, as Windows usually numbers it; the hosts' owner windows are
// numbered far above it (DialogHost.cpp).
HWND GetDesktopWindow() { return reinterpret_cast<HWND>(std::uintptr_t{0x10010}); }

bool SystemShowsDialogs() { return false; }

INT_PTR RunSystemDialog(HWND /*owner*/, const ModuleResources& /*resources*/, int /*dialogId*/,
                        DialogProcedure& /*procedure*/, unsigned long& systemError) {
    systemError = 0;
    return -1;
}

int ShowSystemMessageBox(HWND /*owner*/, std::u16string_view /*text*/,
                         std::u16string_view /*caption*/, UINT /*type*/) {
    return 0;
}

}  // namespace platform::ui
