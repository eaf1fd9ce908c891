/*
 * Lays out a TAPI answer as a byte vector whose first fixedSize bytes are the fixed structure.
 * Arrays and texts are appended behind it at offsets counted from the structure's start, and
 * CopyTo writes the result into the caller's buffer. The first twelve bytes are the dwTotalSize,
 * dwNeededSize and dwUsedSize header.
 */
#include "tapi/tapi32/VarStructImage.h"

#include <cstring>

namespace tapi32 {
namespace {

constexpr std::size_t kNeededSizeOffset = 4;
constexpr std::size_t kUsedSizeOffset = 8;
constexpr std::size_t kHeaderSize = 12;

}  // namespace

// resize zero-fills the new bytes, which gives AppendText and AppendWideText their closing NUL
// without writing it.
DWORD VarStructImage::Append(std::size_t size) {
    const std::size_t offset = bytes_.size();
    bytes_.resize(offset + size);
    return static_cast<DWORD>(offset);
}

DWORD VarStructImage::AppendText(std::u16string_view text, DWORD& size) {
    size = static_cast<DWORD>(text.size() + 1);
    const DWORD offset = Append(size);
    for (std::size_t i = 0; i < text.size(); ++i) {
        bytes_[offset + i] = text[i] <= 0xFF ? static_cast<BYTE>(text[i]) : BYTE{'?'};
    }
    return offset;
}

DWORD VarStructImage::AppendWideText(std::u16string_view text, DWORD& size) {
    size = static_cast<DWORD>((text.size() + 1) * sizeof(char16_t));
    const DWORD offset = Append(size);
    std::memcpy(bytes_.data() + offset, text.data(), text.size() * sizeof(char16_t));
    return offset;
}

void VarStructImage::PutDword(std::size_t offset, DWORD value) {
    std::memcpy(bytes_.data() + offset, &value, sizeof value);
}

void VarStructImage::CopyTo(void* target, std::size_t fixedSize) const {
    auto* out = static_cast<BYTE*>(target);
    DWORD total = 0;
    std::memcpy(&total, out, sizeof total);
    const auto needed = static_cast<DWORD>(bytes_.size());
    // Example: dwTotalSize 64 with a 100-byte answer falls through, leaving dwNeededSize 100 and
    // dwUsedSize fixedSize. The caller's dwTotalSize is never overwritten, because copying starts
    // at the header's end.
    if (total >= bytes_.size()) {
        std::memcpy(out + kHeaderSize, bytes_.data() + kHeaderSize, bytes_.size() - kHeaderSize);
        std::memcpy(out + kNeededSizeOffset, &needed, sizeof needed);
        std::memcpy(out + kUsedSizeOffset, &needed, sizeof needed);
        return;
    }
    std::memset(out + kHeaderSize, 0, fixedSize - kHeaderSize);
    const auto used = static_cast<DWORD>(fixedSize);
    std::memcpy(out + kNeededSizeOffset, &needed, sizeof needed);
    std::memcpy(out + kUsedSizeOffset, &used, sizeof used);
}

}  // namespace tapi32
