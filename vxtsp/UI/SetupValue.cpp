/*
 * Splits the setup value at each ':'.
 */
#include "vxtsp/UI/SetupValue.h"

namespace vxtspui {

std::vector<std::u16string> SplitSetupPieces(std::u16string_view text) {
    std::vector<std::u16string> pieces;
    std::size_t start = 0;
    // For example, "a:b::c" gives a, b, an empty piece and c; "a:" gives only a; empty text gives
    // no pieces.
    while (start < text.size()) {
        const std::size_t colon = text.find(u':', start);
        if (colon == std::u16string_view::npos) {
            pieces.emplace_back(text.substr(start));
            break;
        }
        pieces.emplace_back(text.substr(start, colon - start));
        start = colon + 1;
    }
    return pieces;
}

}  // namespace vxtspui
