// Reading the LINEPROVIDERLIST that TAPI's lineGetProviderListW or lineGetProviderList filled.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/Types.h"
#include "tapi/TapiStructs.h"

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

// The provider list is asked for with a buffer of this many bytes first, then again with the
// size TAPI says it needs, at most this often and up to this many bytes: a list that keeps
// growing beyond either is not read.
inline constexpr std::size_t kFirstProviderListBytes = 2400;
inline constexpr int kMostProviderListAttempts = 8;
inline constexpr std::size_t kMostProviderListBytes = std::size_t{1} << 20;

// How fetching the list ended.
struct ProviderListFetch {
    // What the last call to `getList` answered (0 when it filled the buffer).
    LONG callResult = 0;
    // The bytes TAPI still said it needed when the attempts or the size limit ran out; 0 when
    // the whole list is in the buffer or the call failed.
    DWORD stillNeeded = 0;
    bool Complete() const { return callResult == 0 && stillNeeded == 0; }
};

// Fills `buffer` with TAPI's whole list through `getList` (lineGetProviderListW or
// lineGetProviderList with its API version bound), each time with dwTotalSize set to the
// buffer's size. Throws std::bad_alloc when no buffer can be had.
ProviderListFetch FetchProviderList(const std::function<LONG(LINEPROVIDERLIST*)>& getList,
                                    std::vector<BYTE>& buffer);

// The part of a file name after its last backslash (all of it when there is none).
std::u16string_view FileNamePart(std::u16string_view path);

}  // namespace tapi
