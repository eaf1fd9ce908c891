#include <gtest/gtest.h>

#include <string>

#include "platform/WideText.h"
#include "vxtsp/FormatE123Number.h"

namespace {

using vxtsp::FormatE123Number;

TEST(FormatE123NumberTest, ReplacesTheInternationalPrefixNearTheStartOnly) {
    struct Case {
        std::u16string_view number;
        std::u16string_view expected;
    };
    const Case cases[] = {
        // The prefix at position 0, 1 or 2.
        {u"0012345678", u"+12345678"},
        {u"10012345678", u"1+12345678"},
        {u"01004930123", u"01+4930123"},
        // Position 2 is tried before 1, and 1 before 0.
        {u"000012345", u"00+12345"},
        {u"1000123456", u"10+123456"},
        // A "00" inside the subscriber number is left alone, whether or not a prefix precedes.
        {u"0049891200", u"+49891200"},
        {u"12345006789", u"12345006789"},
        {u"9120034", u"9120034"},
        // Five characters is the shortest number converted; four stay as they are.
        {u"00123", u"+123"},
        {u"0012", u"0012"},
        {u"00", u"00"},
        {u"", u""},
        // Nothing to replace.
        {u"4989123456", u"4989123456"},
        {u"+4989123456", u"+4989123456"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(platform::Utf16ToUtf8(c.number));
        EXPECT_EQ(FormatE123Number(c.number, /*apply=*/true), c.expected);
    }
}

TEST(FormatE123NumberTest, WithoutApplyNoNumberChanges) {
    for (std::u16string_view number : {u"0012345678", u"10012345678", u"00123", u""}) {
        SCOPED_TRACE(platform::Utf16ToUtf8(number));
        EXPECT_EQ(FormatE123Number(number, /*apply=*/false), number);
    }
}

}  // namespace
