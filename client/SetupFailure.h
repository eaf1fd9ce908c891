#pragma once

// Why the silent configuration from the installer's `setup` failed, handed from the
// user-interface library to the installer. The installer asks TAPI to add the provider and gets
// back only an error code, while TAPI runs the library's install in between (in the installer's
// process on Windows and here alike); so the library leaves one line in the value
// `setupFailure` (REG_SZ) of the provider's key, and the installer takes it (reads and deletes
// it) to say why. Written only by an install that found a `setup`, so an install the telephony
// settings start leaves nothing behind. The line never holds a secret. Thread-safe.

#include <optional>
#include <string>
#include <string_view>

#include "platform/Types.h"

namespace korvex {

// Stores `line` (UTF-8), creating the provider's key when needed.
[[nodiscard]] LONG WriteSetupFailure(std::string_view line);

// The stored line, deleted once read; nothing when there is none.
std::optional<std::string> TakeSetupFailure();

}  // namespace korvex
