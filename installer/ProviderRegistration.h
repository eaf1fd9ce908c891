#pragma once

// The provider's registration with TAPI: whether TAPI lists it, adding it, removing it.

#include "installer/TapiProviderCalls.h"

namespace vxtspinstaller {

// The provider's library file name, as TAPI lists it and as the installer adds it.
inline constexpr std::u16string_view kProviderFileName = u"vxtapi.tsp";
inline constexpr DWORD kNoProviderId = 0xFFFFFFFFu;
// The provider list is asked for with a buffer of this many bytes first.
inline constexpr std::size_t kFirstProviderListBytes = 2400;
// The list is asked for again with the size TAPI says it needs, at most this often and up to
// this many bytes; a list that keeps growing beyond either is an error.
inline constexpr int kMostProviderListAttempts = 8;
inline constexpr std::size_t kMostProviderListBytes = std::size_t{1} << 20;

// 1 when TAPI lists the provider (`permanentId` its id), 0 when it does not (`permanentId`
// kNoProviderId), or LINEERR_NOMEM or LINEERR_OPERATIONFAILED when the list cannot be read.
LONG IsProviderInstalled(TapiProviderCalls& tapi, DWORD& permanentId);

// Removes a listed instance first, then adds the provider; true when the addition succeeded.
bool Installprovider(TapiProviderCalls& tapi);

// Removes the listed instance; true when it was removed or none is listed any more.
bool UnInstallProvider(TapiProviderCalls& tapi);

}  // namespace vxtspinstaller
