// The dialing locations, calling cards and country dialing rules that TAPI keeps in the registry,
// below HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Telephony:
//
//   Locations                 CurrentID (REG_DWORD): the permanent id of the current location
//     Location<n>             ID (REG_DWORD), Name, AreaCode, OutsideAccess, LongDistanceAccess,
//                             DisableCallWaiting, TollList (REG_SZ), Country (REG_DWORD, a
//                             country id of the country list), PreferredCardID, Flags (REG_DWORD)
//   Cards
//     Card<n>                 ID (REG_DWORD), Name, LocalRule, LDRule, InternationalRule (REG_SZ),
//                             Flags (REG_DWORD)
//   Country List
//     <country id>            CountryCode (REG_DWORD), Name, SameAreaRule, LongDistanceRule,
//                             InternationalRule (REG_SZ)
//
// Missing text and flag values read as empty and 0. No calling-card number is kept.
#pragma once

#include <string>
#include <vector>

#include "platform/Types.h"

namespace tapi32 {

struct DialingLocation {
    DWORD id = 0;
    std::u16string name;
    DWORD countryId = 1;
    std::u16string areaCode;
    std::u16string localAccessCode;         // OutsideAccess
    std::u16string longDistanceAccessCode;  // LongDistanceAccess
    std::u16string cancelCallWaiting;       // DisableCallWaiting
    std::u16string tollPrefixes;            // TollList
    DWORD preferredCardId = 0;
    DWORD options = 0;  // Flags: LINELOCATIONOPTION_*
};

struct CallingCard {
    DWORD id = 0;
    std::u16string name;
    std::u16string sameAreaRule;      // LocalRule
    std::u16string longDistanceRule;  // LDRule
    std::u16string internationalRule;
    DWORD options = 0;
};

struct DialingCountry {
    DWORD id = 0;
    DWORD countryCode = 0;
    std::u16string name;
    std::u16string sameAreaRule;
    std::u16string longDistanceRule;
    std::u16string internationalRule;
};

// Each reader answers 0 or a TAPI code: LINEERR_INIFILECORRUPT when the data are missing (the
// locations) or malformed (a key without its id, a value of the wrong type).

// The locations in the order of their ids, and the current location's id.
LONG ReadLocations(DWORD& currentLocationId, std::vector<DialingLocation>& locations);
// The calling cards in the order of their ids; none when the key is absent.
LONG ReadCards(std::vector<CallingCard>& cards);
// The countries in the order of their ids; none when the key is absent.
LONG ReadCountries(std::vector<DialingCountry>& countries);

// Writers, as the telephony control panel keeps the data. Win32 codes.
LONG WriteLocation(const DialingLocation& location);
LONG WriteCurrentLocation(DWORD locationId);
LONG WriteCard(const CallingCard& card);
LONG WriteCountry(const DialingCountry& country);

}  // namespace tapi32
