// The writers of the settings the provider needs to start, below HKEY_LOCAL_MACHINE's
// Software\korvexTapi (the provider's readers are client/Settings.h): server, login user, the
// users that become lines, E.123 formatting, the supervisor flag and the installation id; and
// the two deletions that go with them (the users' subkeys, the api token's older location).
//
// Keys are created when missing. Write failures are silent (a value whose writing failed is
// simply old or missing), as the readers treat a missing value as empty or 0. The password is
// never written. Thread-safe: every call goes to the registry.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "client/IncomingMessages.h"
#include "platform/Types.h"
#include "vxtsp/UI/ConfigSettings.h"

namespace vxtspui {

// Sets the REG_SZ (with its NUL) or REG_DWORD value of the settings key; false only when the
// key cannot be opened or created.
bool WriteSettingString(std::u16string_view valueName, std::u16string_view text);
bool WriteSettingDword(std::u16string_view valueName, DWORD value);

// Sets the REG_SZ value of Software\korvexTapi\<subKey>\User<index>; false when one of the keys
// cannot be opened or created.
bool WriteUserSetting(std::u16string_view subKey, DWORD index, std::u16string_view valueName,
                      std::u16string_view text);

// Deletes Software\korvexTapi\<subKey> with everything below it; false when the settings key
// cannot be opened.
bool DeleteUserTree(std::u16string_view subKey);

// Deletes the value AuthToken of the settings key, the api token's older location; true only
// when a value was deleted.
bool DeleteApiToken();

// Writes UserName, Server, isSupervisor, doE123, one subkey User<i> per user in the vector's
// order (UserName, DisplayName, Extension), UserCount and InstallationId. Deletes nothing: user
// subkeys beyond the new count stay (the provider reads only UserCount of them).
void SaveSettings(const ConfigSettings& settings, const std::vector<korvex::UserEntry>& users,
                  std::u16string_view installationId);

// Reads back what SaveSettings wrote (the password stays empty): UserCount users, a missing
// subkey giving an entry of empty texts; the installation id from GetInstallationId.
void LoadSettings(ConfigSettings& settings, std::vector<korvex::UserEntry>& users,
                  std::u16string& installationId);

}  // namespace vxtspui
