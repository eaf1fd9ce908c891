// The exports of a provider's user-interface library (TUISPI), which TAPI calls when the
// provider is installed, configured or removed. Each gets TAPI's callback to the provider
// (TUISPIDLLCALLBACK), the window that owns its dialogs and the provider's permanent id.
#pragma once

#include "tapi/TapiTypes.h"

extern "C" {
LONG TUISPI_providerConfig(TUISPIDLLCALLBACK lpfnUIDLLCallback, HWND hwndOwner,
                           DWORD dwPermanentProviderID);
LONG TUISPI_providerInstall(TUISPIDLLCALLBACK lpfnUIDLLCallback, HWND hwndOwner,
                            DWORD dwPermanentProviderID);
LONG TUISPI_providerRemove(TUISPIDLLCALLBACK lpfnUIDLLCallback, HWND hwndOwner,
                           DWORD dwPermanentProviderID);

using TUISPI_PROVIDERFUNC = LONG (*)(TUISPIDLLCALLBACK, HWND, DWORD);
}
