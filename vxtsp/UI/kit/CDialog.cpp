/*
 * Runs a modal dialog through the platform's dialog functions and routes its callbacks to the
 * virtual handlers. window_ points at the running window only between a callback and the end of
 * DoModal.
 */
#include "vxtsp/UI/kit/CDialog.h"

#include "vxtsp/UI/kit/DataExchange.h"

namespace uikit {

CDialog::CDialog(const platform::ui::ModuleResources& resources, int templateId, HWND owner)
    : resources_(resources), templateId_(templateId), owner_(owner) {}

INT_PTR CDialog::DoModal() {
    const INT_PTR result =
        platform::ui::RunModalDialog(owner_, resources_, templateId_, *this, &showError_);
    // Once cleared, UpdateData returns FALSE and EndDialog does nothing until the next showing.
    window_ = nullptr;
    return result;
}

void CDialog::DoDataExchange(CDataExchange& /*exchange*/) {}

BOOL CDialog::OnInitDialog() {
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::OnOK() {
    // UpdateData fails only when no window is running; in that case the dialog does not end.
    if (!UpdateData(TRUE)) return;
    EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

bool CDialog::OnCommand(int id, int notification) {
    // Notifications other than clicks are left unhandled.
    if (notification != BN_CLICKED) return false;
    if (id == IDOK) {
        OnOK();
        return true;
    }
    if (id == IDCANCEL) {
        OnCancel();
        return true;
    }
    return false;
}

BOOL CDialog::UpdateData(BOOL saveAndValidate) {
    if (window_ == nullptr) return FALSE;
    CDataExchange exchange(*this, *window_, saveAndValidate != FALSE);
    DoDataExchange(exchange);
    return TRUE;
}

void CDialog::EndDialog(INT_PTR result) {
    if (window_ != nullptr) window_->EndDialog(result);
}

void CDialog::InitDialog(platform::ui::DialogWindow& window) {
    window_ = &window;
    OnInitDialog();
}

void CDialog::Command(platform::ui::DialogWindow& window, int id, int notification) {
    // window_ is set again on every command, so handlers always act on the window that sent it.
    window_ = &window;
    OnCommand(id, notification);
}

}  // namespace uikit
