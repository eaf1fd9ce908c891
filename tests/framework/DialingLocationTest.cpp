// Canonical numbers for dialing locations that the TAPI32.DLL stand-in serves from the registry,
// and the provider's dialing-location record.
#include <gtest/gtest.h>

#include <string>

#include "framework/CDebugLoggerBase.h"
#include "framework/CanonicalNumber.h"
#include "framework/LocationInfo.h"
#include "platform/WideText.h"
#include "tapi/Tspi.h"
#include "tests/framework/DialingLocationMachine.h"
#include "tests/framework/FrameworkTestObjects.h"

namespace {

using vxtest::DialingLocationMachine;

// kOffice shares Redmond's country and area code but adds access codes, so any difference in
// output comes from those codes alone.
constexpr DWORD kRedmond = 1;
constexpr DWORD kLondon = 2;
constexpr DWORD kOffice = 3;

class DialingLocationTest : public ::testing::Test {
protected:
    // Redmond starts as current. London's local access code carries a trailing comma, and Office's
    // call-waiting code "*70," comes back as "*70" in the snapshot, so the comma is not part of
    // the loaded value.
    void SetUp() override {
        machine_.AddUsualCountries();
        machine_.AddLocation(DialingLocationMachine::Location(kRedmond, u"Redmond", 1, u"425"),
                             /*current=*/true);
        auto london = DialingLocationMachine::Location(kLondon, u"London", 44, u"20");
        london.localAccessCode = u"9,";
        machine_.AddLocation(london);
        auto office = DialingLocationMachine::Location(kOffice, u"Office", 1, u"425");
        office.localAccessCode = u"8";
        office.longDistanceAccessCode = u"7";
        office.cancelCallWaiting = u"*70,";
        machine_.AddLocation(office);
    }

    // The view is copied into a string because a string_view need not end in a null, and the
    // provider takes a C string.
    std::u16string Canonical(std::u16string_view number, bool keepAccessCodes = false) {
        const std::u16string text(number);
        return provider_.ConvertDialableToCanonical(text.c_str(), keepAccessCodes);
    }

    DialingLocationMachine machine_;
    vxtest::TestProvider provider_;
};

TEST_F(DialingLocationTest, FormatsCanonicalNumbersForEachLocation) {
    struct Case {
        DWORD location;
        std::u16string number;
        bool keepAccessCodes;
        std::u16string canonical;
    };
    // Worked case: from Redmond, "5551212" has seven digits, so the location's area 425 and
    // country 1 are added, giving "+1 (425) 5551212". "12345" and "555-123" are too short and come
    // back unchanged, dashes included. An already canonical "+49 ..." text is also left as it is.
    const Case cases[] = {
        {kRedmond, u"4255551212", false, u"+1 (425) 5551212"},
        {kRedmond, u"5551212", false, u"+1 (425) 5551212"},
        {kRedmond, u"(206) 555-1212", false, u"+1 (206) 5551212"},
        {kRedmond, u"1 425 555 1212", false, u"+1 (425) 5551212"},  // national prefix
        {kRedmond, u"12345", false, u"12345"},                      // short: unchanged
        {kRedmond, u"555-123", false, u"555-123"},
        {kRedmond, u"+49 (89) 1234", false, u"+49 (89) 1234"},  // already canonical
        {kRedmond, u"011 44 20 7123 4567", false, u"+44 2071234567"},
        {kRedmond, u"011 420 212 345 678", false, u"+420 212345678"},  // three-digit country
        {kRedmond, u"14255551212", true, u"+1 (425) 5551212"},
        {kLondon, u"020 7123 4567", false, u"+44 (20) 71234567"},     // national prefix 0
        {kLondon, u"9 020 7123 4567", false, u"+44 (20) 71234567"},   // local access code
        {kLondon, u"00 1 425 555 1212", false, u"+1 (425) 5551212"},  // international 00
        {kLondon, u"7123 4567", false, u"+44 (20) 71234567"},
        {kOffice, u"8 555 1212", false, u"+1 (425) 5551212"},
        {kOffice, u"7 1 206 555 1212", false, u"+1 (206) 5551212"},
        {kOffice, u"*70 425 555 1212", false, u"+1 (425) 5551212"},
        {kOffice, u"5551212*9", false, u"+1 (425) 5551212"},  // cut at a non-digit
    };
    // The loop starts at 0, which no case uses, so the first case always sets its location
    // explicitly. Cases are grouped by location so the reload happens only when the location
    // changes.
    DWORD current = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(platform::Utf16ToUtf8(c.number));
        if (c.location != current) {
            ASSERT_EQ(TSPI_lineSetCurrentLocation(c.location), 0);
            // Setting the current location reloads the provider's record at once; formatting does
            // not wait for its first use.
            ASSERT_TRUE(provider_.GetLocationInfo()->IsLoaded());
            current = c.location;
        }
        EXPECT_EQ(Canonical(c.number, c.keepAccessCodes), c.canonical);
    }
}

TEST_F(DialingLocationTest, LoadsTheCurrentLocationOnFirstUse) {
    // The reference is into the provider's own record, which stays unloaded until the first
    // conversion asks for it.
    LOCATIONINFO& location = *provider_.GetLocationInfo();
    EXPECT_FALSE(location.IsLoaded());
    EXPECT_EQ(Canonical(u"4255551212"), u"+1 (425) 5551212");
    EXPECT_TRUE(location.IsLoaded());
    EXPECT_EQ(location.GetCurrentLocation(), kRedmond);

    // InternationalCode and NationalCode are filled even though Location() does not set them on
    // the location record.
    const auto codes = location.Snapshot();
    EXPECT_EQ(codes->CountryCode, u"1");
    EXPECT_EQ(codes->AreaCode, u"425");
    EXPECT_EQ(codes->InternationalCode, u"011");
    EXPECT_EQ(codes->NationalCode, u"1");

    ASSERT_EQ(TSPI_lineSetCurrentLocation(kOffice), 0);
    const auto office = location.Snapshot();
    EXPECT_EQ(office->LocalAccessCode, u"8");
    EXPECT_EQ(office->LongDistanceAccessCode, u"7");
    EXPECT_EQ(office->DisableCallWaiting, u"*70");
    // The earlier snapshot still shows Redmond's empty local access code after the switch to
    // Office, so reloads publish new data rather than changing a snapshot in place.
    EXPECT_EQ(codes->LocalAccessCode, u"") << "a snapshot taken earlier stays as it was";
}

TEST_F(DialingLocationTest, AnswerLargerThanTheFirstBufferIsAskedForAgain) {
    // Forty locations with long names need several kilobytes; the wanted one comes last.
    for (DWORD id = 10; id < 50; ++id) {
        // The forty locations with ids 10 to 49 and sixty-character names make TAPI's reply large,
        // and location 99, added after them, is the current one.
        machine_.AddLocation(
            DialingLocationMachine::Location(id, std::u16string(60, u'x'), 44, u"161"));
    }
    machine_.AddLocation(DialingLocationMachine::Location(99, u"Last", 44, u"113"),
                         /*current=*/true);
    // The national prefix 0 of "0113 496 0000" is dropped and area 113 is split off under country
    // 44, proving location 99's data was read.
    EXPECT_EQ(Canonical(u"0113 496 0000"), u"+44 (113) 4960000");
    EXPECT_EQ(provider_.GetLocationInfo()->GetCurrentLocation(), 99u);
}

TEST_F(DialingLocationTest, UnknownLocationIdGivesTheResetValues) {
    ASSERT_EQ(TSPI_lineSetCurrentLocation(77), 0);
    // An id with no stored location still counts as loaded, with country "1", international "011"
    // and an empty area code.
    const auto codes = provider_.GetLocationInfo()->Snapshot();
    EXPECT_TRUE(codes->loaded);
    EXPECT_EQ(codes->CountryCode, u"1");
    EXPECT_EQ(codes->AreaCode, u"");
    EXPECT_EQ(codes->InternationalCode, u"011");
}

TEST(DialingLocationFailureTest, NumbersStayUnformattedWithoutTapiOrItsData) {
    // Both kinds of machine are tried: with the library missing, and with the library installed
    // but no locations written.
    for (auto tapi32 :
         {DialingLocationMachine::Tapi32::kMissing, DialingLocationMachine::Tapi32::kInstalled}) {
        SCOPED_TRACE(tapi32 == DialingLocationMachine::Tapi32::kMissing ? "no library"
                                                                        : "no locations");
        DialingLocationMachine machine(tapi32);
        vxtest::TestProvider provider;
        SetTraceLevel(0x7FFFFFFF);
        // When loading fails, the number comes back exactly as given and the record stays
        // unloaded.
        EXPECT_EQ(provider.ConvertDialableToCanonical(u"4255551212"), u"4255551212");
        SetTraceLevel(CDebugLoggerBase::kFollowRegistry);
        EXPECT_FALSE(provider.GetLocationInfo()->IsLoaded());
        const auto lines = provider.TraceLines();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(),
                  u"Failed to load LOCATIONINFO from TAPI; cannot format canonical numbers.");
        // Setting a location answers 0 even here, where the reload it triggers cannot succeed.
        EXPECT_EQ(TSPI_lineSetCurrentLocation(5), 0) << "the outcome of the reload is not reported";
    }
}

TEST(SplitAreaCodeTest, ByCountryAndLength) {
    LocationCodes location;
    location.CountryCode = u"44";
    location.AreaCode = u"20";
    struct Case {
        std::u16string country;
        std::u16string digits;
        std::u16string area;
        std::u16string rest;
    };
    // For 44, eight digits are too short, so the location's own area "20" is returned and the
    // digits are untouched. Ten digits give up their first two. For 1, ten digits give up three,
    // and six digits give up none. For 49, no area is split.
    const Case cases[] = {
        {u"44", u"71234567", u"20", u"71234567"},    // too short: the location's own
        {u"44", u"1134960000", u"11", u"34960000"},  // the first two digits, whatever they are
        {u"1", u"2065551212", u"206", u"5551212"},  {u"1", u"555121", u"", u"555121"},
        {u"49", u"891234567", u"", u"891234567"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(platform::Utf16ToUtf8(c.country + u" " + c.digits));
        // The digits are copied because SplitAreaCodeWith removes the area from its argument in
        // place.
        std::u16string digits = c.digits;
        EXPECT_EQ(SplitAreaCodeWith(c.country, digits, location), c.area);
        EXPECT_EQ(digits, c.rest);
    }
}

}  // namespace
