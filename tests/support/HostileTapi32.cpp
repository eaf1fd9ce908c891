// A TAPI32.DLL that answers the location queries with malformed structures, chosen by the
// REG_DWORD "Mode" under HKEY_LOCAL_MACHINE\Software\vxtest\HostileTapi32:
//   1 location list beyond dwTotalSize      2 city code without its NUL
//   3 dwNeededSize that keeps growing       4 country rule beyond dwTotalSize
//   5 dwTotalSize raised above the buffer   6 location count larger than the list
#include <cstddef>
#include <cstring>

#include "platform/Registry.h"
#include "tapi/Tapi32.h"

namespace {

// Reads the mode afresh on each call, so a test can change it between queries; a missing key or
// value gives 0, which applies none of the malformations.
DWORD Mode() {
    platform::RegistryKey key;
    DWORD mode = 0;
    if (platform::RegistryKey::Open(u"Software\\vxtest\\HostileTapi32", key) != ERROR_SUCCESS)
        return 0;
    return key.GetDword(u"Mode", mode) == ERROR_SUCCESS ? mode : 0;
}

void Put(void* structure, std::size_t offset, DWORD value) {
    std::memcpy(static_cast<BYTE*>(structure) + offset, &value, sizeof value);
}

// Reads the first DWORD, the caller's dwTotalSize, against which the malformed sizes and offsets
// are placed.
DWORD TotalOf(const void* structure) {
    DWORD total = 0;
    std::memcpy(&total, structure, sizeof total);
    return total;
}

}  // namespace

extern "C" {

LONG lineGetTranslateCapsA(HLINEAPP, DWORD, LINETRANSLATECAPS* caps) {
    const DWORD mode = Mode();
    const DWORD total = TotalOf(caps);
    constexpr DWORD kList = sizeof(LINETRANSLATECAPS);
    constexpr DWORD kText = kList + sizeof(LINELOCATIONENTRY);
    constexpr DWORD kNeeded = kText + 4;
    // Mode 3 answers only with twice the caller's size, so a caller that grows its buffer to
    // dwNeededSize is told to grow again each time, e.g. 1000, then 2000, then 4000.
    if (mode == 3) {
        Put(caps, offsetof(LINETRANSLATECAPS, dwNeededSize), total * 2);
        return 0;
    }
    Put(caps, offsetof(LINETRANSLATECAPS, dwNeededSize), kNeeded);
    Put(caps, offsetof(LINETRANSLATECAPS, dwUsedSize), kNeeded);
    Put(caps, offsetof(LINETRANSLATECAPS, dwNumLocations), mode == 6 ? 1000 : 1);
    Put(caps, offsetof(LINETRANSLATECAPS, dwLocationListSize), sizeof(LINELOCATIONENTRY));
    // Mode 1 starts the list 8 bytes before dwTotalSize, e.g. at 92 for a total of 100, so the
    // entry runs past the end.
    Put(caps, offsetof(LINETRANSLATECAPS, dwLocationListOffset), mode == 1 ? total - 8 : kList);
    Put(caps, offsetof(LINETRANSLATECAPS, dwCurrentLocationID), 1);
    Put(caps, kList + offsetof(LINELOCATIONENTRY, dwPermanentLocationID), 1);
    Put(caps, kList + offsetof(LINELOCATIONENTRY, dwCountryCode), 44);
    Put(caps, kList + offsetof(LINELOCATIONENTRY, dwCountryID), 44);
    // Mode 2 stretches the city code to the buffer's end and fills it with '7', overwriting the
    // copied NUL, so no NUL lies within dwTotalSize.
    Put(caps, kList + offsetof(LINELOCATIONENTRY, dwCityCodeSize), mode == 2 ? total - kText : 3);
    Put(caps, kList + offsetof(LINELOCATIONENTRY, dwCityCodeOffset), kText);
    std::memcpy(reinterpret_cast<BYTE*>(caps) + kText, "20", 3);
    if (mode == 2) std::memset(reinterpret_cast<BYTE*>(caps) + kText, '7', total - kText);
    // Written last, so the caller sees a size 4096 bytes larger than the buffer it passed.
    if (mode == 5) Put(caps, offsetof(LINETRANSLATECAPS, dwTotalSize), total + 4096);
    return 0;
}

LONG lineGetCountryA(DWORD countryId, DWORD, LINECOUNTRYLIST* list) {
    const DWORD total = TotalOf(list);
    constexpr DWORD kList = sizeof(LINECOUNTRYLIST);
    Put(list, offsetof(LINECOUNTRYLIST, dwNeededSize), kList + sizeof(LINECOUNTRYENTRY));
    Put(list, offsetof(LINECOUNTRYLIST, dwNumCountries), 1);
    Put(list, offsetof(LINECOUNTRYLIST, dwCountryListSize), sizeof(LINECOUNTRYENTRY));
    Put(list, offsetof(LINECOUNTRYLIST, dwCountryListOffset), kList);
    Put(list, kList + offsetof(LINECOUNTRYENTRY, dwCountryID), countryId);
    Put(list, kList + offsetof(LINECOUNTRYENTRY, dwInternationalRuleSize), 16);
    // Mode 4 starts the 16-byte rule 8 bytes before dwTotalSize, so it runs past the end;
    // otherwise it sits at the header's end.
    Put(list, kList + offsetof(LINECOUNTRYENTRY, dwInternationalRuleOffset),
        Mode() == 4 ? total - 8 : kList);
    return 0;
}

}  // extern "C"
