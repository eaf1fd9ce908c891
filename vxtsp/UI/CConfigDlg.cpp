/*
 * Binds the credentials dialog's controls to its members and pairs the three edit boxes with the
 * userName, password and server strings through DDX_Text. It shows the client version and keeps
 * the E.123 check box and useE123 in step. The box's state moves only through OnInitDialog and the
 * click handler.
 */
#include "vxtsp/UI/CConfigDlg.h"

#include "client/Version.h"
#include "platform/SecureClear.h"
#include "vxtsp/UI/UiResources.h"
#include "vxtsp/UI/kit/DataExchange.h"
#include "vxtsp/UI/resource.h"

CConfigDlg::CConfigDlg(HWND owner) : CDialog(UiResources(), IDD_CONFIG_DIALOG, owner) {}

CConfigDlg::~CConfigDlg() { platform::SecureClear(password); }

void CConfigDlg::DoDataExchange(uikit::CDataExchange& exchange) {
    CDialog::DoDataExchange(exchange);
    uikit::DDX_Control(exchange, IDC_USER_NAME, userNameEdit_);
    uikit::DDX_Text(exchange, IDC_USER_NAME, userName);
    uikit::DDX_Control(exchange, IDC_PASSWORD, passwordEdit_);
    uikit::DDX_Text(exchange, IDC_PASSWORD, password);
    uikit::DDX_Control(exchange, IDC_SERVER, serverEdit_);
    uikit::DDX_Text(exchange, IDC_SERVER, server);
    uikit::DDX_Control(exchange, IDOK, okButton_);
    uikit::DDX_Control(exchange, IDCANCEL, cancelButton_);
    uikit::DDX_Control(exchange, IDC_PROMPT_TEXT, promptText_);
    uikit::DDX_Control(exchange, IDC_VERSION_TEXT, versionText_);
    uikit::DDX_Control(exchange, IDC_STATUS_TEXT, statusText_);
    // The E.123 box is bound only as a control, with no DDX of its value, so useE123 reaches the
    // box in OnInitDialog and comes back through OnClickedE123.
    uikit::DDX_Control(exchange, IDC_USE_E123, e123Box_);
}

BOOL CConfigDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    // The library carries no icon resource, so the dialog keeps the window's default icon.
    versionText_.SetWindowText(korvex::kClientVersion);
    e123Box_.SetCheck(useE123 ? 1 : 0);
    return TRUE;
}

bool CConfigDlg::OnCommand(int id, int notification) {
    // Only a click on the E.123 box is handled here and reported as handled; every other command,
    // IDOK and IDCANCEL included, goes to the base.
    if (id == IDC_USE_E123 && notification == BN_CLICKED) {
        OnClickedE123();
        return true;
    }
    return CDialog::OnCommand(id, notification);
}

void CConfigDlg::OnClickedE123() { useE123 = e123Box_.GetCheck() != 0; }
