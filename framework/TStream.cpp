#include "framework/TStream.h"

#include <algorithm>
#include <bit>
#include <cstring>

static_assert(std::endian::native == std::endian::little,
              "provider data is little-endian and copied as it lies in memory");

namespace {

// A text whose byte count the stream cannot bound is read in pieces of this size, so memory
// grows only with bytes that are really there.
constexpr std::size_t kTextPieceBytes = 4096;

// The characters before the first NUL among `units` (all of them when there is none).
std::u16string UpToNul(std::u16string units) {
    const auto nul = units.find(u'\0');
    if (nul != std::u16string::npos) units.resize(nul);
    return units;
}

}  // namespace

bool TStream::SeekBack(std::size_t /*length*/) { return false; }

int TStream::ReadVersionMarker() {
    if (!SeekBack(0)) return -1;
    const DWORD value = ReadDword();
    if ((value & kVersionMarkerMask) == kVersionMarkerTag) return static_cast<int>(value & 0xFFu);
    SeekBack(sizeof(value));  // the value belongs to the record
    return -1;
}

void TStream::WriteVersionMarker(BYTE version) {
    if (!SeekBack(0)) return;
    *this << static_cast<std::uint32_t>(kVersionMarkerTag | version);
}

std::optional<DWORD> TStream::ReadVersion() {
    const int version = ReadVersionMarker();
    if (version < 0) return std::nullopt;
    return static_cast<DWORD>(version);
}

void TStream::ReadBytes(void* buffer, std::size_t length) {
    if (!Read(buffer, length)) throw schema_error();
}

void TStream::WriteBytes(const void* buffer, std::size_t length) {
    if (!Write(buffer, length)) throw schema_error();
}

DWORD TStream::ReadDword() {
    DWORD value = 0;
    ReadBytes(&value, sizeof(value));
    return value;
}

bool TStream::ReadBool() {
    BYTE value = 0;
    ReadBytes(&value, sizeof(value));
    return value != 0;
}

std::u16string TStream::ReadString() {
    const std::uint64_t length = ReadDword();
    if (length == 0) return {};
    // Checked before anything is allocated: a count beyond the data is a short record.
    if (const std::optional<std::uint64_t> left = Remaining(); left && length > *left) {
        throw schema_error();
    }
    std::string bytes;
    while (bytes.size() < length) {
        const std::size_t piece = static_cast<std::size_t>(
            std::min<std::uint64_t>(length - bytes.size(), kTextPieceBytes));
        const std::size_t done = bytes.size();
        bytes.resize(done + piece);
        ReadBytes(bytes.data() + done, piece);
    }
    // An odd last byte is read with the text but makes no character.
    std::u16string units(bytes.size() / sizeof(char16_t), u'\0');
    std::memcpy(units.data(), bytes.data(), units.size() * sizeof(char16_t));
    return UpToNul(std::move(units));
}

// ---- Operators ----------------------------------------------------------------------------------

TStream& operator>>(TStream& stream, bool& value) {
    value = stream.ReadBool();
    return stream;
}

TStream& operator>>(TStream& stream, std::int32_t& value) {
    stream.ReadBytes(&value, sizeof(value));
    return stream;
}

TStream& operator>>(TStream& stream, std::uint32_t& value) {
    value = stream.ReadDword();
    return stream;
}

TStream& operator>>(TStream& stream, GUID& value) {
    stream.ReadBytes(&value, sizeof(value));
    return stream;
}

TStream& operator>>(TStream& stream, std::u16string& value) {
    value = stream.ReadString();
    return stream;
}

TStream& operator<<(TStream& stream, bool value) {
    const BYTE byte = value ? 1 : 0;
    stream.WriteBytes(&byte, sizeof(byte));
    return stream;
}

TStream& operator<<(TStream& stream, std::int32_t value) {
    stream.WriteBytes(&value, sizeof(value));
    return stream;
}

TStream& operator<<(TStream& stream, std::uint32_t value) {
    stream.WriteBytes(&value, sizeof(value));
    return stream;
}

TStream& operator<<(TStream& stream, const GUID& value) {
    stream.WriteBytes(&value, sizeof(value));
    return stream;
}

TStream& operator<<(TStream& stream, std::u16string_view value) {
    // The characters and one NUL; the byte count must fit its 32 bits.
    const std::uint64_t length = (std::uint64_t{value.size()} + 1) * sizeof(char16_t);
    if (length > 0xFFFFFFFFu) throw schema_error();
    stream << static_cast<std::uint32_t>(length);
    stream.WriteBytes(value.data(), value.size() * sizeof(char16_t));
    const char16_t nul = u'\0';
    stream.WriteBytes(&nul, sizeof(nul));
    return stream;
}
