/*
 * Looks up response headers by name without regard to ASCII case: Header scans the headers in
 * received order and returns the first match's value, or nothing.
 */
#include "platform/net/HttpsResponse.h"

#include <algorithm>

namespace platform::net {
namespace {

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

// Lowers only A to Z, whatever the locale; the four-iterator std::equal returns false when the
// lengths differ.
bool EqualsAsciiNoCase(std::string_view left, std::string_view right) {
    return std::equal(left.begin(), left.end(), right.begin(), right.end(),
                      [](char a, char b) { return AsciiLower(a) == AsciiLower(b); });
}

std::optional<std::string> HttpsResponse::Header(std::string_view name) const {
    for (const HttpHeader& header : headers) {
        if (EqualsAsciiNoCase(header.name, name)) return header.value;
    }
    return std::nullopt;
}

}  // namespace platform::net
