// The location queries of the stand-in for TAPI's application library, answered from the
// dialing data in the registry (DialingData.h).
#include <cstring>
#include <new>

#include "tapi/Tapi32.h"
#include "tapi/tapi32/DialingData.h"
#include "tapi/tapi32/LocationAnswers.h"

namespace {

bool IsSupportedVersion(DWORD version) {
    return version >= tapi32::kLowestLocationVersion && version <= tapi32::kHighestLocationVersion;
}

// The caller's dwTotalSize, or a TAPI error when the structure cannot be answered at all.
LONG CheckTarget(const void* target, std::size_t fixedSize) {
    if (target == nullptr) return LINEERR_INVALPOINTER;
    DWORD total = 0;
    std::memcpy(&total, target, sizeof total);
    return total < fixedSize ? LINEERR_STRUCTURETOOSMALL : 0;
}

// Runs `answer`; no exception leaves the library.
template <typename Answer>
LONG Guarded(Answer answer) {
    try {
        return answer();
    } catch (const std::bad_alloc&) {
        return LINEERR_NOMEM;
    } catch (...) {
        return LINEERR_OPERATIONFAILED;
    }
}

}  // namespace

extern "C" {

LONG lineGetTranslateCapsA(HLINEAPP /*hLineApp*/, DWORD dwAPIVersion,
                           LINETRANSLATECAPS* lpTranslateCaps) {
    return Guarded([&]() -> LONG {
        if (!IsSupportedVersion(dwAPIVersion)) return LINEERR_INCOMPATIBLEAPIVERSION;
        if (LONG result = CheckTarget(lpTranslateCaps, sizeof(LINETRANSLATECAPS))) return result;
        DWORD current = 0;
        std::vector<tapi32::DialingLocation> locations;
        std::vector<tapi32::CallingCard> cards;
        std::vector<tapi32::DialingCountry> countries;
        if (LONG result = tapi32::ReadLocations(current, locations)) return result;
        if (LONG result = tapi32::ReadCards(cards)) return result;
        if (LONG result = tapi32::ReadCountries(countries)) return result;
        tapi32::FillTranslateCaps(current, locations, cards, countries, lpTranslateCaps);
        return 0;
    });
}

LONG lineGetCountryA(DWORD dwCountryID, DWORD dwAPIVersion, LINECOUNTRYLIST* lpLineCountryList) {
    return Guarded([&]() -> LONG {
        if (!IsSupportedVersion(dwAPIVersion)) return LINEERR_INCOMPATIBLEAPIVERSION;
        if (LONG result = CheckTarget(lpLineCountryList, sizeof(LINECOUNTRYLIST))) return result;
        std::vector<tapi32::DialingCountry> countries;
        if (LONG result = tapi32::ReadCountries(countries)) return result;
        return tapi32::FillCountryList(countries, dwCountryID, lpLineCountryList)
                   ? 0
                   : LINEERR_INVALCOUNTRYCODE;
    });
}

}  // extern "C"
