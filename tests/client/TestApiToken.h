// Api tokens for tests: a JWT whose payload names the WebSocket URL and an expiry an hour
// from now (header and signature are placeholders; the client never checks them).
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "client/Base64.h"

namespace korvex::test {

// `wsUrl` is inserted as it stands: keep it free of quotes and backslashes.
inline std::string MakeTestApiToken(std::string_view wsUrl) {
    const auto expiry = std::chrono::duration_cast<std::chrono::seconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count() +
                        3600;
    const std::string payload =
        R"({"ws_url":")" + std::string(wsUrl) + R"(","exp":)" + std::to_string(expiry) + "}";
    return EncodeBase64Url(R"({"alg":"HS256","typ":"JWT"})") + "." + EncodeBase64Url(payload) +
           ".c2ln";
}

}  // namespace korvex::test
