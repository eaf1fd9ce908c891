/*
 * Keeps the installer's setup text sealed in the provider's key. WriteProtectedSetup seals the
 * UTF-16 text with ProtectForMachine and stores it as REG_BINARY, and ReadProtectedSetup reverses
 * that. SetupTextProblem explains why a text cannot be used, and SetupValueExists and DeleteSetup
 * test for and remove the value. Plain copies are held in WipedBytes or cleared with SecureClear.
 */
#include "client/SetupValue.h"

#include <cstring>
#include <vector>

#include "client/RegistryPaths.h"
#include "client/StringHelpers.h"
#include "platform/DataProtection.h"
#include "platform/Registry.h"
#include "platform/SecureClear.h"

namespace korvex {
namespace {

// A byte vector wiped when it goes.
struct WipedBytes {
    std::vector<BYTE> bytes;
    // Runs on every return path, early ones included, so the plain bytes never outlive the
    // function.
    ~WipedBytes() { platform::SecureClearBytes(bytes.data(), bytes.size()); }
};

}  // namespace

LONG WriteProtectedSetup(std::u16string_view text) {
    WipedBytes plain;
    // resize zero-fills, so one extra char16_t ends the sealed text with a NUL. For example,
    // "a:b:c" (5 characters) gives 12 bytes.
    plain.bytes.resize((text.size() + 1) * sizeof(char16_t));
    std::memcpy(plain.bytes.data(), text.data(), text.size() * sizeof(char16_t));
    const std::optional<std::vector<BYTE>> sealed = platform::ProtectForMachine(plain.bytes);
    if (!sealed) return ERROR_ENCRYPTION_FAILED;
    platform::RegistryKey key;
    if (const LONG result = platform::RegistryKey::Create(kProviderKeyPath, key)) return result;
    return key.SetBinary(kSetupValueName, *sealed);
}

std::string SetupTextProblem(std::u16string_view text) {
    // The length is checked first, in char16_t units, before any splitting.
    if (text.size() > kMaxSetupTextLength) {
        return "it is " + std::to_string(text.size()) + " characters long, at most " +
               std::to_string(kMaxSetupTextLength) + " fit";
    }
    std::vector<std::u16string> pieces = SplitAt(text, u':');
    const std::size_t count = pieces.size();
    // These flags are taken before the pieces are cleared; an empty password (piece 1) is
    // accepted.
    const bool emptyUser = count > 0 && pieces[0].empty();
    const bool emptyServer = count > 2 && pieces[2].empty();
    for (std::u16string& piece : pieces) platform::SecureClear(piece);
    // "u:p:s" gives 3 pieces and goes on to the emptiness checks; "u:p:s:x" gives 4 and ends in
    // the default message.
    switch (count) {
        case 0:
            return "the user name, the password and the server are missing";
        case 1:
            return "the password and the server are missing";
        case 2:
            return "the server is missing";
        case 3:
            break;
        default:
            return "it splits into " + std::to_string(count) +
                   " pieces at ':' (the user name, the password and the server cannot hold ':')";
    }
    if (emptyUser) return "the user name is empty";
    if (emptyServer) return "the server is empty";
    return {};
}

std::optional<std::u16string> ReadProtectedSetup() {
    platform::RegistryKey key;
    if (platform::RegistryKey::Open(kProviderKeyPath, key) != ERROR_SUCCESS) return std::nullopt;
    // The buffer fits the largest text plus the protection's overhead; a larger stored value fails
    // the query.
    std::vector<BYTE> sealed(kSetupTextBufferBytes + platform::kMaxProtectionOverhead);
    DWORD size = static_cast<DWORD>(sealed.size());
    DWORD type = REG_NONE;
    if (key.QueryValue(kSetupValueName, &type, sealed.data(), &size) != ERROR_SUCCESS ||
        type != REG_BINARY) {
        return std::nullopt;
    }
    // Shrunk to the bytes actually read before unsealing.
    sealed.resize(size);
    std::optional<std::vector<BYTE>> opened = platform::UnprotectForMachine(sealed);
    if (!opened) return std::nullopt;
    WipedBytes plain{std::move(*opened)};
    // The text's own bound, whatever the system's protection adds to it.
    if (plain.bytes.size() > kSetupTextBufferBytes) return std::nullopt;
    // Integer division drops an odd trailing byte: 11 bytes give 5 characters.
    std::u16string text(plain.bytes.size() / sizeof(char16_t), u'\0');
    std::memcpy(text.data(), plain.bytes.data(), text.size() * sizeof(char16_t));
    // Stops at the NUL that WriteProtectedSetup appends.
    if (const auto nul = text.find(u'\0'); nul != std::u16string::npos) text.resize(nul);
    return text;
}

bool SetupValueExists() {
    platform::RegistryKey key;
    if (platform::RegistryKey::Open(kProviderKeyPath, key) != ERROR_SUCCESS) return false;
    DWORD type = REG_NONE;
    DWORD size = 0;
    // No buffer is passed, so only presence counts; a value of any type counts.
    return key.QueryValue(kSetupValueName, &type, nullptr, &size) == ERROR_SUCCESS;
}

LONG DeleteSetup() {
    platform::RegistryKey key;
    // Any nonzero result from opening the key is returned as the error.
    if (const LONG opened = platform::RegistryKey::Open(kProviderKeyPath, key)) return opened;
    return key.DeleteValue(kSetupValueName);
}

}  // namespace korvex
