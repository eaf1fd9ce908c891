#pragma once

// The provider's registration with TAPI: whether TAPI lists it, adding it, removing it.

#include "installer/TapiProviderCalls.h"
#include "tapi/ProviderListReader.h"

namespace vxtspinstaller {

// The provider's library file name, as TAPI lists it and as the installer adds it.
inline constexpr std::u16string_view kProviderFileName = u"vxtapi.tsp";
inline constexpr DWORD kNoProviderId = 0xFFFFFFFFu;
// How often and how large the provider list is asked for (tapi/ProviderListReader.h).
inline constexpr std::size_t kFirstProviderListBytes = tapi::kFirstProviderListBytes;
inline constexpr int kMostProviderListAttempts = tapi::kMostProviderListAttempts;
inline constexpr std::size_t kMostProviderListBytes = tapi::kMostProviderListBytes;

// 1 when TAPI lists the provider (`permanentId` its id), 0 when it does not (`permanentId`
// kNoProviderId), or LINEERR_NOMEM or LINEERR_OPERATIONFAILED when the list cannot be read.
LONG IsProviderInstalled(TapiProviderCalls& tapi, DWORD& permanentId);

// Removes a listed instance first, then adds the provider; lineAddProviderW's result (0 when
// the provider was added).
LONG Installprovider(TapiProviderCalls& tapi);

// Removes the listed instance; true when it was removed or none is listed any more.
bool UnInstallProvider(TapiProviderCalls& tapi);

}  // namespace vxtspinstaller
