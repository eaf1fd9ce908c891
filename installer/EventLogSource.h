#pragma once

// The event-log source of the system's libraries, `korvexTapi` in the Application log: its key
// below SYSTEM\CurrentControlSet\Services\EventLog\Application with the message file (the
// user-interface library in the system directory) and the entry types it writes.

#include <string_view>

namespace vxtspinstaller {

inline constexpr std::u16string_view kApplicationLogKeyPath =
    u"SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application";
inline constexpr std::u16string_view kEventLogSourceName = u"korvexTapi";
// Error, warning and information entries.
inline constexpr unsigned kTypesSupported = 7;

// Creates or updates the source's key with EventMessageFile and TypesSupported and reads it
// back; false (after an error entry) when a step fails.
bool _registerEventLogSource();

// Deletes the source's key; failures are logged and not returned (the uninstall goes on).
void _unregisterEventLogSource();

}  // namespace vxtspinstaller
