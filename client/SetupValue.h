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
// The most UTF-16 units of text that fit (a character beyond U+FFFF takes two).
inline constexpr std::size_t kMaxSetupTextLength = kSetupTextBufferBytes / sizeof(char16_t) - 1;

// Why `text` cannot carry preset credentials, naming the piece at fault ("the server is
// missing", "the user name is empty", ...); empty when it can. It must fit kMaxSetupTextLength
// and split at ':' (as the silent configuration splits it: a ':' at the very end adds no piece)
// into exactly three pieces, user name, password and server, the first and the last not empty.
// So none of them can hold ':'. The text is never quoted: it holds a password.
std::string SetupTextProblem(std::u16string_view text);

// Protects the text and stores it as `setup`, creating the keys when needed. ERROR_SUCCESS, a
// registry error, or ERROR_ENCRYPTION_FAILED when the text could not be protected.
[[nodiscard]] LONG WriteProtectedSetup(std::u16string_view text);

// The text of the stored `setup`; empty when the value is missing, not REG_BINARY, too long, or
// does not unprotect on this machine. The caller clears it after use.
std::optional<std::u16string> ReadProtectedSetup();

// Whether a value `setup` exists at all, readable or not.
bool SetupValueExists();

// Deletes `setup`; ERROR_SUCCESS, ERROR_FILE_NOT_FOUND when there is none, or a registry error.
LONG DeleteSetup();

}  // namespace korvex
