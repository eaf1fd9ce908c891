#pragma once

// The installer's preset credentials: user name, password and server joined by ':', left for
// the user-interface library's silent configuration in the value `setup` of the provider's key
// (RegistryPaths.h). Because it carries a password, the value is never stored in the clear: it
// is REG_BINARY, the text in UTF-16LE with its NUL protected for the machine
// (platform/DataProtection.h). Thread-safe.

#include <optional>
#include <string>
#include <string_view>

#include "platform/Types.h"

namespace korvex {

// The most bytes of text (UTF-16LE with its NUL) a `setup` value is read with; a longer one
// counts as absent.
inline constexpr std::size_t kSetupTextBufferBytes = 1024;

// Protects the text and stores it as `setup`, creating the keys when needed. ERROR_SUCCESS, a
// registry error, or ERROR_ENCRYPTION_FAILED when the text could not be protected.
[[nodiscard]] LONG WriteProtectedSetup(std::u16string_view text);

// The text of the stored `setup`; empty when the value is missing, not REG_BINARY, too long, or
// does not unprotect on this machine. The caller clears it after use.
std::optional<std::u16string> ReadProtectedSetup();

}  // namespace korvex
