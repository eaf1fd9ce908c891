#include "client/SettingText.h"

#include <array>

#include "client/Settings.h"
#include "platform/Registry.h"

namespace korvex {

std::u16string ReadSettingText(const platform::RegistryKey& key, std::u16string_view valueName) {
    DWORD type = REG_NONE;
    std::array<BYTE, kSettingTextBufferBytes> buffer{};
    DWORD size = buffer.size();
    if (key.QueryValue(valueName, &type, buffer.data(), &size) != ERROR_SUCCESS) return {};
    if (type != REG_SZ && type != REG_MULTI_SZ) return {};
    std::u16string text;
    for (DWORD i = 0; i + 1 < size; i += 2) {
        const auto unit = static_cast<char16_t>(buffer[i] | buffer[i + 1] << 8);
        if (unit == u'\0') break;
        text.push_back(unit);
    }
    return text;
}

}  // namespace korvex
