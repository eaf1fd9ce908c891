#include "client/ApiToken.h"

#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>

#include "client/StringHelpers.h"

namespace korvex {
namespace {

std::optional<std::string> DecodeBase64Url(std::string_view text) {
    while (!text.empty() && text.back() == '=') text.remove_suffix(1);
    std::string out;
    std::uint32_t bits = 0;
    int count = 0;
    for (const char c : text) {
        int value;
        if (c >= 'A' && c <= 'Z') value = c - 'A';
        else if (c >= 'a' && c <= 'z') value = c - 'a' + 26;
        else if (c >= '0' && c <= '9') value = c - '0' + 52;
        else if (c == '-') value = 62;
        else if (c == '_') value = 63;
        else return std::nullopt;
        bits = (bits << 6) | static_cast<std::uint32_t>(value);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out.push_back(static_cast<char>((bits >> count) & 0xFF));
        }
    }
    if (text.size() % 4 == 1) return std::nullopt;
    return out;
}

}  // namespace

ApiToken DecodeApiToken(const std::string& text) {
    ApiToken result;
    if (text.empty()) return result;
    const auto parts = Split(text);
    if (parts.size() != 3) return result;
    const auto payload = DecodeBase64Url(parts[1]);
    if (!payload) return result;
    const auto json = nlohmann::json::parse(*payload, nullptr, /*allow_exceptions=*/false);
    if (!json.is_object()) return result;
    result.token = text;
    if (const auto it = json.find("ws_url"); it != json.end() && it->is_string()) {
        result.wsUrl = it->get<std::string>();
    }
    if (const auto it = json.find("exp"); it != json.end() && it->is_number()) {
        result.expiry = static_cast<std::int64_t>(it->get<double>());
    }
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    result.valid = now < result.expiry;
    return result;
}

}  // namespace korvex
