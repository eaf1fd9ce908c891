/*
 * Loads TAPI's application library, fetches the provider list through its lineGetProviderListW,
 * reads the entries, and compares each file name with the provider's.
 */
#include "vxtsp/UI/ProviderEntry.h"

#include <new>
#include <vector>

#include "platform/Module.h"
#include "platform/WideText.h"
#include "tapi/ProviderListReader.h"
#include "tapi/Tapi.h"
#include "tapi/Tapi32.h"
#include "tapi/TapiResults.h"
#include "vxtsp/UI/ProviderNames.h"

namespace vxtspui {

LONG FindProviderEntry(DWORD& permanentProviderId) {
    const platform::Module tapi = platform::Module::LoadFromSystemDirectory(kTapi32LibraryName);
    if (!tapi.IsLoaded()) return LINEERR_OPERATIONFAILED;
    const auto getProviderList =
        reinterpret_cast<PFN_lineGetProviderListW>(tapi.Symbol("lineGetProviderListW"));
    if (getProviderList == nullptr) return LINEERR_OPERATIONFAILED;
    // Only an allocation failure becomes a result of its own here; every other failure is reported
    // as LINEERR_OPERATIONFAILED.
    try {
        std::vector<BYTE> buffer;
        const tapi::ProviderListFetch fetched = tapi::FetchProviderList(
            [getProviderList](LINEPROVIDERLIST* list) {
                // The list is asked for at TAPI version 2.0.
                return getProviderList(TAPI_VERSION2_0, list);
            },
            buffer);
        if (!fetched.Complete()) return LINEERR_OPERATIONFAILED;
        const auto listed = tapi::ReadProviderList(buffer, tapi::ListTextWidth::kWide);
        if (!listed) return LINEERR_OPERATIONFAILED;
        for (const tapi::ListedProvider& entry : *listed) {
            if (platform::EqualsNoCase(tapi::FileNamePart(entry.fileName), kProviderFileName)) {
                permanentProviderId = entry.permanentId;
                // The first matching entry wins, and its permanent id is handed back through the
                // out parameter.
                return LINEERR_NOMULTIPLEINSTANCE;
            }
        }
        return 0;
    } catch (const std::bad_alloc&) {
        return LINEERR_NOMEM;
    }
}

}  // namespace vxtspui
