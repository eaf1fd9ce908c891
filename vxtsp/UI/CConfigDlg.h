// The credentials dialog (template 101, "korvex Credentials"): user name, password (masked) and
// server of the telephone system, and the choice of E.123 number formatting.
//
// The flow sets the four values before DoModal and reads them after IDOK. The check box shows
// `useE123` each time the dialog opens, so a dialog shown again after a failed login shows what
// the person chose, and that is what the flow saves. The password is cleared in place when the
// dialog goes.
//
// Lifetime: made by one configure flow and shown again, with what was typed, after a failed
// login. Thread-compatible, bound to the flow's thread.
#pragma once

#include <string>

#include "vxtsp/UI/kit/CDialog.h"
#include "vxtsp/UI/kit/Controls.h"

class CConfigDlg : public uikit::CDialog {
public:
    explicit CConfigDlg(HWND owner);
    ~CConfigDlg() override;

    std::u16string userName;
    std::u16string password;
    std::u16string server;
    bool useE123 = false;

protected:
    void DoDataExchange(uikit::CDataExchange& exchange) override;
    BOOL OnInitDialog() override;
    bool OnCommand(int id, int notification) override;

private:
    // The E.123 box was clicked: `useE123` follows it.
    void OnClickedE123();

    uikit::CEdit userNameEdit_;
    uikit::CEdit passwordEdit_;
    uikit::CEdit serverEdit_;
    uikit::CButton okButton_;
    uikit::CButton cancelButton_;
    uikit::CStatic promptText_;
    uikit::CStatic versionText_;
    uikit::CStatic statusText_;
    uikit::CButton e123Box_;
};
