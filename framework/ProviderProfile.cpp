/*
 * Builds the registry path of the provider's profile and reads or writes one DWORD there, opening
 * the key afresh on each call.
 */
#include "framework/ProviderProfile.h"

#include "platform/Registry.h"
#include "platform/WideText.h"

namespace tsplib {

std::u16string ProfileKeyPath(std::u16string_view providerName, DWORD providerId) {
    std::u16string path(kTelephonyKeyPath);
    path += u'\\';
    path += providerName;
    // Id 0 stands for the provider-wide key: with id 5 the path ends in \Device5, with 0 it ends
    // at the provider's name.
    if (providerId != 0) path += platform::WideFormat(u"\\Device%ld", providerId);
    return path;
}

std::optional<DWORD> ReadProfileValue(std::u16string_view providerName, DWORD providerId,
                                      std::u16string_view valueName) {
    platform::RegistryKey key;
    if (platform::RegistryKey::Open(ProfileKeyPath(providerName, providerId), key) !=
        ERROR_SUCCESS) {
        return std::nullopt;
    }
    DWORD value = 0;
    if (key.GetDword(valueName, value) != ERROR_SUCCESS) return std::nullopt;
    return value;
}

bool WriteProfileValue(std::u16string_view providerName, DWORD providerId,
                       std::u16string_view valueName, DWORD value) {
    platform::RegistryKey key;
    // Create rather than Open, so a missing key is made before SetDword; the && skips the write
    // when creation fails.
    return platform::RegistryKey::Create(ProfileKeyPath(providerName, providerId), key) ==
               ERROR_SUCCESS &&
           key.SetDword(valueName, value) == ERROR_SUCCESS;
}

}  // namespace tsplib
