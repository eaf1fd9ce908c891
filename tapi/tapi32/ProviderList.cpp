/*
 * Reads and rewrites the provider list in the registry under the machine-wide lock. Every change
 * goes through ChangeList, which takes the lock, creates or opens the key and runs a function that
 * re-reads the whole list, edits it in memory and writes it back. Each read-modify-write is
 * therefore one step for any other process using the same lock. The LockHeld helpers take an open
 * key and assume the caller already holds the lock.
 */
#include "tapi/tapi32/ProviderList.h"

#include <algorithm>

#include "platform/MachineLock.h"
#include "platform/Registry.h"
#include "platform/WideText.h"
#include "tapi/TapiResults.h"

namespace tapi32 {
namespace {

constexpr std::string_view kLockName = "tapi-providers";
constexpr std::u16string_view kNumProviders = u"NumProviders";
constexpr std::u16string_view kNextProviderId = u"NextProviderID";

std::u16string FileNameValue(DWORD index) {
    return platform::WideFormat(u"ProviderFileName%lu", index);
}
std::u16string IdValue(DWORD index) { return platform::WideFormat(u"ProviderID%lu", index); }

LONG ReadProvidersLockHeld(const platform::RegistryKey& key,
                           std::vector<ProviderEntry>& providers) {
    providers.clear();
    DWORD count = 0;
    const LONG counted = key.GetDword(kNumProviders, count);
    // An absent NumProviders means an empty list, not damage. A count above kMaxProviders is
    // refused before any entry is read.
    if (counted == ERROR_FILE_NOT_FOUND) return 0;
    if (counted != ERROR_SUCCESS || count > kMaxProviders) return LINEERR_INIFILECORRUPT;
    // Each index needs both values: NumProviders 2 reads ProviderFileName0, ProviderID0,
    // ProviderFileName1 and ProviderID1.
    for (DWORD i = 0; i < count; ++i) {
        ProviderEntry entry;
        if (key.GetString(FileNameValue(i), entry.fileName) != ERROR_SUCCESS ||
            key.GetDword(IdValue(i), entry.permanentId) != ERROR_SUCCESS) {
            return LINEERR_INIFILECORRUPT;
        }
        providers.push_back(std::move(entry));
    }
    return 0;
}

LONG WriteProvidersLockHeld(const platform::RegistryKey& key,
                            const std::vector<ProviderEntry>& providers, DWORD previousCount) {
    // Entries are rewritten from index 0 before the count is set, and leftovers are deleted after
    // it. Removing one of three rewrites indexes 0 and 1, sets NumProviders to 2, then deletes
    // index 2's values.
    for (DWORD i = 0; i < providers.size(); ++i) {
        if (key.SetString(FileNameValue(i), providers[i].fileName) != ERROR_SUCCESS ||
            key.SetDword(IdValue(i), providers[i].permanentId) != ERROR_SUCCESS) {
            return LINEERR_OPERATIONFAILED;
        }
    }
    if (key.SetDword(kNumProviders, static_cast<DWORD>(providers.size())) != ERROR_SUCCESS) {
        return LINEERR_OPERATIONFAILED;
    }
    // Entries past the new end go once the count no longer names them.
    for (DWORD i = static_cast<DWORD>(providers.size()); i < previousCount; ++i) {
        (void)key.DeleteValue(FileNameValue(i));
        (void)key.DeleteValue(IdValue(i));
    }
    return 0;
}

// Runs `change` on the list's key (created when absent) under the machine-wide lock.
template <typename Change>
LONG ChangeList(Change change) {
    const platform::MachineLock lock(kLockName);
    if (!lock.IsHeld()) return LINEERR_OPERATIONFAILED;
    platform::RegistryKey key;
    // Changes create the key; ReadProviders only opens it and answers an empty list when it is
    // absent.
    if (platform::RegistryKey::Create(kProvidersKeyPath, key) != ERROR_SUCCESS) {
        return LINEERR_OPERATIONFAILED;
    }
    return change(key);
}

}  // namespace

LONG ReadProviders(std::vector<ProviderEntry>& providers) {
    providers.clear();
    // Reads take the lock too, so they never see a list another process has half written.
    const platform::MachineLock lock(kLockName);
    if (!lock.IsHeld()) return LINEERR_OPERATIONFAILED;
    platform::RegistryKey key;
    const LONG opened = platform::RegistryKey::Open(kProvidersKeyPath, key);
    if (opened == ERROR_FILE_NOT_FOUND) return 0;
    if (opened != ERROR_SUCCESS) return LINEERR_OPERATIONFAILED;
    return ReadProvidersLockHeld(key, providers);
}

LONG ReserveProviderId(DWORD& permanentId) {
    return ChangeList([&permanentId](const platform::RegistryKey& key) -> LONG {
        std::vector<ProviderEntry> providers;
        if (LONG result = ReadProvidersLockHeld(key, providers)) return result;
        // Starts at 1 when NextProviderID is absent, then is raised above every listed id. A
        // stored 5 with listed ids 3 and 8 gives 9, and 10 is stored.
        DWORD next = 1;
        const LONG stored = key.GetDword(kNextProviderId, next);
        if (stored != ERROR_SUCCESS && stored != ERROR_FILE_NOT_FOUND) {
            return LINEERR_INIFILECORRUPT;
        }
        // Never an id a listed provider has, nor 0.
        for (const ProviderEntry& entry : providers) next = std::max(next, entry.permanentId + 1);
        if (next == 0) next = 1;
        // Stored before the id is returned, so the id is used up even if the provider's addition
        // then fails.
        if (key.SetDword(kNextProviderId, next + 1) != ERROR_SUCCESS) {
            return LINEERR_OPERATIONFAILED;
        }
        permanentId = next;
        return 0;
    });
}

LONG AddProviderEntry(const ProviderEntry& entry) {
    return ChangeList([&entry](const platform::RegistryKey& key) -> LONG {
        std::vector<ProviderEntry> providers;
        if (LONG result = ReadProvidersLockHeld(key, providers)) return result;
        if (providers.size() >= kMaxProviders) return LINEERR_NOMEM;
        const auto previous = static_cast<DWORD>(providers.size());
        providers.push_back(entry);
        return WriteProvidersLockHeld(key, providers, previous);
    });
}

LONG RemoveProviderEntry(DWORD permanentId) {
    return ChangeList([permanentId](const platform::RegistryKey& key) -> LONG {
        std::vector<ProviderEntry> providers;
        if (LONG result = ReadProvidersLockHeld(key, providers)) return result;
        const auto previous = static_cast<DWORD>(providers.size());
        // Only the first entry with the id is removed; the later ones move up and are rewritten at
        // their new indexes.
        const auto found = std::ranges::find(providers, permanentId, &ProviderEntry::permanentId);
        if (found == providers.end()) return LINEERR_INVALPARAM;
        providers.erase(found);
        return WriteProvidersLockHeld(key, providers, previous);
    });
}

}  // namespace tapi32
