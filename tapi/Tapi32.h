// The functions of TAPI's application library ("TAPI32.DLL") that a provider looks up by name at
// run time: the dialing-location queries lineGetTranslateCapsA and lineGetCountryA.
//
// Both fill a self-sized structure (tapi/TapiStructs.h) whose dwTotalSize the caller sets: when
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

}  // extern "C"

using PFN_lineGetTranslateCapsA = decltype(&lineGetTranslateCapsA);
using PFN_lineGetCountryA = decltype(&lineGetCountryA);
