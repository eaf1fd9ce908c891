/*
 * Tables pin down the UTF-16 converters. Utf8ToWide decodes and puts U+FFFD in place of ill-formed
 * input, WideToUtf8 encodes and replaces unpaired surrogates, and WideToNarrow keeps Latin-1 text
 * or fails the whole string. IsNarrowable is checked against that same outcome.
 */
#include <gtest/gtest.h>

#include <string>

#include "client/TextConversion.h"

namespace korvex {
namespace {

using namespace std::string_literals;

// The replacement counts differ: the truncated E2 82 gives one U+FFFD, while overlong, surrogate
// and out-of-range sequences give one per byte (C0 AF gives two, F4 90 80 80 gives four). Decoding
// stops at the first NUL byte.
TEST(Utf8ToWideTest, DecodesAndReplacesIllFormedSequences) {
    struct Case {
        const char* name;
        std::string utf8;
        std::u16string wide;
    };
    const Case cases[] = {
        {"ascii", "alice", u"alice"},
        {"empty", "", u""},
        {"two-byte a-umlaut", "\xC3\xA4", u"\u00E4"},
        {"three-byte euro", "\xE2\x82\xAC", u"\u20AC"},
        {"four-byte becomes a surrogate pair", "\xF0\x9F\x98\x80", u"\U0001F600"},
        {"stops at the first NUL", "ab\0cd"s, u"ab"},
        {"stray continuation byte", "a\x80z", u"a\uFFFDz"},
        {"lone lead byte at the end", "a\xC3", u"a\uFFFD"},
        {"truncated three-byte sequence then ascii", "\xE2\x82z", u"\uFFFDz"},
        {"overlong two-byte slash", "\xC0\xAF", u"\uFFFD\uFFFD"},
        {"overlong three-byte NUL", "\xE0\x80\x80", u"\uFFFD\uFFFD\uFFFD"},
        {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
        {"above U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"byte never used in UTF-8", "\xFF", u"\uFFFD"},
        {"Latin-1 byte of a narrowed name", "M\xFCller", u"M\uFFFDller"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Utf8ToWide(c.utf8), c.wide);
    }
}

// Each unpaired surrogate becomes EF BF BD, the UTF-8 of U+FFFD, so the output is valid UTF-8 even
// when the input is not valid UTF-16.
TEST(WideToUtf8Test, EncodesAndAlwaysGivesValidUtf8) {
    struct Case {
        const char* name;
        std::u16string wide;
        std::string utf8;
    };
    const Case cases[] = {
        {"ascii", u"bob", "bob"},
        {"a-umlaut", u"\u00E4", "\xC3\xA4"},
        {"cyrillic", u"\u0416", "\xD0\x96"},
        {"surrogate pair", u"\U0001F600", "\xF0\x9F\x98\x80"},
        {"unpaired high surrogate", u"a\xD83D"s + u"b",
         "a\xEF\xBF\xBD"
         "b"},
        {"unpaired low surrogate", u"\xDE00"s, "\xEF\xBF\xBD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string utf8 = WideToUtf8(c.wide);
        EXPECT_EQ(utf8, c.utf8);
        // A round trip through the decoder changes nothing but the unpaired surrogates.
        EXPECT_EQ(WideToUtf8(Utf8ToWide(utf8)), utf8);
    }
}

TEST(WideToNarrowTest, PassesLatin1AndFailsAboveU00FF) {
    struct Case {
        const char* name;
        std::u16string wide;
        std::string narrow;
    };
    const Case cases[] = {
        {"ascii", u"alice", "alice"},
        {"empty", u"", ""},
        {"a-umlaut is the single byte 0xE4", u"J\u00E4ger", "J\xE4ger"},
        {"U+00FF still passes", u"\u00FF", "\xFF"},
        {"cyrillic fails: all NUL, input length", u"\u0416ohn", "\0\0\0\0"s},
        {"U+0100 fails", u"ab\u0100", "\0\0\0"s},
        {"stops at a NUL unit", u"ab\0cd"s, "ab\0\0\0"s},
        {"a wide unit after the NUL does not matter", u"a\0\u0416"s, "a\0\0"s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WideToNarrow(c.wide), c.narrow);
        // IsNarrowable must be true exactly when the narrow result is empty or does not start with
        // NUL, so empty input and text cut at a NUL both count as narrowable.
        EXPECT_EQ(IsNarrowable(c.wide), c.narrow.empty() || c.narrow[0] != '\0');
    }
}

}  // namespace
}  // namespace korvex
