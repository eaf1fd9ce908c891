// Readers of the dialing-location answers TAPI gives: LINETRANSLATECAPS and LINECOUNTRYLIST.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "platform/Types.h"

// What the dialing location needs of one LINELOCATIONENTRY (texts narrow, as TAPI's "A"
// functions give them).
struct TranslateCapsLocation {
    DWORD currentLocationId = 0;  // dwCurrentLocationID of the answer
    bool found = false;           // an entry with the asked id exists; the rest is filled then
    DWORD countryCode = 0;
    DWORD countryId = 0;
    std::string cityCode;
    std::string localAccessCode;
    std::string longDistanceAccessCode;
    std::string cancelCallWaiting;
};

// The location `locationId` (the answer's current location for 0) of a LINETRANSLATECAPS held
// in `caps`. Empty when the structure is malformed: dwTotalSize beyond `caps` or below the
// fixed part, a location list that does not hold dwNumLocations entries inside dwTotalSize, or
// a text of the chosen entry outside the structure or without its NUL.
std::optional<TranslateCapsLocation> ReadTranslateCapsLocation(std::span<const BYTE> caps,
                                                               DWORD locationId);

// The dialing rules of one LINECOUNTRYENTRY.
struct CountryRules {
    bool found = false;                            // an entry with the asked id exists
    std::optional<std::string> internationalRule;  // absent when the entry has none
    std::optional<std::string> longDistanceRule;
};

// The rules of country `countryId` in a LINECOUNTRYLIST held in `list`; empty when malformed
// (as above, for the country list and the chosen entry's rules).
std::optional<CountryRules> ReadCountryRules(std::span<const BYTE> list, DWORD countryId);
