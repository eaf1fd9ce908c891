#pragma once

// Base64 of RFC 4648 over the system's block coder (platform/Base64Block.h), with the strict checks
// the api token and the Basic credentials need. Decoders never throw; on failure they give a short
// reason that names a position, never the text itself (the text may be a secret).

#include <optional>
#include <string>
#include <string_view>

namespace korvex {

// The standard alphabet with padding, on one line: the Basic credentials.
std::string EncodeBase64(std::string_view bytes);

// The URL-safe alphabet without padding: the parts of a JWT.
std::string EncodeBase64Url(std::string_view bytes);

struct Base64Decoded {
    std::optional<std::string> bytes;  // empty on failure
    std::string reason;                // on failure: at most about 60 ASCII characters
};

// The URL-safe alphabet (letters, digits, '-', '_'). Padding with '=' is accepted but not
// required; a character outside the alphabet, a final group of one character, or padding that
// does not complete the last group of four exactly is an error.
Base64Decoded DecodeBase64Url(std::string_view text);

// The standard alphabet ('+', '/'), padding required: the Basic credentials a server receives.
Base64Decoded DecodeBase64(std::string_view text);

}  // namespace korvex
