// The values one configuration works on: what the credentials dialog or the installer's `setup`
// gave, and what the login learnt. Made on the stack of one flow and never kept beyond it.
//
// The password goes into the authentication request and nowhere else; the object clears it in
// place when it goes (and ClearPassword does so at once).
//
// Thread-compatible.
#pragma once

#include <string>

#include "platform/SecureClear.h"

struct ConfigSettings {
    ConfigSettings() = default;
    ConfigSettings(const ConfigSettings&) = default;
    ConfigSettings& operator=(const ConfigSettings&) = default;
    ~ConfigSettings() { ClearPassword(); }

    void ClearPassword() { platform::SecureClear(password); }

    std::u16string userName;
    std::u16string password;
    std::u16string server;
    bool isSupervisor = false;
    bool doE123 = false;
};
