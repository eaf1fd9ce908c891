/*
 * Opens Software\korvexTapi afresh on each call and reads a text, a number or a per-user text,
 * giving an empty text or 0 on any failure. Every text goes through ReadSettingText, so all of
 * them follow one rule.
 */
#include "client/Settings.h"

#include <array>

#include "client/RegistryPaths.h"
#include "client/SettingText.h"
#include "platform/Registry.h"
#include "platform/WideText.h"

namespace korvex {

std::u16string ReadSettingString(std::u16string_view valueName) {
    platform::RegistryKey settings;
    if (platform::RegistryKey::Open(kSettingsKeyPath, settings) != ERROR_SUCCESS) return {};
    return ReadSettingText(settings, valueName);
}

DWORD ReadSettingDword(std::u16string_view valueName) {
    platform::RegistryKey settings;
    if (platform::RegistryKey::Open(kSettingsKeyPath, settings) != ERROR_SUCCESS) return 0;
    DWORD type = REG_NONE;
    std::array<BYTE, sizeof(DWORD)> buffer{};
    // size goes in as the buffer's capacity of 4 and comes back as the bytes read. Anything but a
    // 4-byte REG_DWORD is rejected.
    DWORD size = buffer.size();
    // For example, the bytes 2C 01 00 00 are decoded below to 300.
    if (settings.QueryValue(valueName, &type, buffer.data(), &size) != ERROR_SUCCESS ||
        type != REG_DWORD || size != sizeof(DWORD)) {
        return 0;
    }
    // Registry numbers are little-endian, whatever the host.
    return DWORD{buffer[0]} | DWORD{buffer[1]} << 8 | DWORD{buffer[2]} << 16 |
           DWORD{buffer[3]} << 24;
}

std::u16string ReadUserSetting(std::u16string_view subKey, DWORD userIndex,
                               std::u16string_view valueName) {
    platform::RegistryKey settings;
    platform::RegistryKey provider;
    platform::RegistryKey user;
    // The || chain stops at the first key that fails to open. A userIndex of 3 gives the subkey
    // name "User3".
    if (platform::RegistryKey::Open(kSettingsKeyPath, settings) != ERROR_SUCCESS ||
        settings.OpenKey(subKey, provider) != ERROR_SUCCESS ||
        provider.OpenKey(u"User" + platform::WideFormat(u"%u", userIndex), user) != ERROR_SUCCESS) {
        return {};
    }
    return ReadSettingText(user, valueName);
}

}  // namespace korvex
