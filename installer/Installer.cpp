#include "installer/Installer.h"

#include "client/RegistryPaths.h"
#include "client/SetupValue.h"
#include "installer/CommandLine.h"
#include "installer/EventLogSource.h"
#include "installer/ProviderRegistration.h"
#include "platform/Registry.h"
#include "platform/RegistryTree.h"

namespace vxtspinstaller {
namespace {

int Install(const Arguments& arguments, bool installed, TapiProviderCalls& tapi,
            std::ostream& usageOut) {
    if (!_registerEventLogSource())
        LogError(u"vxtspinstaller: failed to register event log source");
    if (installed) return kExitSuccess;
    if (arguments.extra) {
        const std::optional<std::u16string> setup = SetupTextOf(*arguments.extra);
        if (!setup) {
            PrintUsage(usageOut);
            return kExitFailure;
        }
        // Not reported: the user-interface library shows its dialogs when `setup` is missing.
        (void)korvex::WriteProtectedSetup(*setup);
    }
    return Installprovider(tapi) ? kExitSuccess : kExitFailure;
}

// Deletes Software\korvexTapi with everything below it; what cannot be deleted stays.
void DeleteSettings() {
    platform::RegistryKey machine;
    if (platform::RegistryKey::OpenLocalMachine(machine) != ERROR_SUCCESS) return;
    platform::DeleteKeyTree(machine, korvex::kSettingsKeyPath);
}

int Uninstall(bool installed, TapiProviderCalls& tapi) {
    _unregisterEventLogSource();
    if (!installed) return kExitFailure;
    if (!UnInstallProvider(tapi)) return kExitFailure;
    DeleteSettings();
    return kExitSuccess;
}

// Runs the listed instance's configuration (its user-interface library's dialogs, shown by the
// desktop's dialog host).
int Configure(bool installed, DWORD permanentId, TapiProviderCalls& tapi) {
    if (!installed) {
        LogError(u"vxtspinstaller::Configure provider not installed");
        return kExitFailure;
    }
    const LONG result = tapi.ConfigProvider(nullptr, permanentId);
    LogDebug(u"vxtspinstaller::Configure lineConfigProvider ret=%lx", result);
    return result == 0 ? kExitSuccess : kExitFailure;
}

}  // namespace

int RunInstaller(std::span<const std::u16string> args, TapiProviderCalls& tapi,
                 std::ostream& usageOut, LONG logLevel) {
    SetConsoleLevel(logLevel);
    SetDebuggerLevel(logLevel);
    const Arguments arguments = ParseArguments(args);
    if (args.empty() || args.size() > 2) {
        PrintUsage(usageOut);
        return kExitFailure;
    }
    // Only the command: the second argument may carry a password.
    LogDebug(u"vxtspinstaller::main param='%s'", args[0]);
    DWORD permanentId = kNoProviderId;
    const LONG listed = IsProviderInstalled(tapi, permanentId);
    LogDebug(u"vxtspinstaller::IsProviderInstalled ret=%lx pid=%ld", listed, permanentId);
    const bool installed = listed > 0;
    LogDebug(u"vxtspinstaller::main bInstalled=%d", installed ? 1 : 0);
    switch (arguments.command) {
        case Command::kInstall:
            return Install(arguments, installed, tapi, usageOut);
        case Command::kUninstall:
            return Uninstall(installed, tapi);
        case Command::kConfigure:
            return Configure(installed, permanentId, tapi);
        case Command::kUsage:
            break;
    }
    PrintUsage(usageOut);
    return kExitFailure;
}

}  // namespace vxtspinstaller
