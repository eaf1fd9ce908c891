// The exports of a provider's user-interface library (TUISPI), which TAPI calls when the
// provider is installed, configured or removed. Each gets TAPI's callback to the provider
// (TUISPIDLLCALLBACK), the window that owns its dialogs and the provider's permanent id.
#pragma once

#include "tapi/TapiTypes.h"

// The exports leave the library whatever visibility its other symbols have.
#define TUISPI_EXPORT __attribute__((visibility("default")))

extern "C" {
TUISPI_EXPORT LONG TUISPI_providerConfig(TUISPIDLLCALLBACK lpfnUIDLLCallback, HWND hwndOwner,
                                         DWORD dwPermanentProviderID);
TUISPI_EXPORT LONG TUISPI_providerInstall(TUISPIDLLCALLBACK lpfnUIDLLCallback, HWND hwndOwner,
                                          DWORD dwPermanentProviderID);
TUISPI_EXPORT LONG TUISPI_providerRemove(TUISPIDLLCALLBACK lpfnUIDLLCallback, HWND hwndOwner,
                                         DWORD dwPermanentProviderID);

using TUISPI_PROVIDERFUNC = LONG (*)(TUISPIDLLCALLBACK, HWND, DWORD);
}
