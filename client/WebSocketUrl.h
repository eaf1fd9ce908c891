// Splitting the WebSocket URL of the api token into the host and the request target.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace korvex {

struct WebSocketUrlParts {
    std::string host;    // without brackets for an IPv6 literal
    std::string target;  // the path with its query string; "/" when the URL names none
};

// Splits an "http:" or "https:" URL (after the "wss:" → "https:" rewrite): the host is the
// authority without user information and port; the target runs from the path to the end of
// the text, so a query string stays attached (a fragment is dropped, as HTTP never sends
// one). Any port the URL names is ignored: the connection always goes to port 443. Empty when
// the scheme is another one, no host is named, or the host or target holds characters that
// would break the request (blanks, control characters). Each character must be one byte (the
// token's bytes were widened one by one); a wider one makes the URL unusable.
std::optional<WebSocketUrlParts> SplitWebSocketUrl(std::u16string_view url);

}  // namespace korvex
