/*
 * Stores and hands over the one-line setup failure in the provider's key: the writer creates the
 * key when needed, and the reader reads the line, then deletes it.
 */
#include "client/SetupFailure.h"

#include "client/RegistryPaths.h"
#include "platform/Registry.h"
#include "platform/WideText.h"

namespace korvex {

LONG WriteSetupFailure(std::string_view line) {
    platform::RegistryKey key;
    // Any nonzero result is an error code, passed back unchanged.
    if (const LONG created = platform::RegistryKey::Create(kProviderKeyPath, key)) return created;
    return key.SetString(kSetupFailureValueName, platform::Utf8ToUtf16(line));
}

std::optional<std::string> TakeSetupFailure() {
    platform::RegistryKey key;
    if (platform::RegistryKey::Open(kProviderKeyPath, key) != ERROR_SUCCESS) return std::nullopt;
    std::u16string line;
    if (key.GetString(kSetupFailureValueName, line) != ERROR_SUCCESS) return std::nullopt;
    (void)key.DeleteValue(kSetupFailureValueName);
    return platform::Utf16ToUtf8(line);
}

}  // namespace korvex
