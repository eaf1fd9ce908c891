// Whether TAPI already lists this provider: asks TAPI's application library ("TAPI32.DLL" of
// the system directory) for its provider list (lineGetProviderListW) and looks for the
// provider's file.
#pragma once

#include "platform/Types.h"

namespace vxtspui {

// LINEERR_NOMULTIPLEINSTANCE (with `permanentProviderId` set) when an entry's file name, after
// its last backslash and ignoring case, is the provider's; 0 when none is; LINEERR_OPERATIONFAILED
// when the library or its lineGetProviderListW cannot be found, the list keeps growing
// (tapi::FetchProviderList) or cannot be read (tapi::ReadProviderList); LINEERR_NOMEM when no
// buffer can be had.
LONG FindProviderEntry(DWORD& permanentProviderId);

}  // namespace vxtspui
