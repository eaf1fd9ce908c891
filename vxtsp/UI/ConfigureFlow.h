// The configuration through the dialogs: credentials, login, choice of users, settings saved.
#pragma once

#include "platform/Types.h"

namespace vxtspui {

// Shows the credentials dialog (with the saved user name, server and E.123 choice) until a login
// succeeds, the selection dialog when the server offers two or more users (one is taken without
// asking), then stores the login's api token and replaces the saved users and settings. 0 when
// settings were saved, LINEERR_OPERATIONFAILED when the person cancelled, a dialog could not be
// shown or the token could not be stored. Only OK goes on: any other end of a dialog is a
// cancel, and nothing is written after a cancel, not even the token of a login that succeeded
// (nor is the stored one touched by a login that failed).
LONG RunConfigDialog(HWND owner);

}  // namespace vxtspui
