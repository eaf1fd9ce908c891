// Appending variable-size data to TAPI's self-sized structures.
//
// TAPI's variable structures (LINEDEVCAPS, LINECALLINFO, VARSTRING, ...) start with
// dwTotalSize (bytes the caller gave), dwNeededSize (bytes a full answer takes) and dwUsedSize
// (bytes filled); each variable part is named by a size/offset field pair inside the fixed part.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Types.h"
#include "tapi/TapiResults.h"

// The three size fields every variable structure starts with.
struct VariableStructHeader {
    DWORD dwTotalSize;
    DWORD dwNeededSize;
    DWORD dwUsedSize;
};

// The opening of every gather: a structure whose dwTotalSize is below `fixedSize` (the fixed part
// of the negotiated version) is refused with LINEERR_STRUCTURETOOSMALL, writing only
// dwNeededSize = `neededSize`, and that only when dwTotalSize covers it. 0 when the structure
// holds the fixed part.
template <typename Struct>
LONG RefuseBelowFixedPart(Struct& structure, DWORD fixedSize, DWORD neededSize) {
    const DWORD totalSize = structure.dwTotalSize;
    if (totalSize >= fixedSize) return 0;
    if (totalSize >= offsetof(Struct, dwUsedSize)) structure.dwNeededSize = neededSize;
    return LINEERR_STRUCTURETOOSMALL;
}

// What AddDataBlock did: true when the data went in. `error` is LINEERR_STRUCTURETOOSMALL when
// the structure was refused outright (dwTotalSize below its fixed part), 0 otherwise.
struct DataBlockResult {
    bool added = false;
    LONG error = 0;
    explicit operator bool() const { return added; }
};

// Appends `data` to the structure at `structure`, whose fixed part is `fixedSize` bytes (at
// least the 12-byte header) and whose memory is dwTotalSize bytes long:
// - dwTotalSize below the fixed part: refused with LINEERR_STRUCTURETOOSMALL; only dwTotalSize
//   is read and nothing is written (the header itself may lie past the caller's memory);
// - empty data: false, nothing changes;
// - dwNeededSize grows by the data's size plus the padding that brings it (never below the
//   fixed part) to a multiple of 4, as the data would lie in a full answer; the place to write
//   is dwUsedSize (never below the fixed part) brought to a multiple of 4;
// - when the padded place plus the size exceeds dwTotalSize: false, nothing else changes (the
//   needed size says how much room a full answer takes);
// - otherwise the data are copied there, `offsetField` is set when it was 0, `sizeField` and
//   dwUsedSize grow by the size: true.
// Offsets are computed in 64 bits and nothing is ever written past dwTotalSize; dwNeededSize
// stops at 0xFFFFFFFF. `offsetField` and `sizeField` must lie inside the fixed part.
DataBlockResult AddDataBlock(void* structure, std::size_t fixedSize, DWORD& offsetField,
                             DWORD& sizeField, std::span<const BYTE> data);

// The same for a UTF-16 text, appended with its terminating NUL ((length + 1) * 2 bytes).
DataBlockResult AddDataBlock(void* structure, std::size_t fixedSize, DWORD& offsetField,
                             DWORD& sizeField, std::u16string_view text);

// The dwTotalSize of a structure TAPI hands over when it holds `fixedSize` bytes; otherwise
// `neededSize` goes into dwNeededSize (when the given size holds that field) and nothing else is
// written. Only dwTotalSize is read.
std::optional<DWORD> TotalSizeHolding(void* structure, std::size_t fixedSize, DWORD neededSize);

// The names of device classes as TAPI reads them from a capabilities structure: each name and a
// NUL, one more NUL at the end, and the text's own terminating NUL (nothing for no names),
// appended as above.
DataBlockResult AddDeviceClassList(void* structure, std::size_t fixedSize, DWORD& offsetField,
                                   DWORD& sizeField, const std::vector<std::u16string>& names);

// The bytes of an array of values (TAPI's entries), for AddDataBlock and AddDataEntries.
template <typename Value>
std::span<const BYTE> BytesOf(std::span<const Value> values) {
    return {reinterpret_cast<const BYTE*>(values.data()), values.size_bytes()};
}

// Appends entries of `entrySize` bytes each as blocks of their own to one field pair, as TAPI
// lays out LINEDEVCAPS' terminal capabilities and the terminal-mode words of LINEDEVSTATUS and
// LINEADDRESSSTATUS: each entry that fits goes in (the offset field names the first), and
// dwNeededSize counts them all. `entries` holds a whole number of entries.
void AddDataEntries(void* structure, std::size_t fixedSize, DWORD& offsetField, DWORD& sizeField,
                    std::span<const BYTE> entries, std::size_t entrySize);

// A text as one entry of a fixed-size text array (terminal texts, completion messages) of
// `entrySize` bytes: padded with spaces or cut to entrySize / 2 - 1 characters, leaving room
// for its NUL. An entry size of 0 or 1 holds no character.
std::u16string FixedEntryText(std::u16string_view text, DWORD entrySize);

// Typed forms: the fixed part is the structure's own size.
template <typename Struct>
DataBlockResult AddDataBlock(Struct& structure, DWORD& offsetField, DWORD& sizeField,
                             std::span<const BYTE> data) {
    return AddDataBlock(&structure, sizeof(Struct), offsetField, sizeField, data);
}

template <typename Struct>
DataBlockResult AddDataBlock(Struct& structure, DWORD& offsetField, DWORD& sizeField,
                             std::u16string_view text) {
    return AddDataBlock(&structure, sizeof(Struct), offsetField, sizeField, text);
}
