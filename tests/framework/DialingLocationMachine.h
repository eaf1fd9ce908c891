// A machine root whose system directory holds the TAPI32.DLL stand-in, and dialing data for it.
#pragma once

#include <filesystem>
#include <string>

#include "tapi/tapi32/DialingData.h"
#include "tests/support/ScopedMachineRoot.h"

namespace vxtest {

// Points the machine root at a fresh directory and, unless told not to, links the built tapi32
// library there as "tapi32.dll" (the provider asks for "TAPI32.DLL"; names match without regard
// to case). Not thread-safe (it changes the environment): create it before threads start.
class DialingLocationMachine {
public:
    enum class Tapi32 { kInstalled, kMissing };

    explicit DialingLocationMachine(Tapi32 tapi32 = Tapi32::kInstalled);

    // A location with the fields most tests set; the others empty.
    static tapi32::DialingLocation Location(DWORD id, std::u16string name, DWORD countryId,
                                            std::u16string areaCode);

    // Writes the location, and makes it the current one when `current`.
    void AddLocation(const tapi32::DialingLocation& location, bool current = false);
    void AddCountry(const tapi32::DialingCountry& country);
    void SetCurrentLocation(DWORD locationId);

    // North America (1) and the United Kingdom (44) with their dialing rules.
    void AddUsualCountries();

    const std::filesystem::path& Root() const { return root_.Path(); }

private:
    ScopedMachineRoot root_;
};

}  // namespace vxtest
