// Api tokens for tests: a JWT whose payload names the WebSocket URL and an expiry an hour
// from now (header and signature are placeholders; the client never checks them).
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace korvex::test {

inline std::string Base64Url(std::string_view bytes) {
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    std::uint32_t bits = 0;
    int count = 0;
    for (const char c : bytes) {
        bits = (bits << 8) | static_cast<unsigned char>(c);
        count += 8;
        while (count >= 6) {
            count -= 6;
            out.push_back(kAlphabet[(bits >> count) & 0x3F]);
        }
    }
    if (count > 0) out.push_back(kAlphabet[(bits << (6 - count)) & 0x3F]);
    return out;
}

// `wsUrl` is inserted as it stands: keep it free of quotes and backslashes.
inline std::string MakeTestApiToken(std::string_view wsUrl) {
    const auto expiry = std::chrono::duration_cast<std::chrono::seconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count() +
                        3600;
    const std::string payload =
        R"({"ws_url":")" + std::string(wsUrl) + R"(","exp":)" + std::to_string(expiry) + "}";
    return Base64Url(R"({"alg":"HS256","typ":"JWT"})") + "." + Base64Url(payload) + ".c2ln";
}

}  // namespace korvex::test
