/*
 * Reads the names exported by a 64-bit PE image that is already mapped in memory. The DOS and NT
 * headers are read through views just large enough for each, and the optional header's SizeOfImage
 * then bounds every later read through Image. Each entry of the export directory's name table
 * gives the address of a NUL-terminated name. The names are collected, sorted and de-duplicated,
 * and a header that fails a check yields an empty list.
 */
#include "platform/win32/PeExports.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

#include "platform/Types.h"
#include "platform/win32/Win32Api.h"

namespace platform::win32 {
namespace {

// The loaded image as bytes, every read checked against its size.
class Image {
public:
    Image(const std::uint8_t* base, std::size_t size) : base_(base), size_(size) {}

    template <typename T>
    std::optional<T> Read(std::uint64_t offset) const {
        // Comparing offset with size_ first keeps size_ - offset from wrapping; with a size of 8,
        // offset 6 and a 4-byte T, 8 - 6 = 2 < 4 gives nullopt.
        if (offset > size_ || size_ - offset < sizeof(T)) return std::nullopt;
        T value;
        std::memcpy(&value, base_ + offset, sizeof(T));
        return value;
    }

    // The NUL-terminated text at `offset`, ending inside the image.
    std::optional<std::string_view> Text(std::uint64_t offset) const {
        if (offset >= size_) return std::nullopt;
        // The search stops at the image's end, so text without a NUL inside the image is refused
        // rather than read past the end.
        const void* end = std::memchr(base_ + offset, '\0', size_ - offset);
        if (end == nullptr) return std::nullopt;
        return std::string_view(reinterpret_cast<const char*>(base_ + offset),
                                static_cast<const std::uint8_t*>(end) - (base_ + offset));
    }

private:
    const std::uint8_t* base_;
    std::size_t size_;
};

}  // namespace

std::vector<std::string> ReadPeExports(const void* base) {
    if (base == nullptr) return {};
    const auto* bytes = static_cast<const std::uint8_t*>(base);
    // The headers first, to learn the image's size.
    const Image headers(bytes, sizeof(IMAGE_DOS_HEADER));
    const auto dos = headers.Read<IMAGE_DOS_HEADER>(0);
    // A negative e_lfanew is refused before it is cast to size_t, where it would become a huge
    // offset.
    if (!dos || dos->e_magic != IMAGE_DOS_SIGNATURE || dos->e_lfanew < 0) return {};
    const Image ntView(bytes, static_cast<std::size_t>(dos->e_lfanew) + sizeof(IMAGE_NT_HEADERS64));
    const auto nt = ntView.Read<IMAGE_NT_HEADERS64>(static_cast<std::uint64_t>(dos->e_lfanew));
    // Only PE32+ images pass, and the export entry must lie within the directory count the header
    // declares.
    if (!nt || nt->Signature != IMAGE_NT_SIGNATURE ||
        nt->OptionalHeader.Magic != IMAGE_NT_OPTIONAL_HDR64_MAGIC ||
        nt->OptionalHeader.NumberOfRvaAndSizes <= IMAGE_DIRECTORY_ENTRY_EXPORT) {
        return {};
    }
    const Image image(bytes, nt->OptionalHeader.SizeOfImage);
    const IMAGE_DATA_DIRECTORY entry =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    if (entry.VirtualAddress == 0 || entry.Size == 0) return {};
    const auto directory = image.Read<IMAGE_EXPORT_DIRECTORY>(entry.VirtualAddress);
    if (!directory) return {};

    std::vector<std::string> names;
    for (std::uint64_t i = 0; i < directory->NumberOfNames; ++i) {
        // Each name-table entry is a 32-bit address, and the 64-bit arithmetic cannot overflow;
        // the first entry outside the image ends the loop, keeping the names read before it.
        const auto nameRva = image.Read<std::uint32_t>(directory->AddressOfNames + 4 * i);
        if (!nameRva) break;
        if (const auto name = image.Text(*nameRva); name && !name->empty()) {
            names.emplace_back(*name);
        }
    }
    // std::unique removes only adjacent duplicates, so the sort must come first.
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

}  // namespace platform::win32
