/*
 * Builds a throwaway machine root holding TAPI dialing data for the dialing-location tests. The
 * constructor can link the built tapi32 library into the root's system directory. The other
 * methods write locations, countries and the current-location choice through tapi32's writers, and
 * fail the running test when a writer returns nonzero.
 */
#include "tests/framework/DialingLocationMachine.h"

#include <gtest/gtest.h>

namespace vxtest {

// root_ is a member, so it is built before this body runs and its system directory can be used
// here; create_symlink throws if the link cannot be made.
DialingLocationMachine::DialingLocationMachine(Tapi32 tapi32) {
    if (tapi32 == Tapi32::kInstalled) {
        // The target is made absolute because a relative symlink target would be resolved against
        // the link's own directory, not the test's working directory.
        std::filesystem::create_symlink(std::filesystem::absolute(TAPI32_LIBRARY_PATH),
                                        root_.SystemDirectory() / "tapi32.dll");
    }
}

tapi32::DialingLocation DialingLocationMachine::Location(DWORD id, std::u16string name,
                                                         DWORD countryId, std::u16string areaCode) {
    tapi32::DialingLocation location;
    location.id = id;
    location.name = std::move(name);
    location.countryId = countryId;
    location.areaCode = std::move(areaCode);
    return location;
}

void DialingLocationMachine::AddLocation(const tapi32::DialingLocation& location, bool current) {
    // An ASSERT inside a void helper returns only from the helper, so the calling test keeps
    // running after a failed write unless it checks for fatal failures itself.
    ASSERT_EQ(tapi32::WriteLocation(location), 0);
    // The current location is switched only after the write succeeded, so it never names a
    // location that was not stored.
    if (current) SetCurrentLocation(location.id);
}

void DialingLocationMachine::AddCountry(const tapi32::DialingCountry& country) {
    ASSERT_EQ(tapi32::WriteCountry(country), 0);
}

void DialingLocationMachine::SetCurrentLocation(DWORD locationId) {
    ASSERT_EQ(tapi32::WriteCurrentLocation(locationId), 0);
}

void DialingLocationMachine::AddUsualCountries() {
    // Countries 1 and 44 are the ones the tests' locations refer to. Each braced list fills
    // tapi32::DialingCountry in its declared field order.
    AddCountry({1, 1, u"United States of America", u"G", u"1FG", u"011EFG"});
    AddCountry({44, 44, u"United Kingdom", u"G", u"0FG", u"00EFG"});
}

}  // namespace vxtest
