/*
 * Tests TryWideFormat, WideFormat and TryWideFormatBounded, which render printf-style UTF-16
 * formats from typed arguments. Each Formats call formats at once and stores the format text, the
 * actual result and the expected result in a Row. CheckRows then compares them, tracing the row
 * index and the format converted to UTF-8. An expected nullopt means the format must be refused.
 * The cases pin Windows semantics, where long is 32 bits, bounds checked on star widths and
 * precisions, and how bounded results are cut.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>

#include "platform/Types.h"
#include "platform/WideText.h"

namespace platform {
namespace {

struct Row {
    std::u16string format;
    std::optional<std::u16string> actual;
    std::optional<std::u16string> expected;  // nullopt: the format must be refused
};

template <typename... Args>
Row Formats(std::optional<std::u16string> expected, FormatString format, const Args&... args) {
    return {std::u16string(format.View()), TryWideFormat(format, args...), std::move(expected)};
}

void CheckRows(const std::vector<Row>& rows) {
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        // The row index is in the trace, so a failing row can be found among many
        // identical-looking EXPECTs.
        SCOPED_TRACE("row " + std::to_string(i) + ": " + Utf16ToUtf8(row.format));
        EXPECT_EQ(row.actual, row.expected);
    }
}

TEST(WideFormatTest, TextConversions) {
    const std::u16string owned = u"owned";
    const std::string narrow = "bytes";
    const char16_t* null_wide = nullptr;
    CheckRows({
        Formats(u"wide", u"%s", u"wide"),
        Formats(u"owned", u"%s", owned),
        Formats(u"[   ab]", u"[%5s]", u"ab"),
        Formats(u"[ab   ]", u"[%-5s]", u"ab"),
        Formats(u"ab", u"%.2s", u"abcdef"),
        Formats(u"narrow", u"%S", "narrow"),
        Formats(u"bytes", u"%S", narrow),
        Formats(u"\u00E4", u"%S", "\xE4"),  // narrow text: one character per byte
        Formats(u"\u20AC", u"%s", u"\u20AC"),
        Formats(u"(null)", u"%s", null_wide),
        Formats(u"Z", u"%c", u'Z'),
        Formats(u"A", u"%c", 'A'),
        Formats(u"100%", u"100%%"),
        Formats(u"no conversions", u"no conversions"),
    });
}

// %ld and %lu read a 32-bit argument as a Windows long, so LONG -1 prints as 4294967295 under %lu.
// A 64-bit argument is printed whole even under %lx. %hd narrows to 16 bits: 70000 - 65536 = 4464.
TEST(WideFormatTest, IntegerConversionsFollowWindows32BitLong) {
    const int value = 42;
    CheckRows({
        Formats(u"User3", u"User%ld", DWORD{3}),
        Formats(u"-10", u"%ld", LONG{-10}),
        Formats(u"-10", u"%ld", DWORD{0xFFFFFFF6}),  // %ld reads 32 bits as signed
        Formats(u"4294967295", u"%lu", LONG{-1}),
        Formats(u"fffffff6", u"%lx", -10),
        Formats(u"00001234", u"%08lx", DWORD{0x1234}),
        Formats(u"ABCDEF", u"%lX", 0xABCDEFu),
        Formats(u"-2147483648", u"%d", INT_MIN),
        Formats(u"   42|42   |00042|-0042", u"%5d|%-5d|%05d|%05d", value, value, value, -42),
        Formats(u"+5  5", u"%+d % d", 5, 5),
        Formats(u"0xff 0XFF 0", u"%#x %#X %#x", 255, 255, 0),
        Formats(u"007", u"%.3d", 7),
        Formats(u"   7|7   ", u"%*d|%-*d", 4, 7, 4, 7),
        Formats(u"17", u"%o", 15),
        Formats(u"4464", u"%hd", 70000),
        Formats(u"-5", u"%I64d", std::int64_t{-5}),
        Formats(u"123456789a", u"%lx", std::uint64_t{0x123456789A}),  // 64-bit values stay whole
        Formats(u"18446744073709551615", u"%llu", std::uint64_t{UINT64_MAX}),
    });
}

// The pointer has bits above 32, so %lx must not narrow it like a Windows long. %p prints 16
// uppercase hex digits padded with zeros.
TEST(WideFormatTest, PointersKeepAllTheirBits) {
    const void* pointer = reinterpret_cast<const void*>(std::uintptr_t{0x7F0012345678});
    CheckRows({
        Formats(u"0x7f0012345678", u"0x%lx", pointer),
        Formats(u"00007F0012345678", u"%p", pointer),
    });
}

// Mixes wide texts, DWORD and int arguments and an owned std::u16string in one format, as the log
// lines and paths built elsewhere do.
TEST(WideFormatTest, FormatsOfTheSourcesWorkAsWritten) {
    CheckRows({
        Formats(u"03/07 14:05:09:0042 [korvex_Tapi] [TID=1234] [ERROR]  failed\n",
                u"%s [korvex_Tapi] [TID=%ld] %s %s\n", u"03/07 14:05:09:0042", DWORD{1234},
                u"[ERROR] ", u"failed"),
        Formats(u"Deleting call 0x1f, CallID=0xab [Count=3]\n",
                u"Deleting call 0x%lx, CallID=0x%lx [Count=%ld]\n", 0x1F, DWORD{0xAB}, 3),
        Formats(u"\\korvexTessivarTAPI\\Device7\\Data2", u"\\%s\\Device%ld\\Data%d",
                u"korvexTessivarTAPI", DWORD{7}, 2),
        Formats(u"Init device. installationid=abc usercnt=2",
                u"Init device. installationid=%s usercnt=%d", std::u16string(u"abc"), 2),
    });
}

// Each row is refused as a whole instead of yielding partial or guessed output. %n is refused even
// with a matching argument.
TEST(WideFormatTest, MismatchedFormatsAreRefusedNotGuessed) {
    const std::optional<std::u16string> refused;
    CheckRows({
        Formats(refused, u"%d"),             // argument missing
        Formats(refused, u"%d", 1, 2),       // argument left over
        Formats(refused, u"%d", u"text"),    // text for a number
        Formats(refused, u"%s", 5),          // number for a text
        Formats(refused, u"%q", 5),          // unknown conversion
        Formats(refused, u"%n", 5),          // never writes through an argument
        Formats(refused, u"%f", 5),          // floating point is not supported
        Formats(refused, u"50%"),            // '%' at the end
        Formats(refused, u"%*d", u"x", 5),   // width must be a number
        Formats(refused, u"%99999999d", 5),  // absurd width
    });
    EXPECT_EQ(WideFormat(u"%d"), u"");  // the non-optional form gives an empty text
}

// Star arguments may be of any integer width. They are checked against a bound while still wide,
// before any negation or addition. A width of 1 << 20 is accepted, while a left-justified width
// one larger is refused. Two accepted widths together still exceed the result limit.
TEST(WideFormatTest, StarWidthsAndPrecisionsAreBoundedBeforeArithmetic) {
    const std::optional<std::u16string> refused;
    // wide holds 1 << 20 spaces. The expected result drops one of them for the digit, giving
    // exactly 1 << 20 units.
    const std::u16string wide(1 << 20, u' ');
    CheckRows({
        Formats(refused, u"%*d", INT_MIN, 5),  // its negation overflows an int
        Formats(refused, u"%*d", INT_MAX, 5),
        Formats(refused, u"%*d", std::int64_t{INT64_MIN}, 5),
        Formats(refused, u"%*d", std::uint64_t{1} << 32, 5),  // not cut to 32 bits (0)
        Formats(refused, u"%.*s", INT_MAX, u"x"),
        Formats(refused, u"%-*d", -(1 << 20) - 1, 5),
        Formats(u"5    |", u"%*d|", -5, 5),        // a negative width means '-'
        Formats(u"abc", u"%.*s", INT_MIN, u"abc"),  // a negative precision is none
        Formats(wide.substr(1) + u"5", u"%*d", 1 << 20, 5),
        Formats(refused, u"%*d%*d", 1 << 20, 5, 1 << 20, 5),  // the result is too long
    });
}

// A text stored with a bound of its own (an event-log entry) takes the start of a longer result
// rather than losing it; a format that does not match is still refused.
TEST(WideFormatTest, BoundedFormattingKeepsTheStartOfALongResult) {
    // Eight million bytes is more than kMaxWideFormatUnits, as the last case's cut flag shows, so
    // the unbounded form at the end must refuse it.
    const std::string eightMegabytes(8 * 1024 * 1024, 'x');
    struct Case {
        const char* name;
        std::optional<BoundedText> actual;
        std::optional<std::u16string> text;  // nullopt: refused
        bool cut;
    };
    // text is the first bound units of the full result, and cut says whether anything was dropped.
    // For example, %-20d| of 5 is 5 followed by 19 spaces and a bar, and the first 10 units are
    // kept. The whole format is still checked past the bound, so a mismatch there is refused.
    const Case cases[] = {
        {"long narrow argument", TryWideFormatBounded(10, u"%s", eightMegabytes), u"xxxxxxxxxx",
         true},
        {"literal text first", TryWideFormatBounded(10, u"ab%sEND", std::u16string(20, u'y')),
         u"abyyyyyyyy", true},
        {"literal text last", TryWideFormatBounded(4, u"%dEND", 12), u"12EN", true},
        {"padding", TryWideFormatBounded(10, u"%-20d|", 5), u"5         ", true},
        {"null text", TryWideFormatBounded(3, u"%s", static_cast<const char*>(nullptr)), u"(nu",
         true},
        {"precision within the bound", TryWideFormatBounded(10, u"%.3s", eightMegabytes), u"xxx",
         false},
        {"exactly the bound", TryWideFormatBounded(5, u"%s", u"exact"), u"exact", false},
        {"short", TryWideFormatBounded(10, u"%s=%d", u"a", 1), u"a=1", false},
        {"mismatch", TryWideFormatBounded(10, u"%d"), std::nullopt, false},
        {"mismatch after the bound", TryWideFormatBounded(2, u"%s%d", u"abc", u"x"), std::nullopt,
         false},
        {"formatter's own bound", TryWideFormatBounded(kMaxWideFormatUnits, u"%s", eightMegabytes),
         std::u16string(kMaxWideFormatUnits, u'x'), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // This is an ASSERT so that a refused-versus-accepted mismatch stops before either
        // optional is dereferenced.
        ASSERT_EQ(c.actual.has_value(), c.text.has_value());
        // A refused case has no text or cut flag to compare.
        if (!c.actual) continue;
        EXPECT_EQ(c.actual->text, *c.text);
        EXPECT_EQ(c.actual->cut, c.cut);
    }
    // The unbounded form refuses what it cannot hold whole.
    EXPECT_EQ(TryWideFormat(u"%s", eightMegabytes), std::nullopt);
}

}  // namespace
}  // namespace platform
