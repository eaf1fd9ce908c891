// Checked reading of a self-sized TAPI structure: its fields, its variable parts and its texts.
#pragma once

#include <cstddef>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <type_traits>

#include "platform/Types.h"

// A view of one TAPI structure whose first field, dwTotalSize, says how many bytes it spans.
// Every variable part (an offset and a size counted from the start of the structure) is checked
// against dwTotalSize in 64-bit arithmetic before a byte of it is read, and a text must end
// (with its NUL) inside its part; a part or text that does not is refused (empty result), never
// read past. Fields are read with memcpy, so the structure needs no alignment.
//
// Immutable; the structure's bytes must stay unchanged while the view is used.
class TapiStructReader {
public:
    // The structure at `data`, trusting its dwTotalSize as the extent of the caller's buffer
    // (TAPI's own buffers). Empty for a null pointer or a dwTotalSize below `fixedSize`.
    static std::optional<TapiStructReader> Open(const void* data, std::size_t fixedSize);
    // The structure at the start of `bytes`: empty as above, and also when dwTotalSize claims
    // more than `bytes` holds.
    static std::optional<TapiStructReader> Open(std::span<const BYTE> bytes, std::size_t fixedSize);

    DWORD TotalSize() const { return static_cast<DWORD>(bytes_.size()); }
    std::span<const BYTE> Bytes() const { return bytes_; }

    // Whether the 32-bit field at `fieldOffset` lies inside dwTotalSize.
    bool HasField(std::size_t fieldOffset) const {
        return fieldOffset + sizeof(DWORD) <= bytes_.size();
    }
    // The 32-bit field at `fieldOffset`; 0 when it lies beyond dwTotalSize (a structure of an
    // older version that lacks it).
    DWORD Field(std::size_t fieldOffset) const;

    // The part of `size` bytes at `offset`; empty when it does not lie inside dwTotalSize. A
    // part of size 0 is always an empty span, whatever its offset.
    std::optional<std::span<const BYTE>> Part(DWORD offset, DWORD size) const;
    // The part whose size and offset are the fields at `sizeField` and `sizeField + 4` (TAPI
    // puts every <name>Size just before its <name>Offset).
    std::optional<std::span<const BYTE>> PartAt(std::size_t sizeField) const;

    // The UTF-16 text of a part, up to its first NUL; empty when the part is outside the
    // structure or holds no NUL. A part of size 0 is the empty text.
    std::optional<std::u16string> WideText(DWORD offset, DWORD size) const;
    std::optional<std::u16string> WideTextAt(std::size_t sizeField) const;
    // The same for a narrow (ANSI) text.
    std::optional<std::string> NarrowText(DWORD offset, DWORD size) const;
    std::optional<std::string> NarrowTextAt(std::size_t sizeField) const;

    // Entry `index` of an array of fixed-size entries held in `part` (a span of this
    // structure); empty when the entry does not lie wholly inside the part.
    template <typename Entry>
    static std::optional<Entry> EntryOf(std::span<const BYTE> part, std::size_t index) {
        static_assert(std::is_trivially_copyable_v<Entry>);
        const unsigned long long end = (static_cast<unsigned long long>(index) + 1) * sizeof(Entry);
        if (end > part.size()) return std::nullopt;
        Entry entry;
        std::memcpy(&entry, part.data() + index * sizeof(Entry), sizeof(Entry));
        return entry;
    }

private:
    explicit TapiStructReader(std::span<const BYTE> bytes) : bytes_(bytes) {}

    std::span<const BYTE> bytes_;
};
