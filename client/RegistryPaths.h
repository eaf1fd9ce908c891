#pragma once

// Registry locations of the settings and the api token, all below HKEY_LOCAL_MACHINE.

#include <string_view>

namespace korvex {

// The settings the user-interface library writes: InstallationId, Server, UserName, UserCount,
// doE123, isSupervisor, the older AuthToken, and the per-user subkeys below the provider name.
inline constexpr std::u16string_view kSettingsKeyPath = u"Software\\korvexTapi";

// The telephony key that holds the current api token.
inline constexpr std::u16string_view kTelephonyTokenKeyPath =
    u"Software\\Microsoft\\Windows\\CurrentVersion\\Telephony\\korvexTapi";

// The provider's key below the telephony key (the provider name), which holds the installer's
// `setup` value and the provider's profile.
inline constexpr std::u16string_view kProviderKeyPath =
    u"Software\\Microsoft\\Windows\\CurrentVersion\\Telephony\\korvexTessivarTAPI";

// The installer's preset credentials for a silent configuration (SetupValue.h).
inline constexpr std::u16string_view kSetupValueName = u"setup";
// Why a silent configuration from `setup` failed, for the installer (SetupFailure.h).
inline constexpr std::u16string_view kSetupFailureValueName = u"setupFailure";

// The value that holds the api token (REG_BINARY, the token's UTF-8 bytes, no NUL).
inline constexpr std::u16string_view kApiTokenValueName = u"AuthToken";

}  // namespace korvex
