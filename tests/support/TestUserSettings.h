// A configured user of a provider, written where the provider's line reads it: below the
// settings key, "<provider>\UserN" with UserName, Extension and, when given, DisplayName.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "client/RegistryPaths.h"
#include "platform/Registry.h"

namespace vxtest {

// False when any write fails (fuzzers ignore it; tests assert on it).
inline bool WriteTestUser(std::u16string_view provider, std::size_t index,
                          std::u16string_view userName, std::u16string_view extension,
                          std::optional<std::u16string_view> displayName = std::nullopt) {
    std::u16string path(korvex::kSettingsKeyPath);
    path += u"\\";
    path += provider;
    path += u"\\User";
    for (char digit : std::to_string(index)) path += static_cast<char16_t>(digit);
    platform::RegistryKey key;
    return platform::RegistryKey::Create(path, key) == ERROR_SUCCESS &&
           key.SetString(u"UserName", userName) == ERROR_SUCCESS &&
           key.SetString(u"Extension", extension) == ERROR_SUCCESS &&
           (!displayName || key.SetString(u"DisplayName", *displayName) == ERROR_SUCCESS);
}

}  // namespace vxtest
