/*
 * Looks up, adds and removes the provider in TAPI's provider list through a TapiProviderCalls, so
 * tests can hand in fakes. IsProviderInstalled fetches the whole list into a byte buffer, parses
 * it and scans it for kProviderFileName. Installprovider and UnInstallProvider both start from
 * that answer and remove a listed instance by its permanent id. Each step is written to the
 * installer log.
 */
#include "installer/ProviderRegistration.h"

#include <cstddef>
#include <cstring>
#include <new>
#include <span>
#include <vector>

#include "installer/InstallerLog.h"
#include "platform/WideText.h"
#include "tapi/ProviderListReader.h"
#include "tapi/Tapi.h"

namespace vxtspinstaller {
namespace {

constexpr DWORD kListApiVersion = TAPI_VERSION2_0;

// Fills `buffer` with TAPI's whole list: 0, or the TAPI error to report.
LONG FetchProviderList(TapiProviderCalls& tapi, std::vector<BYTE>& buffer) {
    const tapi::ProviderListFetch fetched = tapi::FetchProviderList(
        [&tapi](LINEPROVIDERLIST* list) { return tapi.GetProviderList(kListApiVersion, list); },
        buffer);
    // A failed TAPI call and a list that still does not fit both become LINEERR_OPERATIONFAILED,
    // so callers only learn that the list could not be read; the log keeps the exact cause.
    if (fetched.callResult != 0) {
        LogError(u"vxtspinstaller::IsProviderInstalled lineGetProviderList error %lx",
                 fetched.callResult);
        return LINEERR_OPERATIONFAILED;
    }
    if (fetched.stillNeeded != 0) {
        LogError(u"vxtspinstaller::IsProviderInstalled provider list still needs %lu bytes",
                 fetched.stillNeeded);
        return LINEERR_OPERATIONFAILED;
    }
    return 0;
}

LONG FindProvider(TapiProviderCalls& tapi, DWORD& permanentId) {
    std::vector<BYTE> buffer;
    if (const LONG result = FetchProviderList(tapi, buffer)) return result;
    const auto listed = tapi::ReadProviderList(buffer, tapi::ListTextWidth::kWide);
    // An empty answer from the parser is logged as out of bounds and treated like a failed fetch.
    if (!listed) {
        LogError(u"vxtspinstaller::IsProviderInstalled provider list out of bounds");
        return LINEERR_OPERATIONFAILED;
    }
    for (std::size_t index = 0; index < listed->size(); ++index) {
        const std::u16string_view name = tapi::FileNamePart((*listed)[index].fileName);
        LogDebug(u"vxtspinstaller::IsProviderInstalled ndx=%d provider=%s", index, name);
        // Names are compared without regard to case on what tapi::FileNamePart returns, and the
        // first match wins. With no match, permanentId keeps the kNoProviderId its caller set and
        // the result is still 0.
        if (platform::EqualsNoCase(name, kProviderFileName)) {
            permanentId = (*listed)[index].permanentId;
            break;
        }
    }
    return 0;
}

}  // namespace

LONG IsProviderInstalled(TapiProviderCalls& tapi, DWORD& permanentId) {
    // Preset so that every error path, including bad_alloc, leaves permanentId at kNoProviderId.
    permanentId = kNoProviderId;
    LONG result = 0;
    try {
        result = FindProvider(tapi, permanentId);
    } catch (const std::bad_alloc&) {
        LogError(u"vxtspinstaller::IsProviderInstalled no memory");
        result = LINEERR_NOMEM;
    }
    LogDebug(u"vxtspinstaller::IsProviderInstalled lResult=%lx provid=%lx", result, permanentId);
    if (result != 0) return result;
    // With no error, the id decides: an id of 3 gives 1, and kNoProviderId gives 0.
    return permanentId != kNoProviderId ? 1 : 0;
}

LONG Installprovider(TapiProviderCalls& tapi) {
    LogDebug(u"vxtspinstaller::Installprovider");
    DWORD listedId = kNoProviderId;
    const LONG listed = IsProviderInstalled(tapi, listedId);
    LogDebug(u"vxtspinstaller::_uninstall ret=%ld dwid=%ld", listed, listedId);
    // Only a listed instance is removed, and a failed lookup (negative) removes nothing. In every
    // case the add is still tried, and the removal's result is only logged.
    if (listed > 0) {
        const LONG removed = tapi.RemoveProvider(listedId, nullptr);
        LogDebug(u"vxtspinstaller::_uninstall lineRemoveProvider ret=%x", removed);
    }
    DWORD newId = 0;
    const std::u16string fileName(kProviderFileName);
    const LONG added = tapi.AddProvider(fileName, nullptr, &newId);
    LogDebug(u"vxtspinstaller::Installprovider path=%s ret=%lx dwid=%ld", fileName, added, newId);
    return added;
}

bool UnInstallProvider(TapiProviderCalls& tapi) {
    DWORD listedId = kNoProviderId;
    const LONG listed = IsProviderInstalled(tapi, listedId);
    LogDebug(u"vxtspinstaller::_uninstall ret=%ld dwid=%ld", listed, listedId);
    // A negative lookup means the list could not be read, so whether the provider is gone is
    // unknown. A result of 0 means nothing is listed, which counts as removed.
    if (listed < 0) {
        LogDebug(u"vxtspinstaller::UnInstallProvider ret=%d", 0);
        return false;
    }
    bool gone = true;
    if (listed > 0) {
        const LONG removed = tapi.RemoveProvider(listedId, nullptr);
        LogDebug(u"vxtspinstaller::_uninstall lineRemoveProvider ret=%x", removed);
        gone = removed == 0;
    }
    LogDebug(u"vxtspinstaller::UnInstallProvider ret=%d", gone ? 1 : 0);
    return gone;
}

}  // namespace vxtspinstaller
