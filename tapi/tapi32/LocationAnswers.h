// The answers of lineGetTranslateCapsA and lineGetCountryA, built from the dialing data.
#pragma once

#include <vector>

#include "tapi/Tapi32.h"
#include "tapi/tapi32/DialingData.h"

namespace tapi32 {

// The oldest and newest versions whose structure layouts these answers use.
inline constexpr DWORD kLowestLocationVersion = TAPI_VERSION1_4;
inline constexpr DWORD kHighestLocationVersion = TAPI_CURRENT_VERSION;

// Fills LINETRANSLATECAPS: the fixed part, then the LINELOCATIONENTRY array, the LINECARDENTRY
// array, then the texts. A location's dwCountryCode is its country's code in `countries` (the
// country id itself when the list lacks it). `target` is at least the fixed part (checked by the
// caller); a smaller buffer gets the dwNeededSize answer.
void FillTranslateCaps(DWORD currentLocationId, const std::vector<DialingLocation>& locations,
                       const std::vector<CallingCard>& cards,
                       const std::vector<DialingCountry>& countries, LINETRANSLATECAPS* target);

// Fills LINECOUNTRYLIST with the country of that id (every country for 0): the fixed part, the
// LINECOUNTRYENTRY array, then the texts. Each entry's dwNextCountryID is the id that follows
// it in `countries` (0 after the last). False when no country has that id.
bool FillCountryList(const std::vector<DialingCountry>& countries, DWORD countryId,
                     LINECOUNTRYLIST* target);

}  // namespace tapi32
