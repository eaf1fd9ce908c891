// The user-interface library's one application object, made by static construction at load, and
// its exports.
#include "client/EventLogAtUnload.h"
#include "platform/ui/Dialogs.h"
#include "tapi/TapiLineConstants.h"
#include "tapi/TapiResults.h"
#include "tapi/Tuispi.h"
#include "vxtsp/UI/CTspUIApp.h"

namespace {

// Runs the application's initialisation once it is made, and its end before it goes.
class ApplicationRun {
public:
    explicit ApplicationRun(uikit::CWinApp& app) : app_(app) { app_.InitInstance(); }
    ~ApplicationRun() { app_.ExitInstance(); }
    ApplicationRun(const ApplicationRun&) = delete;
    ApplicationRun& operator=(const ApplicationRun&) = delete;

private:
    uikit::CWinApp& app_;
};

const korvex::DeregisterEventLogAtUnload deregisterEventLogAtUnload;
CTspUIApp application;
const ApplicationRun applicationRun(application);

using ProviderOperation = LONG (CServiceProviderUI::*)(DWORD, HWND);

// Stores the call's callback and provider id, takes the owner (none for the desktop window) and
// runs the operation. Nothing thrown crosses into TAPI.
LONG CallProvider(TUISPIDLLCALLBACK callback, HWND owner, DWORD permanentProviderId,
                  ProviderOperation operation) {
    try {
        application.SetCallContext(callback, TUISPIDLL_OBJECT_PROVIDERID, permanentProviderId);
        const HWND ownerWindow = owner == platform::ui::GetDesktopWindow() ? nullptr : owner;
        return (application.*operation)(permanentProviderId, ownerWindow);
    } catch (...) {
        return LINEERR_OPERATIONFAILED;
    }
}

}  // namespace

extern "C" {

LONG TUISPI_providerConfig(TUISPIDLLCALLBACK lpfnUIDLLCallback, HWND hwndOwner,
                           DWORD dwPermanentProviderID) {
    return CallProvider(lpfnUIDLLCallback, hwndOwner, dwPermanentProviderID,
                        &CServiceProviderUI::ProviderConfig);
}

LONG TUISPI_providerInstall(TUISPIDLLCALLBACK lpfnUIDLLCallback, HWND hwndOwner,
                            DWORD dwPermanentProviderID) {
    return CallProvider(lpfnUIDLLCallback, hwndOwner, dwPermanentProviderID,
                        &CServiceProviderUI::ProviderInstall);
}

LONG TUISPI_providerRemove(TUISPIDLLCALLBACK lpfnUIDLLCallback, HWND hwndOwner,
                           DWORD dwPermanentProviderID) {
    return CallProvider(lpfnUIDLLCallback, hwndOwner, dwPermanentProviderID,
                        &CServiceProviderUI::ProviderRemove);
}

}  // extern "C"
