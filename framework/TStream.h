// The stream that provider data is read from and written to, and the encodings of its values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/Types.h"
#include "tapi/TapiTypes.h"

// Provider data that ends early, or a value that cannot be written. Thrown with an empty
// message by the stream operators.
class schema_error : public std::runtime_error {
public:
    schema_error() : std::runtime_error("") {}
    using std::runtime_error::runtime_error;
};

// An abstract byte stream of provider data. Values are encoded little-endian: a boolean as one
// byte (any non-zero byte reads as true; true is written as 1), 32-bit integers as 4 bytes, a
// GUID as its 16 bytes, a wide string as a 32-bit byte count L followed by L bytes of UTF-16LE
// text (the writer stores the text and one NUL: L = 2 x (characters + 1)). A record may start
// with a version marker, the 32-bit value 0x524556vv (vv the record's version); it is written
// and looked for only on streams that can step back (SeekBack(0) succeeds).
//
// Every operator and Read/Write helper either moves the whole value or throws schema_error.
//
// Thread-compatible: one thread reads or writes a stream at a time.
class TStream {
public:
    static constexpr DWORD kVersionMarkerTag = 0x52455600u;
    static constexpr DWORD kVersionMarkerMask = 0xFFFFFF00u;

    virtual ~TStream() = default;

    // Prepares the stream's content. The base has nothing to load: true.
    virtual bool Load() { return true; }
    // Stores what was written. True when everything written is stored; the base stores
    // nothing and has nothing to report.
    virtual bool Flush() { return true; }
    // Exactly `length` bytes into `buffer`, or false (nothing read) when fewer are left.
    virtual bool Read(void* buffer, std::size_t length) = 0;
    // Appends `length` bytes; false when they cannot all be taken.
    virtual bool Write(const void* buffer, std::size_t length) = 0;
    // Moves the read position back by `length` bytes when it can. The base cannot: false.
    virtual bool SeekBack(std::size_t length);
    // The number of bytes left to read, when the stream knows it.
    virtual std::optional<std::uint64_t> Remaining() const { return std::nullopt; }

    // The version of the record that starts here, the marker consumed; -1, nothing consumed,
    // when the record has no marker or the stream cannot step back to look.
    int ReadVersionMarker();
    // Writes the marker of `version` when the stream can step back; else nothing.
    void WriteVersionMarker(BYTE version);

    // The same as ReadVersionMarker, without a value for no marker.
    std::optional<DWORD> ReadVersion();
    void ReadBytes(void* buffer, std::size_t length);
    void WriteBytes(const void* buffer, std::size_t length);
    DWORD ReadDword();
    bool ReadBool();
    std::u16string ReadString();
};

TStream& operator>>(TStream& stream, bool& value);
TStream& operator>>(TStream& stream, std::int32_t& value);
TStream& operator>>(TStream& stream, std::uint32_t& value);
TStream& operator>>(TStream& stream, GUID& value);
TStream& operator>>(TStream& stream, std::u16string& value);

TStream& operator<<(TStream& stream, bool value);
TStream& operator<<(TStream& stream, std::int32_t value);
TStream& operator<<(TStream& stream, std::uint32_t value);
TStream& operator<<(TStream& stream, const GUID& value);
TStream& operator<<(TStream& stream, std::u16string_view value);
