// An HTTP answer as the client reads it: the status, the header lines in their order and the
// body. Header look-ups tell a header that is present, present but empty, or absent apart.
// Immutable once filled; safe to read from several threads.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::net {

struct HttpHeader {
    std::string name;
    std::string value;

    friend bool operator==(const HttpHeader&, const HttpHeader&) = default;
};

struct HttpsResponse {
    unsigned status = 0;
    std::vector<HttpHeader> headers;  // as received, in order
    std::string body;

    // The value of the first header named `name` (ASCII case ignored), "" for a header without a
    // value, or nothing when no such header came.
    std::optional<std::string> Header(std::string_view name) const;
};

// True when `left` and `right` are equal without regard to ASCII case.
bool EqualsAsciiNoCase(std::string_view left, std::string_view right);

}  // namespace platform::net
