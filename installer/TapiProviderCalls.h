#pragma once

// The installer's calls to TAPI: the provider list and the functions that keep it. The system's
// TAPI is reached through its application library, "TAPI32.DLL" in the system directory (the
// machine root's stand-in here, the real one on Windows); tests give fakes of their own.

#include <memory>
#include <string>

#include "tapi/Tapi.h"
#include "tapi/TapiStructs.h"

namespace vxtspinstaller {

// Thread-compatible: the installer calls it from its one thread.
class TapiProviderCalls {
public:
    virtual ~TapiProviderCalls() = default;

    // lineGetProviderListW.
    virtual LONG GetProviderList(DWORD apiVersion, LINEPROVIDERLIST* list) = 0;
    // lineAddProviderW.
    virtual LONG AddProvider(const std::u16string& fileName, HWND owner, DWORD* permanentId) = 0;
    // lineRemoveProvider.
    virtual LONG RemoveProvider(DWORD permanentId, HWND owner) = 0;
    // lineConfigProvider.
    virtual LONG ConfigProvider(HWND owner, DWORD permanentId) = 0;
};

// TAPI's own functions. Each answers LINEERR_OPERATIONFAILED when the library or the function
// cannot be found.
std::unique_ptr<TapiProviderCalls> SystemTapi();

}  // namespace vxtspinstaller
