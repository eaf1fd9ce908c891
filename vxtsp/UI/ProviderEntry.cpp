#include "vxtsp/UI/ProviderEntry.h"

#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/TapiStructReader.h"
#include "platform/Module.h"
#include "tapi/Tapi32.h"
#include "tapi/TapiResults.h"
#include "tapi/TapiStructs.h"
#include "vxtsp/UI/ProviderNames.h"

namespace vxtspui {
namespace {

using GetProviderListProc = LONG (*)(DWORD apiVersion, LINEPROVIDERLIST* list);

constexpr DWORD kApiVersion = 0x00020000;
constexpr DWORD kFirstListBytes = 240;
constexpr DWORD kMaxListBytes = 1u << 20;
constexpr int kMaxListAttempts = 4;

bool EqualsAsciiNoCase(std::string_view left, std::string_view right) {
    if (left.size() != right.size()) return false;
    for (std::size_t i = 0; i < left.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(left[i]) != lower(right[i])) return false;
    }
    return true;
}

std::string_view FileNameOf(std::string_view path) {
    const std::size_t slash = path.rfind('\\');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The provider list as TAPI gave it, or the error to answer.
LONG ReadProviderList(GetProviderListProc getProviderList, std::vector<BYTE>& list) {
    DWORD size = kFirstListBytes;
    for (int attempt = 1;; ++attempt) {
        try {
            list.assign(size, 0);
        } catch (const std::bad_alloc&) {
            return LINEERR_NOMEM;
        }
        auto* header = reinterpret_cast<LINEPROVIDERLIST*>(list.data());
        header->dwTotalSize = size;
        if (getProviderList(kApiVersion, header) != 0) return LINEERR_OPERATIONFAILED;
        const DWORD needed = header->dwNeededSize;
        if (needed <= size) return 0;
        if (attempt == kMaxListAttempts || needed > kMaxListBytes) return LINEERR_OPERATIONFAILED;
        size = needed;
    }
}

}  // namespace

LONG FindProviderEntry(DWORD& permanentProviderId) {
    const platform::Module tapi = platform::Module::LoadFromSystemDirectory(kTapi32LibraryName);
    if (!tapi.IsLoaded()) return LINEERR_OPERATIONFAILED;
    const auto getProviderList =
        reinterpret_cast<GetProviderListProc>(tapi.Symbol("lineGetProviderList"));
    if (getProviderList == nullptr) return LINEERR_OPERATIONFAILED;

    std::vector<BYTE> bytes;
    if (const LONG error = ReadProviderList(getProviderList, bytes); error != 0) return error;
    return FindProviderInList(bytes, permanentProviderId);
}

LONG FindProviderInList(std::span<const BYTE> bytes, DWORD& permanentProviderId) {
    const std::optional<TapiStructReader> list =
        TapiStructReader::Open(bytes, sizeof(LINEPROVIDERLIST));
    if (!list) return LINEERR_OPERATIONFAILED;
    const std::optional<std::span<const BYTE>> entries =
        list->PartAt(offsetof(LINEPROVIDERLIST, dwProviderListSize));
    if (!entries) return LINEERR_OPERATIONFAILED;
    const DWORD count = list->Field(offsetof(LINEPROVIDERLIST, dwNumProviders));
    for (DWORD index = 0; index < count; ++index) {
        const std::optional<LINEPROVIDERENTRY> entry =
            TapiStructReader::EntryOf<LINEPROVIDERENTRY>(*entries, index);
        if (!entry) break;
        const std::optional<std::string> fileName =
            list->NarrowText(entry->dwProviderFilenameOffset, entry->dwProviderFilenameSize);
        if (!fileName || !EqualsAsciiNoCase(FileNameOf(*fileName), kProviderFileName)) continue;
        permanentProviderId = entry->dwPermanentProviderID;
        return LINEERR_NOMULTIPLEINSTANCE;
    }
    return 0;
}

}  // namespace vxtspui
