/*
 * Writes variable parts into TAPI's self-sized structures with raw byte copies, so the structure
 * needs no alignment. The text and class-list forms build a byte block and hand it to the byte
 * form, which alone updates the header. AddDataEntries calls the byte form once per entry.
 */
#include "framework/AddDataBlock.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "tapi/TapiResults.h"

namespace {

DWORD Saturate(std::uint64_t value) {
    // Size fields stop at 0xFFFFFFFF instead of wrapping to a small value.
    return static_cast<DWORD>(std::min<std::uint64_t>(value, 0xFFFFFFFFu));
}

}  // namespace

DataBlockResult AddDataBlock(void* structure, std::size_t fixedSize, DWORD& offsetField,
                             DWORD& sizeField, std::span<const BYTE> data) {
    auto* bytes = static_cast<BYTE*>(structure);
    DWORD totalSize = 0;
    std::memcpy(&totalSize, bytes, sizeof totalSize);
    // The header and the caller's offset and size fields lie in the fixed part: a structure
    // smaller than that has none of them inside its memory.
    if (totalSize < std::max(fixedSize, sizeof(VariableStructHeader))) {
        return {.added = false, .error = LINEERR_STRUCTURETOOSMALL};
    }
    if (data.empty()) return {};
    VariableStructHeader header;
    std::memcpy(&header, bytes, sizeof header);

    const std::uint64_t size = data.size();
    const std::uint64_t place = std::max<std::uint64_t>(header.dwUsedSize, fixedSize);
    // Rounds up to a multiple of 4: dwUsedSize 45 with a 40-byte fixed part gives place 45 and
    // padded 48.
    const std::uint64_t padded = (place + 3) & ~std::uint64_t{3};
    // The needed size is where this data would lie in a full answer: padded from the needed
    // size itself, so that data left out before does not change the padding counted after.
    const std::uint64_t neededPlace = std::max<std::uint64_t>(header.dwNeededSize, fixedSize);
    // With dwNeededSize 45 and 6 bytes of data, the needed size becomes 48 + 6 = 54.
    header.dwNeededSize = Saturate(((neededPlace + 3) & ~std::uint64_t{3}) + size);
    // Stored before the room check, so a caller refused for lack of room still learns the size of
    // a full answer.
    std::memcpy(bytes, &header, sizeof header);
    if (padded + size > header.dwTotalSize) return {};

    std::memcpy(bytes + padded, data.data(), data.size());
    // Only the first block of a field pair sets its offset; later blocks only extend its size.
    if (offsetField == 0) offsetField = static_cast<DWORD>(padded);
    sizeField = Saturate(sizeField + size);
    header.dwUsedSize = static_cast<DWORD>(padded + size);
    std::memcpy(bytes, &header, sizeof header);
    return {.added = true};
}

DataBlockResult AddDataBlock(void* structure, std::size_t fixedSize, DWORD& offsetField,
                             DWORD& sizeField, std::u16string_view text) {
    const auto* first = reinterpret_cast<const BYTE*>(text.data());
    // The UTF-16 units go in as raw bytes: "ab" gives 4 bytes, plus 2 for the NUL.
    std::vector<BYTE> bytes(first, first + text.size() * sizeof(char16_t));
    bytes.insert(bytes.end(), sizeof(char16_t), 0);  // the terminating NUL
    return AddDataBlock(structure, fixedSize, offsetField, sizeField, bytes);
}

DataBlockResult AddDeviceClassList(void* structure, std::size_t fixedSize, DWORD& offsetField,
                                   DWORD& sizeField, const std::vector<std::u16string>& names) {
    if (names.empty()) return {};
    // "a\0b\0\0", then the text's own terminating NUL.
    std::u16string list;
    for (const std::u16string& name : names) {
        list += name;
        list += u'\0';
    }
    list += u'\0';
    return AddDataBlock(structure, fixedSize, offsetField, sizeField, list);
}

std::optional<DWORD> TotalSizeHolding(void* structure, std::size_t fixedSize, DWORD neededSize) {
    auto* bytes = static_cast<BYTE*>(structure);
    DWORD total = 0;
    std::memcpy(&total, bytes, sizeof total);
    if (total >= fixedSize) return total;
    // A size of 8 bytes or more reaches past dwNeededSize, so that field lies in the caller's
    // memory.
    if (total >= offsetof(VariableStructHeader, dwUsedSize)) {
        std::memcpy(bytes + offsetof(VariableStructHeader, dwNeededSize), &neededSize,
                    sizeof neededSize);
    }
    return std::nullopt;
}

void AddDataEntries(void* structure, std::size_t fixedSize, DWORD& offsetField, DWORD& sizeField,
                    std::span<const BYTE> entries, std::size_t entrySize) {
    if (entrySize == 0) return;
    // A trailing piece shorter than entrySize is skipped; a zero entrySize returns first, since
    // the loop could never advance.
    for (std::size_t at = 0; at + entrySize <= entries.size(); at += entrySize) {
        AddDataBlock(structure, fixedSize, offsetField, sizeField,
                     entries.subspan(at, entrySize));
    }
}

std::u16string FixedEntryText(std::u16string_view text, DWORD entrySize) {
    // An entry of 10 bytes holds 4 characters and a NUL: "abcdef" becomes "abcd", and "ab" becomes
    // "ab  ".
    const std::size_t chars = entrySize >= 2 ? entrySize / 2 - 1 : 0;
    std::u16string entry(text.substr(0, chars));
    entry.resize(chars, u' ');
    return entry;
}
