/*
 * Keeps a stream's bytes in memory. Assign replaces the content and rewinds both positions. Read
 * copies only when enough bytes remain after the read position. Write grows the vector up to
 * maxBytes_, overwriting from the write position, and marks the buffer dirty so a later flush
 * knows there is something to store.
 */
#include "framework/StreamBuffer.h"

#include <cstring>
#include <utility>

namespace tsplib {

void StreamBuffer::Assign(std::vector<BYTE> bytes) {
    bytes_ = std::move(bytes);
    readPosition_ = 0;
    writePosition_ = 0;
    dirty_ = false;
}

bool StreamBuffer::Read(void* buffer, std::size_t length) {
    if (length > Remaining()) return false;
    if (length != 0) std::memcpy(buffer, bytes_.data() + readPosition_, length);
    readPosition_ += length;
    return true;
}

bool StreamBuffer::Write(const void* buffer, std::size_t length) {
    // The end is summed in 64 bits, so a huge length cannot wrap past the bound check; with
    // maxBytes_ 1048576 and writePosition_ 1048000, a write of 600 bytes fails and nothing
    // changes.
    const std::uint64_t end = std::uint64_t{writePosition_} + length;
    if (end > maxBytes_) return false;
    if (end > bytes_.size()) bytes_.resize(static_cast<std::size_t>(end));
    if (length != 0) std::memcpy(bytes_.data() + writePosition_, buffer, length);
    writePosition_ = static_cast<std::size_t>(end);
    dirty_ = true;
    return true;
}

bool StreamBuffer::SeekBack(std::size_t length) {
    // A length beyond the read position leaves the position where it is, and the call still
    // returns true.
    if (length <= readPosition_) readPosition_ -= length;
    return true;
}

}  // namespace tsplib
