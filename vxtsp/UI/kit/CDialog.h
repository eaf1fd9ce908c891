// A modal dialog of a library's resources, as the library's dialog classes derive from it: data
// exchange between the controls and the dialog's members (DoDataExchange), initialisation
// (OnInitDialog), OK and Cancel, and the commands of the other controls (OnCommand).
//
// DoModal shows the dialog through the platform's dialog functions (platform/ui/Dialogs.h) and
// returns how it ended: the result given to EndDialog, IDCANCEL when the window was closed, or -1
// when it could not be shown. Controls bound by DDX_Control act on the running dialog only; once
// DoModal has returned they read as empty and change nothing.
//
// Thread-compatible, bound to the thread that runs DoModal.
#pragma once

#include "platform/Types.h"
#include "platform/ui/DialogTemplate.h"
#include "platform/ui/Dialogs.h"

namespace uikit {

class CDataExchange;

class CDialog : private platform::ui::DialogProcedure {
public:
    // The template `templateId` of `resources` (which must outlive the dialog), owned by
    // `owner` (none: null).
    CDialog(const platform::ui::ModuleResources& resources, int templateId, HWND owner);
    ~CDialog() override = default;
    CDialog(const CDialog&) = delete;
    CDialog& operator=(const CDialog&) = delete;

    virtual INT_PTR DoModal();
    // The window system's error code when the last DoModal returned -1 (0: none known).
    unsigned long ShowError() const { return showError_; }

    // The running dialog; null while it is not shown.
    platform::ui::DialogWindow* ActiveWindow() const { return window_; }
    HWND Owner() const { return owner_; }

protected:
    // Moves the members to the controls (`exchange.saveAndValidate` false) or back (true).
    virtual void DoDataExchange(CDataExchange& exchange);
    // Fills the controls from the members; true.
    virtual BOOL OnInitDialog();
    // Takes the controls' values into the members and ends the dialog with IDOK.
    virtual void OnOK();
    // Ends the dialog with IDCANCEL.
    virtual void OnCancel();
    // A control's command: IDOK and IDCANCEL (BN_CLICKED) go to OnOK and OnCancel. True when
    // handled; a derived dialog handles its own controls and passes the rest on.
    virtual bool OnCommand(int id, int notification);

    // Runs the data exchange in one direction; false when it could not (no dialog shown).
    BOOL UpdateData(BOOL saveAndValidate = TRUE);
    void EndDialog(INT_PTR result);

private:
    // Interface
    void InitDialog(platform::ui::DialogWindow& window) override;
    void Command(platform::ui::DialogWindow& window, int id, int notification) override;

    const platform::ui::ModuleResources& resources_;
    const int templateId_;
    const HWND owner_;
    platform::ui::DialogWindow* window_ = nullptr;  // set while DoModal runs
    unsigned long showError_ = 0;
};

}  // namespace uikit
