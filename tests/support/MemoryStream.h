// A provider-data stream held in memory, for tests and fuzz targets.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "framework/StreamBuffer.h"
#include "framework/TRegstream.h"
#include "framework/TStream.h"

namespace vxtest {

// Reads from the start what was assigned or written (Put* write with the stream's own
// encodings); steps back like the registry stream, so version markers are written and found.
class MemoryStream : public TStream {
public:
    MemoryStream() = default;
    explicit MemoryStream(std::vector<BYTE> bytes) { buffer_.Assign(std::move(bytes)); }

    MemoryStream& PutVersion(BYTE version) {
        WriteVersionMarker(version);
        return *this;
    }
    MemoryStream& PutDword(DWORD value) {
        *this << value;
        return *this;
    }
    MemoryStream& PutBool(bool value) {
        *this << value;
        return *this;
    }
    MemoryStream& PutString(std::u16string_view text) {
        *this << text;
        return *this;
    }
    MemoryStream& PutBytes(const void* data, std::size_t size) {
        WriteBytes(data, size);
        return *this;
    }
    std::vector<BYTE> Bytes() const {
        const auto written = buffer_.Written();
        return {written.begin(), written.end()};
    }

    // Interface
    bool Read(void* buffer, std::size_t length) override { return buffer_.Read(buffer, length); }
    bool Write(const void* buffer, std::size_t length) override {
        return buffer_.Write(buffer, length);
    }
    bool SeekBack(std::size_t length) override { return buffer_.SeekBack(length); }
    std::optional<std::uint64_t> Remaining() const override { return buffer_.Remaining(); }

private:
    tsplib::StreamBuffer buffer_{tsplib::TRegstream::kMaxStreamBytes};
};

}  // namespace vxtest
