// Whether TAPI already lists this provider: asks TAPI's application library ("TAPI32.DLL" of
// the system directory) for its provider list and looks for the provider's file.
#pragma once

#include <span>

#include "platform/Types.h"

namespace vxtspui {

// LINEERR_NOMULTIPLEINSTANCE (with `permanentProviderId` set) when an entry's file name, after
// its last backslash and ignoring case, is the provider's; 0 when none is; LINEERR_OPERATIONFAILED
// when the library or its lineGetProviderList cannot be found or the list cannot be read;
// LINEERR_NOMEM when no buffer can be had. The list is asked for at most four times (each time
// with the size it said it needs, at most 1 MiB), and an entry whose parts lie outside the answer
// is not read.
LONG FindProviderEntry(DWORD& permanentProviderId);

// The provider's entry in a LINEPROVIDERLIST answer held in `list` (narrow file names):
// LINEERR_NOMULTIPLEINSTANCE with the entry's id, 0 when there is none, LINEERR_OPERATIONFAILED
// when the answer's fixed part or entry array lies outside it.
LONG FindProviderInList(std::span<const BYTE> list, DWORD& permanentProviderId);

}  // namespace vxtspui
