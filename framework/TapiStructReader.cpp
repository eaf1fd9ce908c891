/*
 * Bounds every read of a structure by its dwTotalSize: Open fixes the view to that extent once,
 * and later field, part and text reads are checked against the view, with the *At forms taking a
 * part's size and offset from two neighbouring fields.
 */
#include "framework/TapiStructReader.h"

#include <cstdint>

namespace {

// Copies four bytes in host byte order; memcpy allows an unaligned address.
DWORD LoadDword(const BYTE* at) {
    DWORD value = 0;
    std::memcpy(&value, at, sizeof value);
    return value;
}

}  // namespace

std::optional<TapiStructReader> TapiStructReader::Open(const void* data, std::size_t fixedSize) {
    if (data == nullptr) return std::nullopt;
    const auto* bytes = static_cast<const BYTE*>(data);
    const DWORD total = LoadDword(bytes);
    // The second test refuses a dwTotalSize below 4 even when fixedSize is 0, so the view always
    // holds its own size field.
    if (total < fixedSize || total < sizeof(DWORD)) return std::nullopt;
    return TapiStructReader(std::span<const BYTE>(bytes, total));
}

std::optional<TapiStructReader> TapiStructReader::Open(std::span<const BYTE> bytes,
                                                       std::size_t fixedSize) {
    if (bytes.size() < sizeof(DWORD)) return std::nullopt;
    const DWORD total = LoadDword(bytes.data());
    // A 64-byte span whose first DWORD says 100 is refused here rather than trusted.
    if (total < fixedSize || total < sizeof(DWORD) || total > bytes.size()) return std::nullopt;
    return TapiStructReader(bytes.first(total));
}

DWORD TapiStructReader::Field(std::size_t fieldOffset) const {
    return HasField(fieldOffset) ? LoadDword(bytes_.data() + fieldOffset) : 0;
}

std::optional<std::span<const BYTE>> TapiStructReader::Part(DWORD offset, DWORD size) const {
    if (size == 0) return std::span<const BYTE>();
    // Summed in 64 bits: offset 0xFFFFFFF0 with size 0x20 would wrap to 0x10 in 32 bits and pass.
    const std::uint64_t end = std::uint64_t{offset} + std::uint64_t{size};
    if (end > bytes_.size()) return std::nullopt;
    return bytes_.subspan(offset, size);
}

std::optional<std::span<const BYTE>> TapiStructReader::PartAt(std::size_t sizeField) const {
    // A structure too short to hold the size field yields size 0 through Field, hence an empty
    // part rather than a refusal.
    return Part(Field(sizeField + sizeof(DWORD)), Field(sizeField));
}

std::optional<std::u16string> TapiStructReader::WideText(DWORD offset, DWORD size) const {
    const auto part = Part(offset, size);
    if (!part) return std::nullopt;
    std::u16string text;
    // Units are assembled low byte first; an odd trailing byte never forms a unit.
    for (std::size_t at = 0; at + 1 < part->size(); at += 2) {
        const auto unit = static_cast<char16_t>((*part)[at] | ((*part)[at + 1] << 8));
        if (unit == u'\0') return text;
        text.push_back(unit);
    }
    // Only the empty part ends here successfully; a non-empty part without a NUL, such as one odd
    // byte, is refused.
    if (part->empty()) return text;
    return std::nullopt;
}

std::optional<std::u16string> TapiStructReader::WideTextAt(std::size_t sizeField) const {
    return WideText(Field(sizeField + sizeof(DWORD)), Field(sizeField));
}

std::optional<std::string> TapiStructReader::NarrowText(DWORD offset, DWORD size) const {
    const auto part = Part(offset, size);
    if (!part) return std::nullopt;
    if (part->empty()) return std::string();
    std::string text;
    for (BYTE byte : *part) {
        if (byte == 0) return text;
        text.push_back(static_cast<char>(byte));
    }
    return std::nullopt;
}

std::optional<std::string> TapiStructReader::NarrowTextAt(std::size_t sizeField) const {
    return NarrowText(Field(sizeField + sizeof(DWORD)), Field(sizeField));
}
