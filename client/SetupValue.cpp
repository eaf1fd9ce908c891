#include "client/SetupValue.h"

#include <cstring>
#include <vector>

#include <openssl/crypto.h>

#include "client/RegistryPaths.h"
#include "platform/DataProtection.h"
#include "platform/Registry.h"

namespace korvex {
namespace {

// The bytes protection adds to the text: header, nonce and tag.
constexpr std::size_t kProtectionOverhead = 5 + 12 + 16;

// A byte vector wiped when it goes.
struct WipedBytes {
    std::vector<BYTE> bytes;
    ~WipedBytes() { OPENSSL_cleanse(bytes.data(), bytes.size()); }
};

}  // namespace

LONG WriteProtectedSetup(std::u16string_view text) {
    WipedBytes plain;
    plain.bytes.resize((text.size() + 1) * sizeof(char16_t));
    std::memcpy(plain.bytes.data(), text.data(), text.size() * sizeof(char16_t));
    const std::optional<std::vector<BYTE>> sealed = platform::ProtectForMachine(plain.bytes);
    if (!sealed) return ERROR_ENCRYPTION_FAILED;
    platform::RegistryKey key;
    if (const LONG result = platform::RegistryKey::Create(kProviderKeyPath, key)) return result;
    return key.SetBinary(kSetupValueName, *sealed);
}

std::optional<std::u16string> ReadProtectedSetup() {
    platform::RegistryKey key;
    if (platform::RegistryKey::Open(kProviderKeyPath, key) != ERROR_SUCCESS) return std::nullopt;
    std::vector<BYTE> sealed(kSetupTextBufferBytes + kProtectionOverhead);
    DWORD size = static_cast<DWORD>(sealed.size());
    DWORD type = REG_NONE;
    if (key.QueryValue(kSetupValueName, &type, sealed.data(), &size) != ERROR_SUCCESS ||
        type != REG_BINARY) {
        return std::nullopt;
    }
    sealed.resize(size);
    std::optional<std::vector<BYTE>> opened = platform::UnprotectForMachine(sealed);
    if (!opened) return std::nullopt;
    WipedBytes plain{std::move(*opened)};
    std::u16string text(plain.bytes.size() / sizeof(char16_t), u'\0');
    std::memcpy(text.data(), plain.bytes.data(), text.size() * sizeof(char16_t));
    if (const auto nul = text.find(u'\0'); nul != std::u16string::npos) text.resize(nul);
    return text;
}

}  // namespace korvex
