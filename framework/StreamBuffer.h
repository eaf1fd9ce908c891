// The bytes of a stream held in memory, with its read and write positions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/Types.h"

namespace tsplib {

// The readable bytes are those loaded (Assign) or written, whichever reach further; a read
// never goes past them, so a stream that ends early is reported rather than read as zeros.
// Writes start at the beginning, replacing what was loaded, and stop at the bound given.
//
// Thread-compatible.
class StreamBuffer {
public:
    explicit StreamBuffer(std::size_t maxBytes) : maxBytes_(maxBytes) {}

    // Takes `bytes` as the content; both positions at the start; nothing written yet.
    void Assign(std::vector<BYTE> bytes);
    // Exactly `length` bytes from the read position; false (nothing moves) when fewer are left.
    bool Read(void* buffer, std::size_t length);
    // `length` bytes at the write position; false (nothing changes) beyond the bound.
    bool Write(const void* buffer, std::size_t length);
    // Moves the read position back when it can. Returns true in every case: the stream can
    // step back, which is what callers ask with a length of 0.
    bool SeekBack(std::size_t length);

    std::uint64_t Remaining() const { return bytes_.size() - readPosition_; }
    // The bytes written so far, from the start.
    std::span<const BYTE> Written() const { return {bytes_.data(), writePosition_}; }
    bool IsDirty() const { return dirty_; }
    void ClearDirty() { dirty_ = false; }

private:
    const std::size_t maxBytes_;
    std::vector<BYTE> bytes_;
    std::size_t readPosition_ = 0;
    std::size_t writePosition_ = 0;
    bool dirty_ = false;  // set by Write
};

}  // namespace tsplib
