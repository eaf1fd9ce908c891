// The answer of lineGetProviderListW and lineGetProviderList.
#pragma once

#include <vector>

#include "tapi/TapiStructs.h"
#include "tapi/tapi32/ProviderList.h"

namespace tapi32 {

enum class TextWidth { kNarrow, kWide };

// Fills the caller's LINEPROVIDERLIST (dwTotalSize at least its fixed part): one
// LINEPROVIDERENTRY per provider, then the file names with their NULs (narrowed to the ANSI code
// page for kNarrow, UTF-16 for kWide), offsets from the structure's start. When the whole answer
// does not fit, only dwNeededSize and dwUsedSize are set (the rest of the fixed part zeroed).
void FillProviderList(const std::vector<ProviderEntry>& providers, TextWidth width,
                      LINEPROVIDERLIST* target);

}  // namespace tapi32
