// The provider-data stream's encodings: every value written and read back, the bytes they take,
// version markers present and absent, and records that end early or claim more than is there.
#include "framework/TStream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

#include "tests/support/MemoryStream.h"

namespace vxtest {
namespace {

// Builds a byte vector from int literals, cutting each one to its low 8 bits, so tables can be
// written without casts.
std::vector<BYTE> Bytes(std::initializer_list<int> values) {
    std::vector<BYTE> bytes;
    for (const int value : values) bytes.push_back(static_cast<BYTE>(value));
    return bytes;
}

// A bool takes one byte and a number four bytes, little-endian. A GUID stores Data1 to Data3
// little-endian and Data4 as it is. A text is a four-byte byte count that includes a two-byte NUL,
// followed by UTF-16LE units.
TEST(StreamEncodingTest, EveryValueComesBackAsWrittenInItsStoredForm) {
    const GUID guid{0x01020304u, 0x0506u, 0x0708u, {9, 10, 11, 12, 13, 14, 15, 16}};
    MemoryStream stream;
    stream << true << false << std::int32_t{-2} << std::uint32_t{0xA1B2C3D4u} << guid
           << std::u16string_view(u"ab") << std::u16string_view(u"") << std::u16string_view(u"\u00e9\u4e2d");
    EXPECT_EQ(stream.Bytes(),
              Bytes({1, 0, 0xFE, 0xFF, 0xFF, 0xFF, 0xD4, 0xC3, 0xB2, 0xA1,     //
                     4, 3, 2, 1, 6, 5, 8, 7, 9, 10, 11, 12, 13, 14, 15, 16,     //
                     6, 0, 0, 0, 'a', 0, 'b', 0, 0, 0,                          // "ab": 10 bytes
                     2, 0, 0, 0, 0, 0,                                          // "": length 2
                     6, 0, 0, 0, 0xE9, 0, 0x2D, 0x4E, 0, 0}));

    bool yes = false;
    bool no = true;
    std::int32_t negative = 0;
    std::uint32_t unsignedValue = 0;
    GUID readGuid{};
    std::u16string two;
    std::u16string empty = u"x";
    std::u16string wide;
    // Read back in writing order; empty starts as "x" to show that a zero-character text replaces
    // it.
    stream >> yes >> no >> negative >> unsignedValue >> readGuid >> two >> empty >> wide;
    EXPECT_TRUE(yes);
    EXPECT_FALSE(no);
    EXPECT_EQ(negative, -2);
    EXPECT_EQ(unsignedValue, 0xA1B2C3D4u);
    EXPECT_EQ(std::memcmp(&readGuid, &guid, sizeof guid), 0);
    EXPECT_EQ(two, u"ab");
    EXPECT_EQ(empty, u"");
    EXPECT_EQ(wide, u"\u00e9\u4e2d");
    // Nothing is left over, so each read took exactly its bytes.
    EXPECT_EQ(stream.Remaining(), 0u);
}

TEST(StreamEncodingTest, StoredTextsAndBooleansReadAsTheFormatSays) {
    struct Case {
        const char* name;
        std::vector<BYTE> bytes;
        std::u16string text;
    };
    // A length of 0 stops at the count and leaves the 'z' unread; the length counts bytes, so 3
    // gives one whole character and one orphan byte.
    const Case cases[] = {
        {"length 0 reads nothing more", Bytes({0, 0, 0, 0, 'z'}), u""},
        {"text ends at its first NUL", Bytes({6, 0, 0, 0, 'a', 0, 0, 0, 'b', 0}), u"a"},
        {"no NUL: every character", Bytes({4, 0, 0, 0, 'h', 0, 'i', 0}), u"hi"},
        {"odd length: the last byte makes no character", Bytes({3, 0, 0, 0, 'h', 0, 'i'}),
         u"h"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryStream stream(c.bytes);
        EXPECT_EQ(stream.ReadString(), c.text);
    }
    // A 0 byte reads as false and any other byte as true.
    MemoryStream flags(Bytes({0, 1, 0x80}));
    EXPECT_FALSE(flags.ReadBool());
    EXPECT_TRUE(flags.ReadBool());
    EXPECT_TRUE(flags.ReadBool()) << "any non-zero byte is true";
}

TEST(StreamEncodingTest, AVersionMarkerIsTakenOnlyWhenThereIsOne) {
    // A marker is four bytes: the version in the first, then a fixed three-byte tag;
    // ReadVersionMarker answers the version.
    MemoryStream marked(Bytes({0x03, 0x56, 0x45, 0x52, 7, 0, 0, 0}));
    EXPECT_EQ(marked.ReadVersionMarker(), 3);
    EXPECT_EQ(marked.ReadDword(), 7u);

    MemoryStream unmarked(Bytes({7, 0, 0, 0}));
    // Without the tag the reader answers -1 and steps back, so the same four bytes are still read
    // as the record's value.
    EXPECT_EQ(unmarked.ReadVersionMarker(), -1);
    EXPECT_EQ(unmarked.ReadDword(), 7u) << "the value belongs to the record";

    MemoryStream written;
    written.WriteVersionMarker(3);
    EXPECT_EQ(written.Bytes(), Bytes({0x03, 0x56, 0x45, 0x52}));
    EXPECT_EQ(written.ReadVersion(), 3u);

    // A record shorter than a marker is a record that ends early.
    MemoryStream shortRecord(Bytes({1, 2}));
    // Two bytes cannot hold a marker; the reader throws schema_error rather than answering -1.
    EXPECT_THROW(shortRecord.ReadVersionMarker(), schema_error);
}

// A stream that cannot step back neither writes nor looks for markers.
class ForwardOnlyStream : public TStream {
public:
    // Passes Read and Write through to inner_; nothing else is overridden.
    bool Read(void* buffer, std::size_t length) override { return inner_.Read(buffer, length); }
    bool Write(const void* buffer, std::size_t length) override {
        return inner_.Write(buffer, length);
    }
    std::vector<BYTE> Bytes() const { return inner_.Bytes(); }

private:
    MemoryStream inner_;
};

TEST(StreamEncodingTest, AStreamThatCannotStepBackHasNoVersionMarkers) {
    ForwardOnlyStream stream;
    // Writes no bytes on this stream.
    stream.WriteVersionMarker(3);
    // The value's little-endian bytes equal a version-3 marker, so the read below shows it is not
    // taken for one.
    stream << std::uint32_t{0x52455603u};
    EXPECT_EQ(stream.Bytes().size(), 4u) << "only the value, no marker";
    EXPECT_EQ(stream.ReadVersionMarker(), -1);
    EXPECT_EQ(stream.ReadDword(), 0x52455603u) << "not looked at as a marker";
    // The stream is exhausted after one DWORD, so a second read throws.
    EXPECT_THROW(stream.ReadDword(), schema_error);
}

TEST(StreamEncodingTest, ARecordThatEndsEarlyOrClaimsTooMuchIsASchemaError) {
    struct Case {
        const char* name;
        std::vector<BYTE> bytes;
    };
    // Each claimed length is more than the bytes present, including lengths near the 32-bit limit.
    const Case cases[] = {
        {"three bytes of a number", Bytes({1, 2, 3})},
        {"text longer than the data", Bytes({8, 0, 0, 0, 'a', 0})},
        {"text length near 4 GiB", Bytes({0xFF, 0xFF, 0xFF, 0xFF, 'a', 0})},
        {"text length of 2 GiB", Bytes({0x00, 0x00, 0x00, 0x80})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryStream stream(c.bytes);
        EXPECT_THROW(stream.ReadString(), schema_error);
    }
    MemoryStream empty;
    bool flag = false;
    // Even a one-byte bool read from an empty stream throws.
    EXPECT_THROW(empty >> flag, schema_error);

    // Without a known length, a huge count costs no more than the bytes really there.
    ForwardOnlyStream unknownLength;
    // With no length to compare against, a claimed 0xFFFFFFFE-byte text can only fail when the
    // real bytes run out.
    unknownLength << std::uint32_t{0xFFFFFFFEu} << std::u16string_view(u"abc");
    EXPECT_THROW(unknownLength.ReadString(), schema_error);
}

TEST(StreamEncodingTest, TextsLongerThanAReadPieceComeBackWhole) {
    // Over several of the pieces a stream of unknown length is read in.
    const std::u16string text(10000, u'\u00e4');
    ForwardOnlyStream stream;
    stream << std::u16string_view(text);
    EXPECT_EQ(stream.ReadString(), text);
}

}  // namespace
}  // namespace vxtest
