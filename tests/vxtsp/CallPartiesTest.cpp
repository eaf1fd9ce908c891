/*
 * Checks three helpers from vxtsp's CallParties: the party id flags from which of number and name
 * are present, the call origin from direction and reach, and the phone-call id as text.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "tapi/TapiLineConstants.h"
#include "vxtsp/CallParties.h"

namespace {

TEST(CallPartiesTest, PartyIdFlagsFollowWhatIsKnown) {
    struct Case {
        std::u16string_view number;
        std::u16string_view name;
        DWORD flags;
    };
    // An empty view counts as absent, and UNKNOWN stands alone only when both are empty.
    const Case cases[] = {
        {u"201", u"Bob", LINECALLPARTYID_NAME | LINECALLPARTYID_ADDRESS},
        {u"", u"Bob", LINECALLPARTYID_NAME},
        {u"201", u"", LINECALLPARTYID_ADDRESS},
        {u"", u"", LINECALLPARTYID_UNKNOWN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "number " << !c.number.empty() << " name " << !c.name.empty());
        EXPECT_EQ(vxtsp::PartyIdFlags(c.number, c.name), c.flags);
    }
}

TEST(CallPartiesTest, OriginCombinesDirectionAndReach) {
    struct Case {
        bool outbound;
        bool internal;
        DWORD origin;
    };
    // The expected origins are raw bit masks, one row per combination of the two flags, so each
    // value is compared exactly.
    const Case cases[] = {
        {true, true, 0x3},
        {true, false, 0x5},
        {false, true, 0x82},
        {false, false, 0x84},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "outbound " << c.outbound << " internal " << c.internal);
        EXPECT_EQ(vxtsp::CallOriginOf(c.outbound, c.internal), c.origin);
    }
}

TEST(CallPartiesTest, PhonecallIdIsSignedDecimal) {
    struct Case {
        std::int32_t id;
        std::u16string_view text;
    };
    // The int32 extremes show the whole range is printed with its sign, including the minimum,
    // whose magnitude has no positive int32.
    const Case cases[] = {
        {0, u"0"},
        {4711, u"4711"},
        {-5, u"-5"},
        {std::numeric_limits<std::int32_t>::max(), u"2147483647"},
        {std::numeric_limits<std::int32_t>::min(), u"-2147483648"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(vxtsp::PhonecallIdText(c.id), c.text);
    }
}

}  // namespace
