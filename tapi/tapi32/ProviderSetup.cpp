#include "tapi/tapi32/ProviderSetup.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "platform/Module.h"
#include "tapi/TapiResults.h"
#include "tapi/running/RunningProviders.h"
#include "tapi/tapi32/ProviderList.h"

namespace tapi32 {
namespace {

// The longest file name taken, and the user-interface library name buffer TAPI hands the
// provider, in characters with the NUL.
constexpr std::size_t kMaxPathChars = 260;

using UiProviderFunction = LONG (*)(TUISPIDLLCALLBACK callback, HWND owner, DWORD permanentId);
using ProviderFunction = LONG (*)(HWND owner, DWORD permanentId);
using UiIdentifyFunction = LONG (*)(LPWSTR uiLibraryName);

// The functions asked for one step: the user-interface library's, and the provider's own when
// it has no user-interface library.
struct Step {
    const char* uiFunction;
    const char* providerFunction;
};
constexpr Step kInstall{"TUISPI_providerInstall", "TSPI_providerInstall"};
constexpr Step kRemove{"TUISPI_providerRemove", "TSPI_providerRemove"};
constexpr Step kConfig{"TUISPI_providerConfig", "TSPI_providerConfig"};

bool IsBareFileName(std::u16string_view name) {
    return !name.empty() && name.size() < kMaxPathChars && name != u"." && name != u".." &&
           name.find_first_of(u"/\\:") == std::u16string_view::npos &&
           name.find(u'\0') == std::u16string_view::npos;
}

// The name the provider gives its user-interface library; empty when it has none (no
// TSPI_providerUIIdentify), and LINEERR_OPERATIONFAILED when it fails or names no bare file.
LONG UiLibraryName(const platform::Module& provider, std::optional<std::u16string>& name) {
    name.reset();
    const auto identify = reinterpret_cast<UiIdentifyFunction>(
        provider.Symbol("TSPI_providerUIIdentify"));
    if (identify == nullptr) return 0;
    // Room beyond MAX_PATH, so a provider that writes a little more does no harm here; a name
    // without its NUL within MAX_PATH is refused.
    std::array<char16_t, 2 * kMaxPathChars> buffer{};
    if (identify(buffer.data()) != 0) return LINEERR_OPERATIONFAILED;
    const auto end = std::find(buffer.begin(), buffer.begin() + kMaxPathChars, u'\0');
    if (end == buffer.begin() + kMaxPathChars) return LINEERR_OPERATIONFAILED;
    name.emplace(buffer.begin(), end);
    return IsBareFileName(*name) ? 0 : LINEERR_OPERATIONFAILED;
}

// Asks the provider's user-interface library (or the provider) to carry out `step` for the
// instance. `missingProvider` is the result when the provider library cannot be loaded.
LONG RunProviderStep(std::u16string_view fileName, const Step& step, HWND owner,
                     DWORD permanentId, LONG missingProvider) {
    const platform::Module provider = platform::Module::LoadFromSystemDirectory(fileName);
    if (!provider.IsLoaded()) return missingProvider;
    std::optional<std::u16string> uiName;
    if (const LONG result = UiLibraryName(provider, uiName)) return result;
    if (!uiName) {
        const auto function =
            reinterpret_cast<ProviderFunction>(provider.Symbol(step.providerFunction));
        return function != nullptr ? function(owner, permanentId) : 0;
    }
    const platform::Module ui = platform::Module::LoadFromSystemDirectory(*uiName);
    if (!ui.IsLoaded()) return LINEERR_OPERATIONFAILED;
    const auto function = reinterpret_cast<UiProviderFunction>(ui.Symbol(step.uiFunction));
    return function != nullptr ? function(&TuiDialogCallback, owner, permanentId) : 0;
}

std::optional<ProviderEntry> FindEntry(DWORD permanentId, LONG& result) {
    std::vector<ProviderEntry> providers;
    result = ReadProviders(providers);
    if (result != 0) return std::nullopt;
    const auto found = std::ranges::find(providers, permanentId, &ProviderEntry::permanentId);
    if (found == providers.end()) {
        result = LINEERR_INVALPARAM;
        return std::nullopt;
    }
    return *found;
}

}  // namespace

LONG TuiDialogCallback(DWORD_PTR objectId, DWORD objectType, LPVOID params, DWORD size) {
    return tapi::RunningProviders::Instance().RouteDialogData(objectId, objectType, params, size);
}

LONG AddProvider(std::u16string_view fileName, HWND owner, DWORD& permanentId) {
    if (!IsBareFileName(fileName)) return LINEERR_INVALPARAM;
    DWORD id = 0;
    if (const LONG result = ReserveProviderId(id)) return result;
    // Installed before it is listed, with no lock held.
    const LONG installed =
        RunProviderStep(fileName, kInstall, owner, id, LINEERR_OPERATIONFAILED);
    if (installed != 0) return installed;
    if (const LONG result = AddProviderEntry({id, std::u16string(fileName)})) return result;
    permanentId = id;
    return 0;
}

LONG RemoveProvider(DWORD permanentId, HWND owner) {
    LONG result = 0;
    const std::optional<ProviderEntry> entry = FindEntry(permanentId, result);
    if (!entry) return result;
    const LONG removed = RunProviderStep(entry->fileName, kRemove, owner, permanentId, 0);
    if (removed != 0) return removed;
    return RemoveProviderEntry(permanentId);
}

LONG ConfigProvider(HWND owner, DWORD permanentId) {
    LONG result = 0;
    const std::optional<ProviderEntry> entry = FindEntry(permanentId, result);
    if (!entry) return result;
    return RunProviderStep(entry->fileName, kConfig, owner, permanentId,
                           LINEERR_OPERATIONFAILED);
}

}  // namespace tapi32
