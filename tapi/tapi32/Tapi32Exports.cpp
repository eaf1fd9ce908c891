// The stand-in for TAPI's application library: the location queries, answered from the
// dialing data in the registry (DialingData.h), and the provider list with the functions that
// keep it (ProviderList.h, ProviderSetup.h).
#include <cstring>
#include <new>
#include <string_view>
#include <vector>

#include "tapi/Tapi32.h"
#include "tapi/tapi32/DialingData.h"
#include "tapi/tapi32/LocationAnswers.h"
#include "tapi/tapi32/ProviderList.h"
#include "tapi/tapi32/ProviderListAnswer.h"
#include "tapi/tapi32/ProviderSetup.h"

namespace {

bool IsSupportedVersion(DWORD version) {
    return version >= tapi32::kLowestLocationVersion && version <= tapi32::kHighestLocationVersion;
}

// The provider list is answered for every version TAPI 2.0 and later.
bool IsProviderListVersion(DWORD version) {
    return version >= TAPI_VERSION2_0 && version <= TAPI_CURRENT_VERSION;
}

// A file name given as a NUL-terminated text, read up to one character beyond the longest name
// taken, so that a longer one is seen as too long without reading further.
std::u16string_view BoundedText(LPCWSTR text) {
    constexpr std::size_t kLongestRead = 261;
    std::size_t length = 0;
    while (length < kLongestRead && text[length] != u'\0') ++length;
    return {text, length};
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

LONG GetProviderList(DWORD version, LINEPROVIDERLIST* target, tapi32::TextWidth width) {
    if (!IsProviderListVersion(version)) return LINEERR_INCOMPATIBLEAPIVERSION;
    if (LONG result = CheckTarget(target, sizeof(LINEPROVIDERLIST))) return result;
    std::vector<tapi32::ProviderEntry> providers;
    if (LONG result = tapi32::ReadProviders(providers)) return result;
    tapi32::FillProviderList(providers, width, target);
    return 0;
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

LONG lineGetProviderListW(DWORD dwAPIVersion, LINEPROVIDERLIST* lpProviderList) {
    return Guarded([&] { return GetProviderList(dwAPIVersion, lpProviderList, tapi32::TextWidth::kWide); });
}

LONG lineGetProviderList(DWORD dwAPIVersion, LINEPROVIDERLIST* lpProviderList) {
    return Guarded(
        [&] { return GetProviderList(dwAPIVersion, lpProviderList, tapi32::TextWidth::kNarrow); });
}

LONG lineAddProviderW(LPCWSTR lpszProviderFilename, HWND hwndOwner,
                      LPDWORD lpdwPermanentProviderID) {
    return Guarded([&]() -> LONG {
        if (lpszProviderFilename == nullptr || lpdwPermanentProviderID == nullptr) {
            return LINEERR_INVALPOINTER;
        }
        return tapi32::AddProvider(BoundedText(lpszProviderFilename), hwndOwner,
                                   *lpdwPermanentProviderID);
    });
}

LONG lineRemoveProvider(DWORD dwPermanentProviderID, HWND hwndOwner) {
    return Guarded([&] { return tapi32::RemoveProvider(dwPermanentProviderID, hwndOwner); });
}

LONG lineConfigProvider(HWND hwndOwner, DWORD dwPermanentProviderID) {
    return Guarded([&] { return tapi32::ConfigProvider(hwndOwner, dwPermanentProviderID); });
}

}  // extern "C"
