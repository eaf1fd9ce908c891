// The user-interface library's application object: installs, configures and removes the
// provider for TAPI.
//
// Install: refuses a second instance, records the instance, then configures it: silently from
// the installer's `setup` (user name, password and server joined by ':'), or through the dialogs
// when there is none (or it is empty). An install that ends without a configured instance (a
// cancelled dialog, a failed silent login, a `setup` that is malformed, too long or cannot be
// unprotected) fails and leaves neither the instance's entry, nor a raised DeviceCount, nor
// settings or a changed api token behind; a failed silent one leaves its reason for the
// installer (client/SetupFailure.h). `setup` (client/SetupValue.h, read only in its protected
// form) is deleted in every case, as it may hold a password; an unattended install never opens
// a dialog. Configure: the dialogs. Remove: CServiceProviderUI's.
//
// Lifetime and threads as CServiceProviderUI.
#pragma once

#include <string>
#include <vector>

#include "vxtsp/UI/CServiceProviderUI.h"

class CTspUIApp : public CServiceProviderUI {
public:
    CTspUIApp();
    ~CTspUIApp() override;

    // Interface
    LONG ProviderConfig(DWORD permanentProviderId, HWND owner) override;
    LONG ProviderInstall(DWORD permanentProviderId, HWND owner) override;
    // 0 when the provider reports, for the line device, a permanent line id that belongs to a
    // line of the first UI-side device; LINEERR_OPERATIONFAILED otherwise.
    LONG CheckLine(DWORD lineDeviceId) override;
    // The provider keeps no UI-side mirror of its stored data: nothing is loaded or saved, and
    // the objects are only those the install flow makes.
    void LoadObjects() override {}
    void SaveObjects() override {}

private:
    // Configures the recorded instance from `setup` or through the dialogs; when a `setup` was
    // found and the configuration failed, `silentFailure` says why in one line.
    LONG ConfigureNewInstance(HWND owner, std::string& silentFailure);
    // The silent configuration from the three pieces of `setup`.
    LONG ConfigureSilently(const std::vector<std::u16string>& pieces, std::string& failure);
};
