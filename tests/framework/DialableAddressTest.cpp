// Parsing of dialable texts and the digit helpers, through the provider object's operations.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "framework/CDebugLoggerBase.h"
#include "framework/DialableAddress.h"
#include "platform/WideText.h"
#include "tapi/TapiLineConstants.h"
#include "tapi/TapiResults.h"
#include "tapi/Tspi.h"
#include "tests/framework/FrameworkTestObjects.h"
#include "tests/support/ScopedMachineRoot.h"

namespace {

// The three dial-modifier capabilities together. kCapableLine adds multiple-address support on
// top, while the two address variants below leave it out.
constexpr DWORD kAllDialFlags =
    LINEDEVCAPFLAGS_DIALBILLING | LINEDEVCAPFLAGS_DIALQUIET | LINEDEVCAPFLAGS_DIALDIALTONE;

// The no-objects default. The cases show that with it no modifier is checked and every address of
// a multi-address text is kept.
const DialCapabilities kNoObjects{};
// A line that has no capability flags and no address object. With it, W, $ and @ are each refused,
// and only the first of several addresses is kept.
const DialCapabilities kPlainLine{.lineDevCapFlags = 0, .addressCapFlags = std::nullopt};
const DialCapabilities kCapableLine{.lineDevCapFlags = kAllDialFlags | LINEDEVCAPFLAGS_MULTIPLEADDR,
                                    .addressCapFlags = std::nullopt};
// Once an address object is given, a trailing ';' needs LINEADDRCAPFLAGS_PARTIALDIAL. Without it
// the call returns LINEERR_INVALPOINTER and the list ends up empty.
const DialCapabilities kAddressWithoutPartialDial{.lineDevCapFlags = kAllDialFlags,
                                                  .addressCapFlags = 0};
const DialCapabilities kAddressWithPartialDial{.lineDevCapFlags = kAllDialFlags,
                                               .addressCapFlags = LINEADDRCAPFLAGS_PARTIALDIAL};

// The parameters come in the order number, sub-address, name, but DIALADDRESS stores number, name,
// sub-address, so the braced init below swaps the last two.
DIALADDRESS Address(std::u16string number, std::u16string subAddress = u"",
                    std::u16string name = u"", bool partialDial = false) {
    return DIALADDRESS{std::move(number), std::move(name), std::move(subAddress), partialDial};
}

// Members are built in declaration order, so the machine root exists before the provider is built
// and is torn down after it.
class DialableAddressTest : public ::testing::Test {
protected:
    vxtest::ScopedMachineRoot root_;
    vxtest::TestProvider provider_;
};

TEST_F(DialableAddressTest, CheckDialableNumberParsesAndChecksModifiers) {
    // A text of nullopt stands for a null pointer. The addresses field is the whole list expected
    // afterwards.
    struct Case {
        const char* what;
        std::optional<std::u16string> text;
        DialCapabilities caps;
        LONG result;
        DialAddressList addresses;
    };
    // Worked case: in "555-1234 | 22 ^ Smith" the number keeps only its digits ("5551234"). The
    // sub-address runs from '|' to '^' with its blanks (" 22 "), and the name is everything after
    // '^' (" Smith"). In the second case '+' ends the sub-address, and "34" is dropped before '^'.
    const Case cases[] = {
        {"number, sub-address up to ^, name",
         u"555-1234 | 22 ^ Smith",
         kNoObjects,
         0,
         {Address(u"5551234", u" 22 ", u" Smith")}},
        {"sub-address ends at +",
         u"5551212|12+34^Name",
         kNoObjects,
         0,
         {Address(u"5551212", u"12", u"Name")}},
        {"only a sub-address", u"|sub", kNoObjects, 0, {Address(u"", u"sub")}},
        {"letters are upper-cased and kept when allowed", u"abc", kNoObjects, 0, {Address(u"ABC")}},
        {"empty text is one empty address", u"", kNoObjects, 0, {Address(u"")}},
        {"no text", std::nullopt, kNoObjects, LINEERR_INVALPOINTER, {}},
        {"prompt", u"123?", kNoObjects, LINEERR_DIALPROMPT, {}},
        {"partial dial", u"5551234;", kNoObjects, 0, {Address(u"5551234", u"", u"", true)}},
        {"partial dial after blanks",
         u"(425) 555-1212 ;",
         kNoObjects,
         0,
         {Address(u"4255551212", u"", u"", true)}},
        {"partial dial on an address without it",
         u"5551234;",
         kAddressWithoutPartialDial,
         LINEERR_INVALPOINTER,
         {}},
        {"partial dial on an address with it",
         u"5551234;",
         kAddressWithPartialDial,
         0,
         {Address(u"5551234", u"", u"", true)}},
        {"W without dial-tone capability", u"9W5551234", kPlainLine, LINEERR_DIALDIALTONE, {}},
        {"lower-case w too", u"9w5551234", kPlainLine, LINEERR_DIALDIALTONE, {}},
        {"W with the capability", u"9W5551234", kCapableLine, 0, {Address(u"9W5551234")}},
        {"$ without billing capability", u"9$5551234", kPlainLine, LINEERR_DIALBILLING, {}},
        {"@ without quiet capability", u"9@5551234", kPlainLine, LINEERR_DIALQUIET, {}},
        {"$ is checked before @ and W", u"W@$", kPlainLine, LINEERR_DIALBILLING, {}},
        {"@ is checked before W", u"W@", kPlainLine, LINEERR_DIALQUIET, {}},
        {"modifiers unchecked without a line", u"9W$@1", kNoObjects, 0, {Address(u"9W$@1")}},
        {"modifiers in the name are not checked",
         u"1^W$@",
         kPlainLine,
         0,
         {Address(u"1", u"", u"W$@")}},
        {"several addresses, line without the capability",
         u"201\r\n202",
         kPlainLine,
         0,
         {Address(u"201")}},
        {"several addresses, line with the capability",
         u"201\r\n202",
         kCapableLine,
         0,
         {Address(u"201"), Address(u"202")}},
        {"several addresses without a line",
         u"201\n202|5^B",
         kNoObjects,
         0,
         {Address(u"201"), Address(u"202", u"5", u"B")}},
        {"a final separator adds no address", u"201\r\n", kCapableLine, 0, {Address(u"201")}},
        {"a carriage return alone is no separator",
         u"201\r202",
         kCapableLine,
         0,
         {Address(u"201202")}},
        {"an error in a later address empties the list",
         u"201\r\n9W1",
         DialCapabilities{.lineDevCapFlags = LINEDEVCAPFLAGS_MULTIPLEADDR,
                          .addressCapFlags = std::nullopt},
         LINEERR_DIALDIALTONE,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The list is seeded with a stray entry, so every case proves the call replaces the list
        // rather than appending to it, and that an error leaves it empty.
        DialAddressList addresses{Address(u"left over")};
        EXPECT_EQ(
            provider_.CheckDialableNumber(c.caps, c.text ? c.text->c_str() : nullptr, addresses),
            c.result);
        EXPECT_EQ(addresses, c.addresses);
    }
}

TEST_F(DialableAddressTest, AllowedCharactersAndTheConvenienceWrapper) {
    DialAddressList addresses;
    // With an explicit allowed set of digits, the characters '#', '*' and 'W' are dropped instead
    // of refused: "12#34*W" gives "1234". W is never checked against the line because it no longer
    // takes part.
    EXPECT_EQ(provider_.CheckDialableNumber(kNoObjects, u"12#34*W", addresses, u"0123456789"), 0);
    EXPECT_EQ(addresses, DialAddressList{Address(u"1234")});

    // Unlike CheckDialableNumber, which turns empty text into one empty address, the wrapper
    // refuses both empty and null with LINEERR_INVALADDRESS and leaves the list empty.
    EXPECT_EQ(provider_.CheckDialableAddress(kNoObjects, u"", addresses), LINEERR_INVALADDRESS);
    EXPECT_TRUE(addresses.empty());
    EXPECT_EQ(provider_.CheckDialableAddress(kNoObjects, nullptr, addresses), LINEERR_INVALADDRESS);
    EXPECT_EQ(provider_.CheckDialableAddress(kNoObjects, u"555 1234", addresses), 0);
    EXPECT_EQ(addresses, DialAddressList{Address(u"5551234")});
}

TEST_F(DialableAddressTest, OnlyTheFirstOfSeveralAddressesIsKeptWithATrace) {
    // The trace level is raised so the warning is recorded. It is restored before any ASSERT,
    // because a failing ASSERT returns early and would otherwise leave the level raised.
    SetTraceLevel(0x7FFFFFFF);
    DialAddressList addresses;
    EXPECT_EQ(provider_.CheckDialableNumber(kPlainLine, u"201\n202", addresses), 0);
    SetTraceLevel(CDebugLoggerBase::kFollowRegistry);
    EXPECT_EQ(addresses.size(), 1u);
    const auto lines = provider_.TraceLines();
    ASSERT_FALSE(lines.empty());
    // Only the last trace line is searched, so the warning must be the final thing the call
    // traces.
    EXPECT_NE(lines.back().find(u"Multiple addresses listed in dialable address, ignoring all "
                                u"but first."),
              std::u16string::npos);
}

TEST_F(DialableAddressTest, DigitHelpers) {
    // The second argument lists extra characters kept beside the digits. A null list keeps digits
    // only, and null text gives an empty result.
    EXPECT_EQ(provider_.GetDialableDigits(u"(425) 555-1212", u"#*"), u"4255551212");
    EXPECT_EQ(provider_.GetDialableDigits(u"*70 #5", u"#*"), u"*70#5");
    EXPECT_EQ(provider_.GetDialableDigits(u"*70 #5", nullptr), u"705");
    EXPECT_EQ(provider_.GetDialableDigits(nullptr, u"#"), u"");

    struct Case {
        std::u16string digits;
        std::u16string country;
    };
    // The result is the leading country code: two digits for 44, three for 420 and 886, one for 1
    // and 7. A leading 0 or a non-digit returns the whole text, as do a lone "8" and the empty
    // text.
    const Case cases[] = {
        {u"442071234567", u"44"},
        {u"420212345678", u"420"},
        {u"0123", u"0123"},
        {u"14255551212", u"1"},
        {u"74951234567", u"7"},
        {u"3912345", u"39"},
        {u"88612345", u"886"},
        {u"8", u"8"},
        {u"", u""},
        {u"X12", u"X12"},
    };
    for (const Case& c : cases) {
        // SCOPED_TRACE takes narrow text, hence the UTF-16 to UTF-8 conversion.
        SCOPED_TRACE(platform::Utf16ToUtf8(c.digits));
        EXPECT_EQ(provider_.SplitCountryCode(c.digits), c.country);
    }

    // The cases read as: each of the first three values appears among the last three. In the third
    // call, 4 is missing from 3, 2, 1, so the result is false.
    EXPECT_TRUE(provider_.AreAllValuesInSet(1, 2, 3, 3, 2, 1));
    EXPECT_TRUE(provider_.AreAllValuesInSet(1, 1, 1, 1, 5, 6));
    EXPECT_FALSE(provider_.AreAllValuesInSet(1, 2, 4, 3, 2, 1));
}

}  // namespace
