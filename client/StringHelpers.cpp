/*
 * Builds the copy for ReplaceAll by editing it in place.
 */
#include "client/StringHelpers.h"

namespace korvex {

std::u16string ReplaceAll(std::u16string_view text, std::u16string_view search,
                          std::u16string_view replacement) {
    std::u16string out(text);
    if (search.empty()) return out;
    // Resuming past the inserted text makes "a" → "aa" on "aa" give "aaaa" and stop.
    for (std::size_t pos = out.find(search); pos != std::u16string::npos;
         pos = out.find(search, pos + replacement.size())) {
        out.replace(pos, search.size(), replacement);
    }
    return out;
}

}  // namespace korvex
