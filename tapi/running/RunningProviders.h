// The provider instances TAPI runs in this process, so that a provider's user-interface library
// can send dialog data to its running instance (TUISPIDLLCALLBACK), as TAPI routes it to the
// instance's TSPI_providerGenericDialogData.
//
// One registry per process (the shared library vxtapirunning), so the instances a TAPI host
// starts are the ones the stand-in for TAPI's application library (tapi32), loaded into the same
// process, finds.
//
// Thread-safe: a shared mutex guards the entries; a routed call runs under its shared side, so
// an instance's removal waits until no call into it is running (it must not be removed from a
// call routed to it).
#pragma once

#include <cstdint>
#include <shared_mutex>
#include <vector>

#include "tapi/TapiTypes.h"

namespace tapi {

using GenericDialogDataProc = LONG (*)(DWORD_PTR dwObjectID, DWORD dwObjectType, LPVOID lpParams,
                                       DWORD dwSize);

struct RunningProvider {
    DWORD permanentId = 0;
    DWORD lineIdBase = 0;
    DWORD lineCount = 0;
    DWORD phoneIdBase = 0;
    DWORD phoneCount = 0;
    GenericDialogDataProc genericDialogData = nullptr;  // the instance's library's export
};

class RunningProviders {
public:
    static RunningProviders& Instance();

    // Enters the instance, replacing one of the same permanent id.
    void Add(const RunningProvider& provider);
    // Removes the instance of that id, once no call into it is running.
    void Remove(DWORD permanentId);

    // Sends dialog data for the object to the instance that owns it: a provider id
    // (TUISPIDLL_OBJECT_PROVIDERID) by its permanent id, a line or phone device id by the
    // instance's device ranges. LINEERR_OPERATIONFAILED when no running instance owns it (or it
    // takes no dialog data).
    LONG RouteDialogData(DWORD_PTR objectId, DWORD objectType, LPVOID params, DWORD size);

private:
    std::shared_mutex mutex_;
    std::vector<RunningProvider> providers_;  // guarded by mutex_
};

}  // namespace tapi
