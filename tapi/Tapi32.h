// The functions of TAPI's application library ("TAPI32.DLL") that this system looks up by name
// at run time: the dialing-location queries lineGetTranslateCapsA and lineGetCountryA (the
// provider), and the provider list with the functions that keep it: lineGetProviderListW and
// the narrow lineGetProviderList, lineAddProviderW, lineRemoveProvider and lineConfigProvider
// (the installer and the user-interface library).
//
// The queries fill a self-sized structure (tapi/TapiStructs.h) whose dwTotalSize the caller sets: when
// it is too small for the answer, they still succeed, set dwNeededSize to the size the answer
// needs and dwUsedSize to the fixed part, and fill nothing else; the caller grows its buffer to
// dwNeededSize and asks again. Texts in the "A" answers are narrow (ANSI), NUL-terminated, and
// their sizes count the NUL. Offsets count from the start of the outer structure.
#pragma once

#include "tapi/Tapi.h"
#include "tapi/TapiStructs.h"

// An application's registration with TAPI (lineInitialize); the location queries accept none.
struct HLINEAPP__;
using HLINEAPP = HLINEAPP__*;

// The library's file name as providers load it from the system directory.
inline constexpr const char* kTapi32LibraryName = "TAPI32.DLL";

#define TAPI32_EXPORT __attribute__((visibility("default")))

extern "C" {

// The dialing locations and calling cards, with the current location's id.
TAPI32_EXPORT LONG lineGetTranslateCapsA(HLINEAPP hLineApp, DWORD dwAPIVersion,
                                         LINETRANSLATECAPS* lpTranslateCaps);
// The dialing rules of one country (dwCountryID), or of every country (0), chained by
// dwNextCountryID in the order of their ids.
TAPI32_EXPORT LONG lineGetCountryA(DWORD dwCountryID, DWORD dwAPIVersion,
                                   LINECOUNTRYLIST* lpLineCountryList);

// The installed service providers: one LINEPROVIDERENTRY each, in the list's order, with the
// provider's library file name (UTF-16 in the W form, ANSI in the narrow one).
TAPI32_EXPORT LONG lineGetProviderListW(DWORD dwAPIVersion, LINEPROVIDERLIST* lpProviderList);
TAPI32_EXPORT LONG lineGetProviderList(DWORD dwAPIVersion, LINEPROVIDERLIST* lpProviderList);
// Installs the provider of that library file name (a bare name, found in the system directory)
// and lists it under a new permanent provider id.
TAPI32_EXPORT LONG lineAddProviderW(LPCWSTR lpszProviderFilename, HWND hwndOwner,
                                    LPDWORD lpdwPermanentProviderID);
// Removes the provider instance from the list.
TAPI32_EXPORT LONG lineRemoveProvider(DWORD dwPermanentProviderID, HWND hwndOwner);
// Runs the provider instance's configuration.
TAPI32_EXPORT LONG lineConfigProvider(HWND hwndOwner, DWORD dwPermanentProviderID);

}  // extern "C"

using PFN_lineGetTranslateCapsA = decltype(&lineGetTranslateCapsA);
using PFN_lineGetCountryA = decltype(&lineGetCountryA);
using PFN_lineGetProviderListW = decltype(&lineGetProviderListW);
using PFN_lineGetProviderList = decltype(&lineGetProviderList);
using PFN_lineAddProviderW = decltype(&lineAddProviderW);
using PFN_lineRemoveProvider = decltype(&lineRemoveProvider);
using PFN_lineConfigProvider = decltype(&lineConfigProvider);
