/*
 * Fetches and reads TAPI's provider list as raw bytes. FetchProviderList calls getList with a
 * buffer whose first DWORD holds the buffer's size, and grows the buffer to dwNeededSize until the
 * answer fits or a limit is reached. ReadProviderList then checks the header's sizes and every
 * entry's offsets against dwUsedSize before it copies out ids and file names. Every field is read
 * with memcpy at a byte offset, so the buffer needs no particular alignment.
 */
#include "tapi/ProviderListReader.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "tapi/TapiStructs.h"

namespace tapi {
namespace {

// The caller must already know that offset + 4 lies within bytes; memcpy avoids an unaligned DWORD
// load.
DWORD DwordAt(std::span<const BYTE> bytes, std::size_t offset) {
    DWORD value = 0;
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

// Whether [offset, offset + size) lies within the first `limit` bytes.
bool Within(std::uint64_t offset, std::uint64_t size, std::uint64_t limit) {
    // The check subtracts instead of adding, so nothing can overflow: offset 20, size 12, limit 24
    // compares 12 with 4 and fails.
    return offset <= limit && size <= limit - offset;
}

std::u16string TextOf(std::span<const BYTE> bytes, ListTextWidth width) {
    std::u16string text;
    if (width == ListTextWidth::kNarrow) {
        for (const BYTE byte : bytes) {
            if (byte == 0) break;
            text.push_back(static_cast<char16_t>(byte));
        }
        return text;
    }
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        // Wide text is read as little-endian byte pairs, so 0x41 0x00 gives 0x0041; an odd
        // trailing byte is dropped.
        const auto unit = static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
        if (unit == u'\0') break;
        text.push_back(unit);
    }
    return text;
}

}  // namespace

std::optional<std::vector<ListedProvider>> ReadProviderList(std::span<const BYTE> buffer,
                                                            ListTextWidth width) {
    if (buffer.size() < sizeof(LINEPROVIDERLIST)) return std::nullopt;
    const DWORD total = DwordAt(buffer, offsetof(LINEPROVIDERLIST, dwTotalSize));
    const DWORD used = DwordAt(buffer, offsetof(LINEPROVIDERLIST, dwUsedSize));
    if (total > buffer.size() || used > total || used < sizeof(LINEPROVIDERLIST)) {
        return std::nullopt;
    }
    const DWORD count = DwordAt(buffer, offsetof(LINEPROVIDERLIST, dwNumProviders));
    const DWORD listOffset = DwordAt(buffer, offsetof(LINEPROVIDERLIST, dwProviderListOffset));
    // count × 12 is computed in 64 bits, so a huge dwNumProviders cannot wrap. Checking against
    // used also covers total and the buffer, which were checked above.
    if (!Within(listOffset, std::uint64_t{count} * sizeof(LINEPROVIDERENTRY), used)) {
        return std::nullopt;
    }
    std::vector<ListedProvider> providers;
    for (DWORD i = 0; i < count; ++i) {
        const std::size_t entry = listOffset + std::size_t{i} * sizeof(LINEPROVIDERENTRY);
        const DWORD size =
            DwordAt(buffer, entry + offsetof(LINEPROVIDERENTRY, dwProviderFilenameSize));
        const DWORD offset =
            DwordAt(buffer, entry + offsetof(LINEPROVIDERENTRY, dwProviderFilenameOffset));
        // Each file name is checked separately, and one entry pointing outside dwUsedSize discards
        // the whole list.
        if (!Within(offset, size, used)) return std::nullopt;
        providers.push_back(
            {DwordAt(buffer, entry + offsetof(LINEPROVIDERENTRY, dwPermanentProviderID)),
             TextOf(buffer.subspan(offset, size), width)});
    }
    return providers;
}

std::u16string_view FileNamePart(std::u16string_view path) {
    const auto slash = path.rfind(u'\\');
    return slash == std::u16string_view::npos ? path : path.substr(slash + 1);
}

ProviderListFetch FetchProviderList(const std::function<LONG(LINEPROVIDERLIST*)>& getList,
                                    std::vector<BYTE>& buffer) {
    buffer.assign(kFirstProviderListBytes, 0);
    for (int attempt = 1;; ++attempt) {
        const auto total = static_cast<DWORD>(buffer.size());
        // dwTotalSize is rewritten before every call because assign zeroed the buffer, including
        // its first four bytes.
        std::memcpy(buffer.data(), &total, sizeof total);
        const LONG result = getList(reinterpret_cast<LINEPROVIDERLIST*>(buffer.data()));
        if (result != 0) return {result, 0};
        const DWORD needed = DwordAt(buffer, offsetof(LINEPROVIDERLIST, dwNeededSize));
        if (needed <= total) return {};
        // For example, the first attempt gives 2400 bytes and TAPI reports 3000 needed; the buffer
        // is refilled with 3000 zeroed bytes and the next attempt fits.
        if (needed > kMostProviderListBytes || attempt == kMostProviderListAttempts) {
            return {0, needed};
        }
        buffer.assign(needed, 0);
    }
}

}  // namespace tapi
