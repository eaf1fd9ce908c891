// The installer's `setup` value: user name, password and server joined by ':', left in the
// provider key for a silent configuration. It holds a password: whoever reads it clears the
// copies (platform::SecureClear) and deletes the value once it has been used.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vxtspui {

// The most bytes `setup` may hold; a longer value counts as absent.
inline constexpr std::size_t kSetupValueBufferBytes = 1024;

// The text of `setup` in the provider key `providerName` below the telephony key: a REG_SZ, or
// the first string of a REG_MULTI_SZ, up to its first NUL. Empty when a key or the value is
// missing, the value has another type or is longer than kSetupValueBufferBytes.
std::u16string ReadSetupValue(std::u16string_view providerName);

// Splits `text` at ':' the way a stream reads delimited fields: each piece runs to the next ':'
// or the end, two ':' in a row give an empty piece, and a ':' at the very end adds none.
std::vector<std::u16string> SplitSetupPieces(std::u16string_view text);

}  // namespace vxtspui
