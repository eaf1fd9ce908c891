#include "client/ApiTokenStore.h"

#include <span>

#include "client/RegistryPaths.h"
#include "platform/Registry.h"

namespace korvex {

std::string ReadApiToken(std::u16string_view keyPath) {
    platform::RegistryKey key;
    if (platform::RegistryKey::Open(keyPath, key) != ERROR_SUCCESS) return {};
    DWORD type = REG_NONE;
    DWORD size = 0;
    if (key.QueryValue(kApiTokenValueName, &type, nullptr, &size) != ERROR_SUCCESS ||
        type != REG_BINARY || size == 0) {
        return {};
    }
    std::string token(size, '\0');
    // A second read with a buffer of exactly the size found: a value that grew meanwhile gives
    // ERROR_MORE_DATA and so no token, one that shrank gives its new bytes.
    if (key.QueryValue(kApiTokenValueName, &type, reinterpret_cast<BYTE*>(token.data()), &size) !=
            ERROR_SUCCESS ||
        type != REG_BINARY) {
        return {};
    }
    token.resize(size);
    return token;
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
