// The provider's profile in the registry: DWORD values below the telephony key, under the
// provider's name and, per device, under "Device<permanent provider id>".
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/Types.h"

namespace tsplib {

// HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Telephony.
inline constexpr std::u16string_view kTelephonyKeyPath =
    u"Software\\Microsoft\\Windows\\CurrentVersion\\Telephony";

// ...\Telephony\<provider name>, followed by \Device<id> when `providerId` is not 0.
std::u16string ProfileKeyPath(std::u16string_view providerName, DWORD providerId);

// The REG_DWORD value of exactly 4 bytes; empty when the key or the value is missing or the
// value is of another type or size.
std::optional<DWORD> ReadProfileValue(std::u16string_view providerName, DWORD providerId,
                                      std::u16string_view valueName);

// Creates the keys when needed and stores the value; false when a key cannot be created or
// the value cannot be stored.
[[nodiscard]] bool WriteProfileValue(std::u16string_view providerName, DWORD providerId,
                                     std::u16string_view valueName, DWORD value);

}  // namespace tsplib
