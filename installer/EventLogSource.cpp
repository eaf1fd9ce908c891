/*
 * Registers and removes the Application event-log source in the registry. Registration creates or
 * opens the source's key under the Application log key. It writes a message-file path built from
 * the Windows directory and the supported entry types, then closes the key and reopens it by its
 * full path to confirm it exists. Each failing step logs one error entry and stops. Removal
 * deletes the key and treats an absent key as nothing to do.
 */
#include "installer/EventLogSource.h"

#include <optional>
#include <string>

#include "installer/InstallerLog.h"
#include "platform/MachineRoot.h"
#include "platform/Registry.h"

namespace vxtspinstaller {
namespace {

// The Windows directory as GetWindowsDirectory gives it, in a buffer of 260 characters.
constexpr std::size_t kMaxPathChars = 260;

// Gives no text when the directory is unknown or its text would not fit the 260-character buffer,
// that is, 260 units or more.
std::optional<std::u16string> WindowsDirectoryText() {
    const std::optional<std::filesystem::path> directory = platform::WindowsDirectory();
    if (!directory) return std::nullopt;
    std::u16string text = directory->u16string();
    if (text.size() >= kMaxPathChars) return std::nullopt;
    return text;
}

// True when the step succeeded; otherwise logs `failure` with its error.
bool Succeeded(LONG result, platform::FormatString failure) {
    if (result == ERROR_SUCCESS) return true;
    LogError(failure, result);
    return false;
}

}  // namespace

bool _registerEventLogSource() {
    LogDebug(u"vxtspinstaller::_registerEventLogSource");
    // The Application log's key: a Windows machine always has it; a fresh machine root gets it.
    platform::RegistryKey parent;
    if (!Succeeded(platform::RegistryKey::Create(kApplicationLogKeyPath, parent),
                   u"vxtspinstaller::_registerEventLogSource cannot access Application event log "
                   u"key, error=%ld (may need Administrator privileges)")) {
        return false;
    }
    platform::RegistryKey source;
    DWORD disposition = 0;
    const LONG created = parent.CreateKey(kEventLogSourceName, source, &disposition);
    // The parent handle is not needed past this point, so it is closed before the result is
    // checked, on success and on failure alike.
    parent.Close();
    if (!Succeeded(created, u"vxtspinstaller::_registerEventLogSource failed to create registry "
                            u"key, error=%ld")) {
        return false;
    }
    // The disposition tells whether this run created the key or opened one left by an earlier
    // registration.
    LogDebug(u"vxtspinstaller::_registerEventLogSource key disposition=%ld "
             u"(REG_CREATED_NEW_KEY=%d, REG_OPENED_EXISTING_KEY=%d)",
             disposition, REG_CREATED_NEW_KEY, REG_OPENED_EXISTING_KEY);

    const std::optional<std::u16string> windows = WindowsDirectoryText();
    if (!windows) {
        LogError(u"vxtspinstaller::_registerEventLogSource failed to get Windows directory");
        return false;
    }
    // For a Windows directory of C:\Windows, the message file is C:\Windows\System32\vxtapiui.dll.
    const std::u16string messageFile = *windows + u"\\System32\\vxtapiui.dll";
    LogDebug(u"vxtspinstaller::_registerEventLogSource setting EventMessageFile to <%s>",
             messageFile);
    if (!Succeeded(source.SetString(u"EventMessageFile", messageFile),
                   u"vxtspinstaller::_registerEventLogSource failed to set EventMessageFile, "
                   u"error=%ld")) {
        return false;
    }
    LogDebug(u"vxtspinstaller::_registerEventLogSource successfully set EventMessageFile");
    if (!Succeeded(source.SetDword(u"TypesSupported", kTypesSupported),
                   u"vxtspinstaller::_registerEventLogSource failed to set TypesSupported, "
                   u"error=%ld")) {
        return false;
    }
    LogDebug(u"vxtspinstaller::_registerEventLogSource successfully set TypesSupported");
    // The source key is closed before the read-back, so the check opens a fresh handle through the
    // full path instead of reusing the one just written.
    source.Close();

    platform::RegistryKey check;
    if (!Succeeded(platform::RegistryKey::Open(std::u16string(kApplicationLogKeyPath) + u"\\" +
                                                   std::u16string(kEventLogSourceName),
                                               check),
                   u"vxtspinstaller::_registerEventLogSource verification failed: cannot read "
                   u"back registry key, error=%ld")) {
        return false;
    }
    LogDebug(u"vxtspinstaller::_registerEventLogSource verification: registry key exists");
    check.Close();
    LogDebug(u"vxtspinstaller::_registerEventLogSource successfully registered event log source");
    return true;
}

void _unregisterEventLogSource() {
    LogDebug(u"vxtspinstaller::_unregisterEventLogSource");
    platform::RegistryKey parent;
    // Without the parent key there is nothing to delete from, so one debug entry with the code and
    // one error entry end the removal.
    const LONG opened = platform::RegistryKey::Open(kApplicationLogKeyPath, parent);
    if (opened != ERROR_SUCCESS) {
        LogDebug(u"vxtspinstaller::_unregisterEventLogSource unable to open parent key, "
                 u"error=%ld",
                 opened);
        LogError(u"vxtspinstaller: failed to unregister event log source");
        return;
    }
    const LONG result = parent.DeleteKey(kEventLogSourceName);
    if (result == ERROR_SUCCESS) {
        LogDebug(u"vxtspinstaller::_unregisterEventLogSource successfully removed event log "
                 u"source");
    } else if (result == ERROR_FILE_NOT_FOUND) {
        LogDebug(u"vxtspinstaller::_unregisterEventLogSource event log source was not "
                 u"registered");
    } else {
        LogError(u"vxtspinstaller::_unregisterEventLogSource failed to remove event log source, "
                 u"error=%ld",
                 result);
        LogError(u"vxtspinstaller: failed to unregister event log source");
    }
}

}  // namespace vxtspinstaller
