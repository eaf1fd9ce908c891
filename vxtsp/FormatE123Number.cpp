/*
 * Rewrites an international "00" prefix near the start of a number as "+", trying the positions
 * from the latest allowed to the earliest and rewriting at most one of them.
 */
#include "vxtsp/FormatE123Number.h"

#include <array>
#include <cstddef>

namespace vxtsp {

namespace {

constexpr std::size_t kShortestConvertedLength = 5;
constexpr std::u16string_view kInternationalPrefix = u"00";
// The places where the international prefix may stand, in the order they are tried.
constexpr std::array<std::size_t, 3> kPrefixPositions{2, 1, 0};

bool HasPrefixAt(std::u16string_view number, std::size_t position) {
    return number.substr(position, kInternationalPrefix.size()) == kInternationalPrefix;
}

}  // namespace

std::u16string FormatE123Number(std::u16string_view number, bool apply) {
    std::u16string result(number);
    // "0049" has four characters and comes back unchanged.
    if (!apply || number.size() < kShortestConvertedLength) return result;
    // "0004912" has "04" at position 2 and "00" at position 1, so it becomes "0+4912".
    for (std::size_t position : kPrefixPositions) {
        if (!HasPrefixAt(number, position)) continue;
        result.replace(position, kInternationalPrefix.size(), u"+");
        return result;
    }
    return result;
}

}  // namespace vxtsp
