#pragma once

// The api token: a JWT whose JSON payload names the WebSocket URL and the expiry.

#include <cstdint>
#include <string>

namespace korvex {

struct ApiToken {
    std::string wsUrl;                  // claim "ws_url"
    std::string token;                  // the token's own text
    std::int64_t expiry = 0;            // claim "exp", seconds since 1970
    std::int32_t retryLaterSeconds = 0;
    bool valid = false;
};

// Decodes the payload of `text`; a token that does not decode gives an invalid ApiToken.
ApiToken DecodeApiToken(const std::string& text);

}  // namespace korvex
