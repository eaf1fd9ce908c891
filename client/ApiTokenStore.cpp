#include "client/ApiTokenStore.h"

#include <span>
#include <vector>

#include "client/RegistryPaths.h"
#include "platform/Registry.h"

namespace korvex {

std::string ReadApiToken(std::u16string_view keyPath) {
    platform::RegistryKey key;
    if (platform::RegistryKey::Open(keyPath, key) != ERROR_SUCCESS) return {};
    // Type and bytes in one read: a size query followed by a read of that size would find no
    // token whenever another process wrote a longer one in between.
    DWORD type = REG_NONE;
    std::vector<BYTE> bytes;
    if (key.QueryValue(kApiTokenValueName, &type, &bytes) != ERROR_SUCCESS || type != REG_BINARY) {
        return {};
    }
    return std::string(bytes.begin(), bytes.end());
}

std::string ReadApiToken() {
    std::string token = ReadApiToken(kTelephonyTokenKeyPath);
    if (!token.empty()) return token;
    return ReadApiToken(kSettingsKeyPath);
}

bool WriteApiToken(std::string_view token) {
    platform::RegistryKey key;
    if (platform::RegistryKey::Create(kTelephonyTokenKeyPath, key) != ERROR_SUCCESS) return false;
    const std::span<const BYTE> bytes(reinterpret_cast<const BYTE*>(token.data()), token.size());
    return key.SetBinary(kApiTokenValueName, bytes) == ERROR_SUCCESS;
}

}  // namespace korvex
