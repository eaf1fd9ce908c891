// The data exchange of a dialog: moves a member's value into its control when the dialog opens,
// and the control's value back into the member when it is accepted.
//
// Thread-compatible: made by CDialog::UpdateData for one exchange on the dialog's thread.
#pragma once

#include <string>

#include "platform/ui/Dialogs.h"

namespace uikit {

class CDialog;
class CWnd;

class CDataExchange {
public:
    CDataExchange(CDialog& dialog, platform::ui::DialogWindow& window, bool saveAndValidate)
        : dialog(dialog), window(window), saveAndValidate(saveAndValidate) {}

    CDialog& dialog;
    platform::ui::DialogWindow& window;
    // True: controls to members; false: members to controls.
    const bool saveAndValidate;
};

// The text of control `id` and `value`. The member's earlier text is cleared in place before
// it is replaced (it may be a password).
void DDX_Text(CDataExchange& exchange, int id, std::u16string& value);
// The state of check box `id` and `value`.
void DDX_Check(CDataExchange& exchange, int id, bool& value);
// Binds `control` to control `id` of the dialog.
void DDX_Control(CDataExchange& exchange, int id, CWnd& control);

}  // namespace uikit
