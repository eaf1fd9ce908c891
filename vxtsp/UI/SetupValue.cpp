#include "vxtsp/UI/SetupValue.h"

#include <array>

#include "platform/Registry.h"
#include "platform/SecureClear.h"
#include "platform/WideText.h"
#include "vxtsp/UI/ProviderNames.h"

namespace vxtspui {

std::u16string ReadSetupValue(std::u16string_view providerName) {
    platform::RegistryKey telephony;
    platform::RegistryKey provider;
    if (platform::RegistryKey::Open(kTelephonyKeyPath, telephony) != ERROR_SUCCESS ||
        telephony.OpenKey(providerName, provider) != ERROR_SUCCESS) {
        return {};
    }
    std::array<BYTE, kSetupValueBufferBytes> buffer{};
    DWORD size = buffer.size();
    DWORD type = REG_NONE;
    if (provider.QueryValue(u"setup", &type, buffer.data(), &size) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_MULTI_SZ)) {
        return {};
    }
    std::u16string text = platform::FromUtf16LeBytes(std::span<const BYTE>(buffer.data(), size));
    if (const auto nul = text.find(u'\0'); nul != std::u16string::npos) text.resize(nul);
    // The buffer held the password too.
    platform::SecureClearBytes(buffer.data(), buffer.size());
    return text;
}

std::vector<std::u16string> SplitSetupPieces(std::u16string_view text) {
    std::vector<std::u16string> pieces;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t colon = text.find(u':', start);
        if (colon == std::u16string_view::npos) {
            pieces.emplace_back(text.substr(start));
            break;
        }
        pieces.emplace_back(text.substr(start, colon - start));
        start = colon + 1;
    }
    return pieces;
}

}  // namespace vxtspui
