// Checked copying of the entry arrays TAPI passes as a pointer and a count (tone lists,
// generated tones).
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <type_traits>
#include <vector>

#include "platform/Types.h"

// Owned copies of `count` entries at `entries`, in TAPI's order. The count is checked against
// `maxCount` before a byte is read, so the copy never reaches past what the operation's limits
// allow; the size is computed in 64 bits and entries are copied with memcpy (no alignment
// assumed). Empty (refused) for more than `maxCount` entries, or for a null array with a
// non-zero count; a count of 0 is an empty list whatever the pointer.
template <typename Entry>
std::optional<std::vector<Entry>> CopyTapiEntries(const void* entries, DWORD count,
                                                  DWORD maxCount) {
    static_assert(std::is_trivially_copyable_v<Entry>);
    if (count == 0) return std::vector<Entry>();
    if (count > maxCount || entries == nullptr) return std::nullopt;
    const std::uint64_t bytes = std::uint64_t{count} * sizeof(Entry);
    std::vector<Entry> copy(count);
    std::memcpy(copy.data(), entries, static_cast<std::size_t>(bytes));
    return copy;
}
