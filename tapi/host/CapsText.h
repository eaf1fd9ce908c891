// A line's capabilities, and its addresses', as text a person reads.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "platform/Types.h"

namespace tapi {

// Describes a LINEDEVCAPS answer and the LINEADDRESSCAPS answers of the line's addresses (each
// as the bytes the provider left: dwTotalSize bytes). The provider's answers are read as outside
// data: a part whose size or offset does not lie inside the answer's used bytes is shown as
// "(out of range)", a structure shorter than its version's oldest fixed part as "(too short)".
// Texts go out as UTF-8 with control characters escaped.
std::string FormatLineCaps(std::span<const BYTE> devCaps,
                           const std::vector<std::vector<BYTE>>& addressCaps);

}  // namespace tapi
