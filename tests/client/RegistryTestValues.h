#pragma once

// Writes registry values with exact types and bytes, for the readers' tests.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/Registry.h"

namespace korvex::testing {

// The UTF-16LE bytes of `text` (no NUL added).
inline std::vector<BYTE> Utf16Bytes(std::u16string_view text) {
    std::vector<BYTE> bytes;
    for (const char16_t unit : text) {
        bytes.push_back(static_cast<BYTE>(unit & 0xFF));
        bytes.push_back(static_cast<BYTE>(unit >> 8));
    }
    return bytes;
}

inline std::vector<BYTE> Bytes(std::string_view text) {
    return std::vector<BYTE>(text.begin(), text.end());
}

inline void PutValue(std::u16string_view keyPath, std::u16string_view name, DWORD type,
                     const std::vector<BYTE>& data) {
    platform::RegistryKey key;
    ASSERT_EQ(platform::RegistryKey::Create(keyPath, key), ERROR_SUCCESS);
    ASSERT_EQ(key.SetValue(name, type, data), ERROR_SUCCESS);
}

}  // namespace korvex::testing
