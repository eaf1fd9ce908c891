// Adding, removing and configuring a service provider as TAPI does: the provider library is
// asked for its user-interface library (TSPI_providerUIIdentify), which is loaded into the
// caller's process and asked to install, remove or configure the provider instance
// (TUISPI_providerInstall, TUISPI_providerRemove, TUISPI_providerConfig) with TAPI's callback
// (tapi/running/RunningProviders.h routes its dialog data). A provider without a
// user-interface library is asked itself (TSPI_providerInstall and the others) when it exports
// the function; a missing function leaves nothing to ask.
//
// The libraries are loaded by bare file name from the machine root's system directory and
// unloaded again before the function returns. No lock of the provider list is held while they
// run, so they may read the list (the new instance is not listed yet while it installs).
// Thread-safe.
#pragma once

#include <string_view>

#include "tapi/TapiTypes.h"

namespace tapi32 {

// TAPI's callback for user-interface libraries.
LONG TuiDialogCallback(DWORD_PTR objectId, DWORD objectType, LPVOID params, DWORD size);

// lineAddProviderW: LINEERR_INVALPARAM for a name that is not a bare file name (or longer than
// MAX_PATH), LINEERR_OPERATIONFAILED when the provider or its user-interface library cannot be
// loaded, else the install's own result; the entry is listed (with a new permanent id, returned
// in `permanentId`) only when that is 0.
LONG AddProvider(std::u16string_view fileName, HWND owner, DWORD& permanentId);
// lineRemoveProvider: LINEERR_INVALPARAM when no entry has the id; the remove's result, the
// entry dropped only when it is 0. A provider whose library is gone is dropped without asking.
LONG RemoveProvider(DWORD permanentId, HWND owner);
// lineConfigProvider: LINEERR_INVALPARAM when no entry has the id; the configuration's result.
LONG ConfigProvider(HWND owner, DWORD permanentId);

}  // namespace tapi32
