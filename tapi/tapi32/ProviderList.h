// TAPI's list of installed service providers, kept in the registry as TAPI keeps it, below
// HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Telephony\Providers:
//
//   NumProviders          REG_DWORD  the number of entries
//   NextProviderID        REG_DWORD  the permanent provider id the next added provider gets
//   ProviderFileName<i>   REG_SZ     entry i's library file name, i from 0
//   ProviderID<i>         REG_DWORD  entry i's permanent provider id
//
// Every change runs under the machine-wide lock "tapi-providers" (platform/MachineLock.h), so
// two processes adding or removing providers at once never lose an entry or share an id; the
// lock is never held while a provider or its user-interface library runs.
#pragma once

#include <string>
#include <vector>

#include "platform/Types.h"

namespace tapi32 {

inline constexpr std::u16string_view kProvidersKeyPath =
    u"Software\\Microsoft\\Windows\\CurrentVersion\\Telephony\\Providers";

// More entries than this in NumProviders is a damaged list.
inline constexpr DWORD kMaxProviders = 1000;

struct ProviderEntry {
    DWORD permanentId = 0;
    std::u16string fileName;

    bool operator==(const ProviderEntry&) const = default;
};

// Each function answers 0 or a TAPI code: LINEERR_INIFILECORRUPT for a damaged list (a count
// beyond kMaxProviders, an entry without its file name or id), LINEERR_OPERATIONFAILED when the
// registry or the lock fails.

// The entries in list order (an absent list is empty).
LONG ReadProviders(std::vector<ProviderEntry>& providers);
// Takes the next permanent provider id for a provider about to be added (ids are never given
// twice, even when the addition is then refused).
LONG ReserveProviderId(DWORD& permanentId);
// Appends the entry.
LONG AddProviderEntry(const ProviderEntry& entry);
// Removes the entry of that id, the later ones moving up; LINEERR_INVALPARAM when none has it.
LONG RemoveProviderEntry(DWORD permanentId);

}  // namespace tapi32
