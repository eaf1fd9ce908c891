// TAPI interface version numbers: high word major, low word minor.
#pragma once

#include "platform/Types.h"

inline constexpr DWORD TAPI_VERSION1_0 = 0x00010003u;
inline constexpr DWORD TAPI_VERSION1_4 = 0x00010004u;
inline constexpr DWORD TAPI_VERSION2_0 = 0x00020000u;
inline constexpr DWORD TAPI_VERSION2_1 = 0x00020001u;
inline constexpr DWORD TAPI_VERSION2_2 = 0x00020002u;
inline constexpr DWORD TAPI_VERSION3_0 = 0x00030000u;
inline constexpr DWORD TAPI_VERSION3_1 = 0x00030001u;

// The highest version these declarations describe, and the one the provider offers.
inline constexpr DWORD TAPI_CURRENT_VERSION = TAPI_VERSION3_1;

namespace tapi {
// TSPI_lineNegotiateTSPIVersion with this device id negotiates for the whole provider rather
// than for one line (TAPI does so before it enumerates devices).
inline constexpr DWORD kProviderWideDeviceId = 0xFFFFFFFFu;
}  // namespace tapi
