/*
 * Runs one configuration through the dialogs. The saved settings prefill the credentials dialog,
 * and each OK there tries a login with what was typed; a failed login is explained and the dialog
 * is shown again. After a login, a single server user is taken as it is, and otherwise the person
 * picks users in the selection dialog. The token is stored next, then the old user subkeys are
 * deleted and the new settings written, in that order.
 */
#include "vxtsp/UI/ConfigureFlow.h"

#include <string>
#include <vector>

#include "client/EventLog.h"
#include "client/IncomingMessages.h"
#include "platform/WideText.h"
#include "platform/ui/Dialogs.h"
#include "tapi/TapiResults.h"
#include "vxtsp/UI/CConfigDlg.h"
#include "vxtsp/UI/ConfigLogin.h"
#include "vxtsp/UI/ProviderNames.h"
#include "vxtsp/UI/SelectUsersDialog.h"
#include "vxtsp/UI/SettingsWriters.h"

namespace vxtspui {
namespace {

// Shows `dialog` modally; when it could not be shown at all (-1: no window could be made), an
// error entry says so with the system's reason, as nobody saw anything.
INT_PTR ShowDialog(uikit::CDialog& dialog, const char16_t* name) {
    const INT_PTR result = dialog.DoModal();
    // Only -1 is logged here. IDCANCEL and any other end go back unchanged, and the callers treat
    // everything but IDOK as a cancel.
    if (result == -1) {
        korvex::EventLog::Instance().Error(u"The %s dialog could not be shown, error=%lu", name,
                                           dialog.ShowError());
    }
    return result;
}

void ShowLoginFailure(HWND owner, const ConfigLogin& login) {
    // A positive wait means the login was refused for rate limiting, and that message replaces the
    // generic one. For example, 30 gives "Please try again in 30 seconds."
    if (login.RetryAfterSeconds() > 0) {
        platform::ui::ShowMessageBox(
            owner,
            platform::WideFormat(
                u"Authentication failed due to rate limiting. Please try again in %d seconds.",
                login.RetryAfterSeconds()),
            u"Rate Limit Error", MB_ICONWARNING);
        return;
    }
    platform::ui::ShowMessageBox(owner, u"Invalid credentials, or timeout.", u"Configuration Error",
                                 MB_OK);
}

// The users the person chose among `serverUsers` (two or more), starting each showing from the
// saved ones; empty when the selection was cancelled.
std::vector<korvex::UserEntry> ChooseUsers(HWND owner,
                                           const std::vector<korvex::UserEntry>& serverUsers,
                                           const std::vector<korvex::UserEntry>& savedUsers) {
    SelectUsersDialog dialog(owner);
    // The selection is reset from the same two vectors before every showing, so an OK with nothing
    // selected starts again from the saved users, not from what the person had moved.
    for (;;) {
        dialog.SetUsers(serverUsers, savedUsers);
        if (ShowDialog(dialog, u"user selection") != IDOK) return {};
        std::vector<korvex::UserEntry> chosen = dialog.GetSelectedUsers();
        // An empty selection after OK is refused and the dialog shown again; only a cancel returns
        // empty, which the caller treats as failure.
        if (!chosen.empty()) return chosen;
        platform::ui::ShowMessageBox(owner, u"You must select at least one user.",
                                     u"Configuration Error", MB_OK);
    }
}

}  // namespace

LONG RunConfigDialog(HWND owner) {
    ConfigSettings settings;
    std::vector<korvex::UserEntry> savedUsers;
    std::u16string installationId;
    LoadSettings(settings, savedUsers, installationId);

    // The password field is not prefilled: LoadSettings leaves it empty.
    CConfigDlg dialog(owner);
    dialog.userName = settings.userName;
    dialog.server = settings.server;
    dialog.useE123 = settings.doE123;

    ConfigLogin login;
    std::vector<korvex::UserEntry> serverUsers;
    for (;;) {
        korvex::EventLog::Instance().Info(u"Showing configuration dialog");
        if (ShowDialog(dialog, u"configuration") != IDOK) return LINEERR_OPERATIONFAILED;
        settings.userName = dialog.userName;
        settings.password = dialog.password;
        settings.server = dialog.server;
        settings.doE123 = dialog.useE123;
        const bool loggedIn =
            login.Login(settings, installationId, serverUsers, settings.isSupervisor);
        // Cleared whether or not the login worked, so the password never reaches SaveSettings.
        settings.ClearPassword();
        if (loggedIn) break;
        ShowLoginFailure(owner, login);
    }

    // Exactly one offered user skips the selection dialog.
    std::vector<korvex::UserEntry> chosen =
        serverUsers.size() == 1 ? serverUsers : ChooseUsers(owner, serverUsers, savedUsers);
    if (chosen.empty()) return LINEERR_OPERATIONFAILED;
    // The new token goes with the settings it belongs to, and only with them.
    if (!login.StoreToken()) {
        platform::ui::ShowMessageBox(owner, u"The api token could not be stored.",
                                     u"Configuration Error", MB_OK);
        return LINEERR_OPERATIONFAILED;
    }
    // SaveSettings deletes nothing, so the whole user tree goes first; otherwise the User<i>
    // subkeys of an earlier, longer selection would stay behind.
    DeleteUserTree(kProviderName);
    SaveSettings(settings, chosen, installationId);
    return 0;
}

}  // namespace vxtspui
