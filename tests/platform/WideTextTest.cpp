/*
 * Tests the UTF-8 and UTF-16 conversions, Latin-1 widening and the comparison helpers. Invalid
 * input is replaced with U+FFFD instead of being rejected. Case folding is checked for ASCII and
 * Latin-1 letters, and for non-letters that must not fold.
 */
#include <gtest/gtest.h>

#include "platform/WideText.h"

namespace platform {
namespace {

TEST(WideTextTest, Utf8ToUtf16DecodesAndReplacesInvalidSequences) {
    struct Case {
        std::string_view utf8;
        std::u16string expected;
    };
    // The number of U+FFFD follows the bytes. C0 can never start a valid sequence, so "\xC0\xAF"
    // gives two. A sequence cut short gives one for all of it. An encoded surrogate or a value
    // above U+10FFFF gives one per byte.
    const Case cases[] = {
        {"plain", u"plain"},
        {"a\xC3\xA4", u"a\u00E4"},
        {"\xE2\x82\xAC", u"\u20AC"},
        {"\xF0\x9F\x98\x80", u"\U0001F600"},                // becomes a surrogate pair
        {"\xFF", u"\uFFFD"},                                // never a lead byte
        {"\xC0\xAF", u"\uFFFD\uFFFD"},                      // overlong form
        {"\xE2\x82", u"\uFFFD"},                            // truncated at the end: one replacement
        {"\xE2\x82x", u"\uFFFDx"},                          // truncated before another character
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},            // an encoded surrogate is not UTF-8
        {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
    };
    for (const Case& c : cases) {
        // PrintToString escapes the raw bytes so the trace stays readable.
        SCOPED_TRACE(testing::PrintToString(std::string(c.utf8)));
        EXPECT_EQ(Utf8ToUtf16(c.utf8), c.expected);
    }
}

TEST(WideTextTest, Utf16ToUtf8RoundTripsAndReplacesLoneSurrogates) {
    const std::u16string text = u"K\u00F6ln \u20AC \U0001F600";
    EXPECT_EQ(Utf8ToUtf16(Utf16ToUtf8(text)), text);
    // A lone surrogate, whether high or low, becomes EF BF BD, the UTF-8 form of U+FFFD.
    EXPECT_EQ(Utf16ToUtf8(u"a\xD800"
                          u"b"),
              "a\xEF\xBF\xBD"
              "b");
    EXPECT_EQ(Utf16ToUtf8(std::u16string(1, u'\xDC00')), "\xEF\xBF\xBD");
}

TEST(WideTextTest, WidenLatin1TakesEachByteAsOneCharacter) {
    // Each byte maps to the code unit of the same value, so E4 becomes U+00E4 and FF becomes
    // U+00FF.
    EXPECT_EQ(WidenLatin1("a\xE4\xFF"), u"a\u00E4\u00FF");
}

TEST(WideTextTest, CaseInsensitiveComparisonFoldsAsciiAndLatin1Letters) {
    EXPECT_TRUE(EqualsNoCase(u"Software\\KorvexTapi", u"SOFTWARE\\korvextapi"));
    EXPECT_TRUE(EqualsNoCase(u"\u00C4RGER", u"\u00E4rger"));
    // These two differ by 0x20, as Latin-1 case pairs do, yet they are not letters, so folding
    // must leave them apart.
    EXPECT_FALSE(EqualsNoCase(u"\u00D7", u"\u00F7"));  // multiplication and division signs
    EXPECT_FALSE(EqualsNoCase(u"abc", u"abcd"));
    EXPECT_LT(WideCompareNoCase(u"alpha", u"BETA"), 0);
    EXPECT_GT(WideCompareNoCase(u"Gamma", u"beta"), 0);
    // 'B' is 0x42 and 'a' is 0x61, so B sorts first without folding.
    EXPECT_LT(WideCompare(u"B", u"a"), 0);  // plain comparison goes by code unit
    EXPECT_EQ(WideLength(u"four"), 4u);
    // A null pointer counts as length 0.
    EXPECT_EQ(WideLength(nullptr), 0u);
}

}  // namespace
}  // namespace platform
