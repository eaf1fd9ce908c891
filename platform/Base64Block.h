// Base64 of RFC 4648 (standard alphabet, padded) by the system's coder: OpenSSL's block coder
// on Linux, CryptBinaryToStringA / CryptStringToBinaryA on Windows. Callers check the alphabet
// and the padding themselves (client/Base64.h); these only convert.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The text of `bytes`, padded, on one line without line breaks.
std::string EncodeBase64Block(std::string_view bytes);

// The bytes of `text`: whole groups of four characters of the standard alphabet, the last one
// padded with '=' as needed. Empty when the coder refuses the text.
std::optional<std::string> DecodeBase64Block(std::string_view text);

}  // namespace platform
