// Provider data kept in the registry as numbered chunks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "framework/StreamBuffer.h"
#include "framework/TStream.h"

namespace tsplib {

// One device's provider data: the stream's bytes in order, in REG_BINARY values "Data0",
// "Data1", ... of at most 1024 bytes each (only the last one shorter) under
// ...\Telephony\<provider name>\Device<permanent provider id>, with their number in the
// REG_DWORD value "Count" beside them (ProviderProfile.h). The whole stream is loaded into
// memory, read and written there, and written back by Flush (and by the destructor when
// something written is not stored yet).
//
// Bounds: at most kMaxChunks chunks (1 MiB); a stored Count beyond that, a chunk that cannot
// be read or one longer than 1024 bytes loads nothing at all (never a part of the data); reads
// stop at the bytes loaded or written (schema_error through the operators, never zeros); a
// write beyond the bound fails.
//
// Thread-compatible: one thread uses a stream at a time; several streams over one device may
// live in different processes, and each flush replaces the chunks and Count as a whole writer.
class TRegstream : public TStream {
public:
    static constexpr std::size_t kChunkBytes = 1024;
    static constexpr DWORD kMaxChunks = 1024;
    static constexpr std::size_t kMaxStreamBytes = kChunkBytes * kMaxChunks;

    TRegstream(DWORD providerId, std::u16string providerName);
    // Flushes what was written and not stored yet (the result cannot be reported from here).
    ~TRegstream() override;
    TRegstream(const TRegstream&) = delete;
    TRegstream& operator=(const TRegstream&) = delete;

    // Interface
    // Loads the stored chunks; both positions at the start. Returns true in every case: when
    // nothing usable is stored the stream is empty (its first read fails), and a writer can
    // still replace the stored data.
    bool Load() override;
    // Stores the bytes written (when any were written since the last flush) as chunks and
    // their Count. False when a chunk or the Count cannot be written: the Count then says 0,
    // so no reader takes a mixture of old and new chunks for the data.
    bool Flush() override;
    bool Read(void* buffer, std::size_t length) override;
    bool Write(const void* buffer, std::size_t length) override;
    bool SeekBack(std::size_t length) override;
    std::optional<std::uint64_t> Remaining() const override;

    // Whole-stream operations on the stored chunks, bypassing the stream's buffer.
    // Count x 1024, 0 when no Count is stored or it is beyond the bound.
    std::uint64_t GetStoredSize() const;
    // Every stored chunk in order into `data`; false (and `data` empty) when one cannot be
    // read, else whether there was any byte.
    bool ReadAll(std::vector<BYTE>& data) const;
    // `data` as chunks with their Count; true when every byte and the Count were stored.
    bool WriteAll(std::span<const BYTE> data) const;

    DWORD GetProviderID() const { return providerId_; }

private:
    std::optional<std::vector<BYTE>> LoadStored() const;

    const DWORD providerId_;
    const std::u16string providerName_;
    StreamBuffer buffer_{kMaxStreamBytes};
};

// Reads one chunk's bytes into the vector; false when it cannot be read.
using ChunkReader = std::function<bool(DWORD chunk, std::vector<BYTE>& bytes)>;

// The stream's bytes from `count` chunks, each taken from `readChunk`, in order. Empty when
// `count` is beyond TRegstream::kMaxChunks, or a chunk cannot be read or holds more than
// TRegstream::kChunkBytes bytes.
std::optional<std::vector<BYTE>> JoinChunks(DWORD count, const ChunkReader& readChunk);

// The value name of chunk `chunk`: "Data<chunk>".
std::u16string ChunkValueName(DWORD chunk);

}  // namespace tsplib
