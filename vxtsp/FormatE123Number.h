// Numbers in the international form E.123 writes with a leading plus sign.
#pragma once

#include <string>
#include <string_view>

namespace vxtsp {

// With `apply` and a number longer than four characters: the first "00" found exactly at
// position 2, else at position 1, else at position 0 (counting from 0) becomes "+". The number
// may carry up to two leading characters (an outside-line digit, a trunk prefix) before its
// international prefix; a "00" further inside the number is part of the subscriber number and
// is never touched. In every other case the number comes back unchanged.
std::u16string FormatE123Number(std::u16string_view number, bool apply);

}  // namespace vxtsp
