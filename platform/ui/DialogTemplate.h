// Dialog templates: what a library's resource script says about each of its dialogs.
//
// A template gives the dialog's id, caption, size (dialog units), styles and font, and its
// controls in the script's order, each with its id, class, text, place, size and styles. The
// values of the styles are Windows' own (WindowStyles.h). The templates of a library are built
// from its resource script at build time (cmake/VxResources.cmake) and handed to the dialog
// functions as the library's ModuleResources.
//
// Immutable: templates are constant data, safe from any thread.
#pragma once

#include <span>
#include <string_view>

#include "platform/Types.h"
#include "platform/ui/WindowStyles.h"

namespace platform::ui {

// The window class of a control.
enum class ControlClass {
    kButton,   // push buttons and check boxes (BS_* in the style)
    kEdit,     // one line of text, masked with ES_PASSWORD
    kStatic,   // text (SS_LEFT, SS_RIGHT)
    kListBox,  // a list of texts (LBS_SORT, LBS_MULTIPLESEL, LBS_NOTIFY)
};

struct ControlTemplate {
    int id = 0;  // -1 for controls nobody addresses (IDC_STATIC)
    ControlClass controlClass = ControlClass::kStatic;
    std::u16string_view text;
    short x = 0;
    short y = 0;
    short cx = 0;
    short cy = 0;
    DWORD style = 0;
    DWORD exStyle = 0;

    // The button's kind (BS_PUSHBUTTON, BS_DEFPUSHBUTTON, BS_AUTOCHECKBOX, ...).
    DWORD ButtonKind() const { return style & BS_TYPEMASK; }
    bool IsPushButton() const {
        return controlClass == ControlClass::kButton &&
               (ButtonKind() == BS_PUSHBUTTON || ButtonKind() == BS_DEFPUSHBUTTON);
    }
    bool IsCheckBox() const {
        return controlClass == ControlClass::kButton &&
               (ButtonKind() == BS_CHECKBOX || ButtonKind() == BS_AUTOCHECKBOX);
    }
};

struct DialogTemplate {
    int id = 0;
    std::u16string_view caption;
    short cx = 0;
    short cy = 0;
    DWORD style = 0;
    DWORD exStyle = 0;
    WORD pointSize = 0;
    std::u16string_view fontFace;
    WORD fontWeight = 0;
    BYTE charSet = 0;
    std::span<const ControlTemplate> controls;

    // The control with `id`, or null (several controls may share -1; the first is returned).
    const ControlTemplate* Control(int controlId) const;
};

// The dialog templates of one library.
struct ModuleResources {
    std::span<const DialogTemplate> dialogs;

    // The template with `id`, or null.
    const DialogTemplate* Dialog(int dialogId) const;
};

}  // namespace platform::ui
