#pragma once

// Small text helpers of the client: the "wss:" to "https:" rewrite of the WebSocket URL, the
// splitting of a JWT into its parts and of the installer's `setup` into its pieces.

#include <string>
#include <string_view>
#include <vector>

namespace korvex {

// A copy of `text` in which every occurrence of `search`, found from left to right, is replaced
// by `replacement`. The search resumes after the inserted replacement, so a replacement that
// contains `search` is not replaced again. An empty `search` leaves the copy unchanged.
std::u16string ReplaceAll(std::u16string_view text, std::u16string_view search,
                          std::u16string_view replacement);

// The pieces of `text` between `delimiter`s, read the way a stream reads lines with the
// delimiter as the line end: an empty text gives no piece, consecutive delimiters give empty
// pieces, a leading delimiter gives an empty first piece, and a trailing delimiter gives no
// empty last piece.
template <class Char>
std::vector<std::basic_string<Char>> SplitAt(std::basic_string_view<Char> text, Char delimiter) {
    std::vector<std::basic_string<Char>> pieces;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t stop = text.find(delimiter, start);
        if (stop == std::basic_string_view<Char>::npos) {
            pieces.emplace_back(text.substr(start));
            break;
        }
        pieces.emplace_back(text.substr(start, stop - start));
        start = stop + 1;
    }
    return pieces;
}

// The pieces of `text` between full stops (SplitAt): the parts of a JWT.
inline std::vector<std::string> Split(std::string_view text) { return SplitAt(text, '.'); }

}  // namespace korvex
