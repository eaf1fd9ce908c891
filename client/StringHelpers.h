#pragma once

// Small text helpers of the client: the "wss:" to "https:" rewrite of the WebSocket URL and the
// splitting of a JWT into its parts.

#include <string>
#include <string_view>
#include <vector>

namespace korvex {

// A copy of `text` in which every occurrence of `search`, found from left to right, is replaced
// by `replacement`. The search resumes after the inserted replacement, so a replacement that
// contains `search` is not replaced again. An empty `search` leaves the copy unchanged.
std::u16string ReplaceAll(std::u16string_view text, std::u16string_view search,
                          std::u16string_view replacement);

// The pieces of `text` between full stops, read the way a stream reads lines with '.' as the
// line end: an empty text gives no piece, consecutive full stops give empty pieces, a leading
// full stop gives an empty first piece, and a trailing full stop gives no empty last piece.
std::vector<std::string> Split(std::string_view text);

}  // namespace korvex
