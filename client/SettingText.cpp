/*
 * Reads one registry text value into a fixed buffer and trims it at the first NUL, for the
 * settings readers.
 */
#include "client/SettingText.h"

#include <array>

#include "client/Settings.h"
#include "platform/Registry.h"
#include "platform/WideText.h"

namespace korvex {

std::u16string ReadSettingText(const platform::RegistryKey& key, std::u16string_view valueName) {
    DWORD type = REG_NONE;
    std::array<BYTE, kSettingTextBufferBytes> buffer{};
    DWORD size = buffer.size();
    if (key.QueryValue(valueName, &type, buffer.data(), &size) != ERROR_SUCCESS) return {};
    if (type != REG_SZ && type != REG_MULTI_SZ) return {};
    // size is now the byte count of the data. The text is cut at the first NUL, so a REG_MULTI_SZ
    // keeps only its first string.
    std::u16string text = platform::FromUtf16LeBytes(std::span(buffer.data(), size));
    return text.substr(0, text.find(u'\0'));
}

}  // namespace korvex
