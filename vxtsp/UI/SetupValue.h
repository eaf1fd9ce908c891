// The installer's `setup` value (client/SetupValue.h): user name, password and server joined
// by ':', left protected in the provider key for a silent configuration. It holds a password:
// whoever reads it clears the copies (platform::SecureClear) and deletes the value once it has
// been used.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vxtspui {

// Splits `text` at ':' the way a stream reads delimited fields: each piece runs to the next ':'
// or the end, two ':' in a row give an empty piece, and a ':' at the very end adds none.
std::vector<std::u16string> SplitSetupPieces(std::u16string_view text);

}  // namespace vxtspui
