/*
 * Test helpers that read, write and search the registry through platform::RegistryKey. The readers
 * turn every failure into an empty answer (nullopt, false or an empty list), so a test can assert
 * on absence directly. The writers instead use ASSERT_EQ, which records a fatal failure and
 * returns from that helper only, so the calling test goes on. RegistryHolds opens the local
 * machine root and hands it to KeyHolds, which walks every key below it and checks value names,
 * value data and subkey names for a piece of text.
 */
#include "tests/ui/RegistryProbe.h"

#include <gtest/gtest.h>

#include "platform/Registry.h"
#include "platform/WideText.h"

namespace uitest {
namespace {

// Searches the raw value bytes for the text both as UTF-16LE bytes and as UTF-8, so "ab" matches
// 'a',0,'b',0 or "ab"; the byte search ignores character alignment.
bool Holds(const std::vector<BYTE>& data, std::u16string_view text) {
    const std::vector<std::uint8_t> wide = platform::ToUtf16LeBytes(text);
    const std::string narrow = platform::Utf16ToUtf8(text);
    const std::string bytes(data.begin(), data.end());
    return bytes.find(std::string(wide.begin(), wide.end())) != std::string::npos ||
           bytes.find(narrow) != std::string::npos;
}

// Depth-first: this key's value names and data come first, then each subkey's name and contents; a
// subkey that cannot be opened is skipped.
bool KeyHolds(const platform::RegistryKey& key, std::u16string_view text) {
    std::u16string name;
    DWORD type = 0;
    std::vector<BYTE> data;
    for (DWORD index = 0; key.EnumValue(index, name, &type, &data) == ERROR_SUCCESS; ++index) {
        if (name.find(text) != std::u16string::npos || Holds(data, text)) return true;
    }
    for (DWORD index = 0; key.EnumKey(index, name) == ERROR_SUCCESS; ++index) {
        if (name.find(text) != std::u16string::npos) return true;
        platform::RegistryKey child;
        if (key.OpenKey(name, child) == ERROR_SUCCESS && KeyHolds(child, text)) return true;
    }
    return false;
}

}  // namespace

// Only REG_SZ counts; a value of any other type gives nullopt rather than converted text.
std::optional<std::u16string> ReadText(std::u16string_view key, std::u16string_view name) {
    platform::RegistryKey opened;
    std::u16string text;
    if (platform::RegistryKey::Open(key, opened) != ERROR_SUCCESS) return std::nullopt;
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
    if (opened.QueryValue(name, &type, &data) != ERROR_SUCCESS || type != REG_SZ)
        return std::nullopt;
    if (opened.GetString(name, text) != ERROR_SUCCESS) return std::nullopt;
    return text;
}

// nullopt when either the key or the value cannot be read as a DWORD.
std::optional<DWORD> ReadDword(std::u16string_view key, std::u16string_view name) {
    platform::RegistryKey opened;
    DWORD value = 0;
    if (platform::RegistryKey::Open(key, opened) != ERROR_SUCCESS ||
        opened.GetDword(name, value) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    return value;
}

bool KeyExists(std::u16string_view key) {
    platform::RegistryKey opened;
    return platform::RegistryKey::Open(key, opened) == ERROR_SUCCESS;
}

// True for a value of any type, even one with no data.
bool ValueExists(std::u16string_view key, std::u16string_view name) {
    platform::RegistryKey opened;
    DWORD type = 0;
    std::vector<BYTE> data;
    return platform::RegistryKey::Open(key, opened) == ERROR_SUCCESS &&
           opened.QueryValue(name, &type, &data) == ERROR_SUCCESS;
}

// A missing key gives the same empty list as a key without subkeys.
std::vector<std::u16string> Subkeys(std::u16string_view key) {
    std::vector<std::u16string> names;
    platform::RegistryKey opened;
    if (platform::RegistryKey::Open(key, opened) != ERROR_SUCCESS) return names;
    std::u16string name;
    for (DWORD index = 0; opened.EnumKey(index, name) == ERROR_SUCCESS; ++index) {
        names.push_back(name);
    }
    return names;
}

// An ASSERT failure here returns from this helper only; the calling test keeps running with the
// write undone.
void WriteText(std::u16string_view key, std::u16string_view name, std::u16string_view text) {
    platform::RegistryKey opened;
    ASSERT_EQ(platform::RegistryKey::Create(key, opened), ERROR_SUCCESS);
    ASSERT_EQ(opened.SetString(name, text), ERROR_SUCCESS);
}

void WriteDword(std::u16string_view key, std::u16string_view name, DWORD value) {
    platform::RegistryKey opened;
    ASSERT_EQ(platform::RegistryKey::Create(key, opened), ERROR_SUCCESS);
    ASSERT_EQ(opened.SetDword(name, value), ERROR_SUCCESS);
}

// Reports false when the local machine root cannot be opened.
bool RegistryHolds(std::u16string_view text) {
    platform::RegistryKey root;
    if (platform::RegistryKey::OpenLocalMachine(root) != ERROR_SUCCESS) return false;
    return KeyHolds(root, text);
}

}  // namespace uitest
