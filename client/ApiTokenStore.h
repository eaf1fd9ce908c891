#pragma once

// The stored api token: REG_BINARY value AuthToken holding the token's UTF-8 bytes, written
// to the telephony key; an older copy may sit under the settings key. A value of zero length
// means "no token": writing an empty token is how a token is cleared. Nothing here logs (the
// token is a secret). Thread-safe: every call goes to the registry.

#include <string>
#include <string_view>

namespace korvex {

// The bytes of AuthToken below `keyPath` (HKEY_LOCAL_MACHINE), exactly as stored, read in one
// step, so a token another process writes meanwhile gives either the old or the new token. Empty
// when the key or value is missing or the type is not REG_BINARY.
std::string ReadApiToken(std::u16string_view keyPath);

// The token to use: the telephony key's, or, when that holds none, the older one under the
// settings key.
std::string ReadApiToken();

// Stores `token` (UTF-8) as AuthToken of the telephony key, creating the key when needed, with no
// terminating NUL; an empty token clears the stored one. True when the value was written. The
// older location is never written.
bool WriteApiToken(std::string_view token);

}  // namespace korvex
