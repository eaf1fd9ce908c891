/*
 * Implements the control wrappers by forwarding each call, through the dialog a control is
 * attached to, to that dialog's active window by control id. Attach must run first (DDX_Control
 * calls it); until then, or while the dialog has no active window, reads give empty text, 0, -1 or
 * an empty selection and writes do nothing.
 */
#include "vxtsp/UI/kit/Controls.h"

#include "vxtsp/UI/kit/CDialog.h"

namespace uikit {

void CWnd::Attach(CDialog& dialog, int id) {
    dialog_ = &dialog;
    id_ = id;
}

platform::ui::DialogWindow* CWnd::Window() const {
    // Null both before Attach and when the dialog reports no active window; every member below
    // checks for it.
    return dialog_ == nullptr ? nullptr : dialog_->ActiveWindow();
}

std::u16string CWnd::GetWindowText() const {
    platform::ui::DialogWindow* window = Window();
    return window == nullptr ? std::u16string() : window->ItemText(id_);
}

void CWnd::SetWindowText(std::u16string_view text) {
    if (platform::ui::DialogWindow* window = Window()) window->SetItemText(id_, text);
}

int CButton::GetCheck() const {
    platform::ui::DialogWindow* window = Window();
    // An unchecked box and a missing window both read as 0.
    return window != nullptr && window->IsChecked(Id()) ? 1 : 0;
}

void CButton::SetCheck(int check) {
    if (platform::ui::DialogWindow* window = Window()) window->SetChecked(Id(), check != 0);
}

void CListBox::ResetContent() {
    if (platform::ui::DialogWindow* window = Window()) window->ListResetContent(Id());
}

int CListBox::AddString(std::u16string_view text) {
    platform::ui::DialogWindow* window = Window();
    return window == nullptr ? -1 : window->ListAddString(Id(), text);
}

int CListBox::GetCount() const {
    platform::ui::DialogWindow* window = Window();
    return window == nullptr ? 0 : window->ListCount(Id());
}

// Counts the returned index list, so a missing window gives 0 here too.
int CListBox::GetSelCount() const { return static_cast<int>(GetSelItems().size()); }

std::vector<int> CListBox::GetSelItems() const {
    platform::ui::DialogWindow* window = Window();
    return window == nullptr ? std::vector<int>() : window->ListSelectedItems(Id());
}

std::u16string CListBox::GetText(int index) const {
    platform::ui::DialogWindow* window = Window();
    return window == nullptr ? std::u16string() : window->ListText(Id(), index);
}

}  // namespace uikit
