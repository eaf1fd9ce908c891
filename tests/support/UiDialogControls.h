// The controls of the user-interface library's two dialogs as its resource script declares
// them, in template order: the one table that the template test (the dialog stand-in) and the
// on-screen test (the system's dialogs) both check against.
#pragma once

#include <span>

#include "platform/Types.h"
#include "platform/ui/DialogTemplate.h"

namespace vxtest {

// One row of a dialog's controls. The ids are unique only within a dialog: 1009 is the server edit
// field in 101 and the "<<" button in 102, so a lookup must match both `dialog` and `id`.
struct UiDialogControl {
    int dialog;  // 101 the credentials dialog, 102 the user selection
    int id;      // -1: a label nobody addresses
    platform::ui::ControlClass controlClass;
    const char16_t* text;
    // Position and size are in dialog units, as the resource script writes them.
    short x, y, cx, cy;
    // The full window style: WS_* bits combined with the class-specific ES_, BS_, SS_ or LBS_
    // bits.
    DWORD style;
};

inline std::span<const UiDialogControl> UiDialogControls() {
    using platform::ui::ControlClass;
    // The style groups below are built up from this base, so every control is a visible child.
    constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
    constexpr DWORD kEdit = kChild | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL;
    constexpr DWORD kLabel = kChild | WS_GROUP;
    constexpr DWORD kList = kChild | WS_BORDER | WS_VSCROLL | WS_TABSTOP | LBS_NOTIFY | LBS_SORT |
                            LBS_MULTIPLESEL | LBS_NOINTEGRALHEIGHT;
    constexpr DWORD kPush = kChild | WS_TABSTOP;
    // A static array, so the returned span stays valid for the program's lifetime. Its rows follow
    // template order, and the tests compare them position by position.
    static constexpr UiDialogControl kControls[] = {
        {101, 1, ControlClass::kButton, u"OK", 129, 148, 39, 14, kPush | BS_DEFPUSHBUTTON},
        {101, 2, ControlClass::kButton, u"Cancel", 171, 148, 39, 14, kPush},
        {101, 1001, ControlClass::kEdit, u"", 83, 45, 128, 14, kEdit},
        {101, 1002, ControlClass::kEdit, u"", 83, 61, 128, 14, kEdit | ES_PASSWORD},
        {101, 1009, ControlClass::kEdit, u"", 83, 77, 128, 14, kEdit},
        {101, 1007, ControlClass::kStatic, u"Please enter your korvex credentials", 7, 31, 180, 12,
         kLabel},
        {101, -1, ControlClass::kStatic, u"Username:", 7, 48, 56, 8, kLabel},
        {101, -1, ControlClass::kStatic, u"Password:", 7, 63, 56, 8, kLabel},
        {101, -1, ControlClass::kStatic, u"Server:", 7, 80, 65, 8, kLabel},
        {101, 1008, ControlClass::kStatic, u"version", 82, 5, 128, 8, kLabel | SS_RIGHT},
        {101, 1005, ControlClass::kStatic, u"", 7, 124, 205, 8, kLabel},
        {101, 1016, ControlClass::kButton, u"Use E.123 formatting", 130, 101, 82, 10,
         kChild | WS_TABSTOP | BS_AUTOCHECKBOX},
        {102, 1, ControlClass::kButton, u"OK", 203, 237, 50, 14, kPush | BS_DEFPUSHBUTTON},
        {102, 2, ControlClass::kButton, u"Cancel", 256, 237, 50, 14, kPush},
        {102, 1010, ControlClass::kListBox, u"", 7, 18, 131, 210, kList},
        {102, 1011, ControlClass::kListBox, u"", 174, 18, 132, 210, kList},
        {102, -1, ControlClass::kStatic, u"Available Users", 6, 6, 50, 8, kLabel},
        {102, -1, ControlClass::kStatic, u"Selected Users", 174, 6, 49, 8, kLabel},
        {102, 1012, ControlClass::kButton, u">>", 144, 94, 24, 14, kPush},
        {102, 1013, ControlClass::kButton, u">", 144, 112, 24, 14, kPush},
        {102, 1014, ControlClass::kButton, u"<", 144, 130, 24, 14, kPush},
        {102, 1009, ControlClass::kButton, u"<<", 144, 148, 24, 14, kPush},
    };
    // The array converts to a span of all 22 rows: 12 for dialog 101 and 10 for dialog 102.
    return kControls;
}

}  // namespace vxtest
