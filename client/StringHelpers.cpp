#include "client/StringHelpers.h"

namespace korvex {

std::u16string ReplaceAll(std::u16string_view text, std::u16string_view search,
                          std::u16string_view replacement) {
    std::u16string out(text);
    if (search.empty()) return out;
    for (std::size_t pos = out.find(search); pos != std::u16string::npos;
         pos = out.find(search, pos + replacement.size())) {
        out.replace(pos, search.size(), replacement);
    }
    return out;
}

std::vector<std::string> Split(std::string_view text) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t stop = text.find('.', start);
        if (stop == std::string_view::npos) {
            pieces.emplace_back(text.substr(start));
            break;
        }
        pieces.emplace_back(text.substr(start, stop - start));
        start = stop + 1;
    }
    return pieces;
}

}  // namespace korvex
