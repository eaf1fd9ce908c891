// Reading the LINEPROVIDERLIST that TAPI's lineGetProviderListW or lineGetProviderList filled.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/Types.h"

namespace tapi {

struct ListedProvider {
    DWORD permanentId = 0;
    // The file name as listed (UTF-16 from the W form; each ANSI byte widened from the narrow
    // one), up to its NUL.
    std::u16string fileName;
};

enum class ListTextWidth { kNarrow, kWide };

// The entries of the list in `buffer` (the caller's whole buffer, dwTotalSize first). Empty
// when the fixed part, the entry array or a file name does not lie within dwUsedSize (itself
// within dwTotalSize and the buffer; offsets and sizes added in 64 bits): nothing from outside
// the answer is read.
std::optional<std::vector<ListedProvider>> ReadProviderList(std::span<const BYTE> buffer,
                                                            ListTextWidth width);

// The part of a file name after its last backslash (all of it when there is none).
std::u16string_view FileNamePart(std::u16string_view path);

}  // namespace tapi
