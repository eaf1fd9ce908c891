// Reading what the user-interface library wrote: values and subkeys below HKEY_LOCAL_MACHINE,
// and a search of the whole registry for a text (the password must be nowhere).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Types.h"

namespace uitest {

inline constexpr std::u16string_view kTelephonyKey =
    u"Software\\Microsoft\\Windows\\CurrentVersion\\Telephony";
inline constexpr std::u16string_view kProviderKey =
    u"Software\\Microsoft\\Windows\\CurrentVersion\\Telephony\\korvexTessivarTAPI";
inline constexpr std::u16string_view kSettingsKey = u"Software\\korvexTapi";
inline constexpr std::u16string_view kUsersKey = u"Software\\korvexTapi\\korvexTessivarTAPI";

// A REG_SZ (up to its NUL) or REG_DWORD value; none when the key or value is missing or has
// another type.
std::optional<std::u16string> ReadText(std::u16string_view key, std::u16string_view name);
std::optional<DWORD> ReadDword(std::u16string_view key, std::u16string_view name);
bool KeyExists(std::u16string_view key);
bool ValueExists(std::u16string_view key, std::u16string_view name);
// The names of the key's direct subkeys, in the store's order.
std::vector<std::u16string> Subkeys(std::u16string_view key);

void WriteText(std::u16string_view key, std::u16string_view name, std::u16string_view text);
void WriteDword(std::u16string_view key, std::u16string_view name, DWORD value);

// Whether any key name, value name or value's data (as UTF-16 or as UTF-8) holds `text`.
bool RegistryHolds(std::u16string_view text);

}  // namespace uitest
