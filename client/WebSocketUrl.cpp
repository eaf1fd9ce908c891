#include "client/WebSocketUrl.h"

#include <algorithm>
#include <cctype>

#include "client/TextConversion.h"

namespace korvex {
namespace {

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    // The prefix is compared as written against the lowered text, so it must be given in lower
    // case.
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               return a == std::tolower(static_cast<unsigned char>(b));
           });
}

// The host of an authority "[user[:password]@]host[:port]".
std::string HostOf(std::string_view authority) {
    // The last '@' ends the user information, so an '@' inside a password does not end it.
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
        authority.remove_prefix(at + 1);
    }
    // "[::1]:443" gives "::1"; with no closing bracket the host is empty, which IsHostText then
    // refuses.
    if (authority.starts_with('[')) {
        const auto close = authority.find(']');
        return close == std::string_view::npos ? std::string()
                                               : std::string(authority.substr(1, close - 1));
    }
    // Without a ':' the whole authority is the host: "host:8080" gives "host".
    return std::string(authority.substr(0, authority.find(':')));
}

// A host name or address literal: nothing that could end or extend a header line.
bool IsHostText(std::string_view host) {
    return !host.empty() && std::all_of(host.begin(), host.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_' ||
               c == ':';
    });
}

// A request target without blanks or control characters, which would break the request line.
bool IsTargetText(std::string_view target) {
    return std::none_of(target.begin(), target.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte <= 0x20 || byte == 0x7F;
    });
}

}  // namespace

std::optional<WebSocketUrlParts> SplitWebSocketUrl(std::u16string_view url) {
    const auto narrow = NarrowBytes(url);
    if (!narrow) return std::nullopt;
    std::string_view rest = *narrow;
    if (StartsWithNoCase(rest, "https://")) {
        rest.remove_prefix(8);
    } else if (StartsWithNoCase(rest, "http://")) {
        rest.remove_prefix(7);
    } else {
        return std::nullopt;
    }
    const auto authorityEnd = std::min(rest.find_first_of("/?#"), rest.size());
    WebSocketUrlParts parts;
    parts.host = HostOf(rest.substr(0, authorityEnd));
    if (!IsHostText(parts.host)) return std::nullopt;
    std::string_view target = rest.substr(authorityEnd);
    target = target.substr(0, target.find('#'));
    if (!IsTargetText(target)) return std::nullopt;
    parts.target = target.starts_with('/') ? std::string(target) : "/" + std::string(target);
    return parts;
}

}  // namespace korvex
