// Building the answer of a self-sized TAPI structure, and copying it into the caller's buffer.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "platform/Types.h"

namespace tapi32 {

// The bytes of a whole answer: the fixed part, entry arrays and narrow texts, laid out in the
// order they are appended. Offsets are from the start of the structure.
class VarStructImage {
public:
    explicit VarStructImage(std::size_t fixedSize) : bytes_(fixedSize) {}

    // Reserves `size` zeroed bytes at the end; their offset.
    DWORD Append(std::size_t size);
    // Appends the text narrowed to the ANSI code page (units above 0xFF become '?') with its
    // NUL; the offset, and the size with the NUL in `size`.
    DWORD AppendText(std::u16string_view text, DWORD& size);
    // Appends the text in UTF-16LE with its NUL; the offset, and the size in bytes with the NUL
    // in `size`.
    DWORD AppendWideText(std::u16string_view text, DWORD& size);

    void PutDword(std::size_t offset, DWORD value);
    std::size_t Size() const { return bytes_.size(); }

    // Copies the answer into the caller's structure, whose dwTotalSize (the first field) is its
    // size and is at least the fixed part: all of it when it fits, dwUsedSize the whole;
    // otherwise only dwNeededSize and dwUsedSize (the fixed part) are set, the rest of the
    // fixed part zeroed. dwNeededSize is the answer's size either way.
    void CopyTo(void* target, std::size_t fixedSize) const;

private:
    std::vector<BYTE> bytes_;
};

}  // namespace tapi32
