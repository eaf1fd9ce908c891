/*
 * Keeps one device's provider data in the registry. LoadStored reads Count and then has JoinChunks
 * join Data0 through Data<Count-1> into one vector, which Load hands to the StreamBuffer. Reads
 * and writes then work only on that buffer. Flush, or the destructor, stores the written bytes
 * through WriteAll, which writes every chunk first and Count last.
 */
#include "framework/TRegstream.h"

#include <algorithm>
#include <utility>

#include "framework/ProviderProfile.h"
#include "platform/Registry.h"
#include "platform/WideText.h"

namespace tsplib {
namespace {

constexpr std::u16string_view kCountValue = u"Count";

}  // namespace

// For example, chunk 3 gets the value name "Data3".
std::u16string ChunkValueName(DWORD chunk) { return platform::WideFormat(u"Data%d", chunk); }

std::optional<std::vector<BYTE>> JoinChunks(DWORD count, const ChunkReader& readChunk) {
    // Count is checked before any chunk is read, so a Count beyond the bound never starts a run of
    // registry reads.
    if (count > TRegstream::kMaxChunks) return std::nullopt;
    std::vector<BYTE> joined;
    std::vector<BYTE> chunk;
    for (DWORD i = 0; i < count; ++i) {
        chunk.clear();
        // A single unreadable or oversized chunk discards everything joined so far, so a caller
        // never gets part of the data.
        if (!readChunk(i, chunk) || chunk.size() > TRegstream::kChunkBytes) return std::nullopt;
        joined.insert(joined.end(), chunk.begin(), chunk.end());
    }
    return joined;
}

TRegstream::TRegstream(DWORD providerId, std::u16string providerName)
    : providerId_(providerId), providerName_(std::move(providerName)) {}

TRegstream::~TRegstream() {
    if (buffer_.IsDirty()) Flush();
}

std::optional<std::vector<BYTE>> TRegstream::LoadStored() const {
    // Read once: the chunks are then loaded by this one number.
    const DWORD count = ReadProfileValue(providerName_, providerId_, kCountValue).value_or(0);
    // No Count, or a Count of 0, is empty data rather than a failure, and the key is never opened.
    if (count == 0) return std::vector<BYTE>{};
    platform::RegistryKey key;
    if (platform::RegistryKey::Open(ProfileKeyPath(providerName_, providerId_), key) !=
        ERROR_SUCCESS) {
        return std::nullopt;
    }
    return JoinChunks(count, [&key](DWORD chunk, std::vector<BYTE>& bytes) {
        // A value longer than a chunk answers ERROR_MORE_DATA without being loaded.
        bytes.resize(kChunkBytes);
        DWORD size = static_cast<DWORD>(bytes.size());
        if (key.QueryValue(ChunkValueName(chunk), nullptr, bytes.data(), &size) !=
            ERROR_SUCCESS) {
            return false;
        }
        bytes.resize(size);
        return true;
    });
}

bool TRegstream::Load() {
    std::optional<std::vector<BYTE>> stored = LoadStored();
    // A failed load still resets the buffer, leaving an empty stream with both positions at the
    // start.
    buffer_.Assign(stored ? std::move(*stored) : std::vector<BYTE>{});
    return true;
}

bool TRegstream::Flush() {
    // When nothing has been written since the last flush, or only empty writes were made, the
    // registry is not touched and the stored chunks stay as they are.
    if (!buffer_.IsDirty() || buffer_.Written().empty()) return true;
    if (!WriteAll(buffer_.Written())) return false;
    buffer_.ClearDirty();
    return true;
}

bool TRegstream::Read(void* buffer, std::size_t length) { return buffer_.Read(buffer, length); }

bool TRegstream::Write(const void* buffer, std::size_t length) {
    return buffer_.Write(buffer, length);
}

bool TRegstream::SeekBack(std::size_t length) { return buffer_.SeekBack(length); }

std::optional<std::uint64_t> TRegstream::Remaining() const { return buffer_.Remaining(); }

std::uint64_t TRegstream::GetStoredSize() const {
    const DWORD count = ReadProfileValue(providerName_, providerId_, kCountValue).value_or(0);
    // Count 3 gives 3072. This is an upper bound, because the last chunk may be shorter than 1024
    // bytes.
    return count > kMaxChunks ? 0 : std::uint64_t{count} * kChunkBytes;
}

bool TRegstream::ReadAll(std::vector<BYTE>& data) const {
    std::optional<std::vector<BYTE>> stored = LoadStored();
    data = stored ? std::move(*stored) : std::vector<BYTE>{};
    // Returns false both when a chunk cannot be read and when the stored data is empty.
    return stored && !data.empty();
}

bool TRegstream::WriteAll(std::span<const BYTE> data) const {
    // The chunk count is rounded up: 2500 bytes make 3 chunks of 1024, 1024 and 452 bytes.
    const std::size_t chunks = (data.size() + kChunkBytes - 1) / kChunkBytes;
    platform::RegistryKey key;
    // Data beyond kMaxChunks chunks, or a key that cannot be created, writes no chunk at all and
    // leads to a Count of 0.
    bool stored = chunks <= kMaxChunks &&
                  platform::RegistryKey::Create(ProfileKeyPath(providerName_, providerId_),
                                                key) == ERROR_SUCCESS;
    for (std::size_t i = 0; stored && i < chunks; ++i) {
        const std::span<const BYTE> chunk =
            data.subspan(i * kChunkBytes, std::min(kChunkBytes, data.size() - i * kChunkBytes));
        stored = key.SetBinary(ChunkValueName(static_cast<DWORD>(i)), chunk) == ERROR_SUCCESS;
    }
    // A failed write leaves Count at 0: new and old chunks are never taken together.
    const DWORD count = stored ? static_cast<DWORD>(chunks) : 0;
    // Count is written even after a failed chunk write, so the 0 replaces any older Count.
    const bool counted = WriteProfileValue(providerName_, providerId_, kCountValue, count);
    return stored && counted;
}

}  // namespace tsplib
