#include "installer/Installer.h"

#include <optional>
#include <string>

#include "client/RegistryPaths.h"
#include "client/SetupFailure.h"
#include "installer/CommandLine.h"
#include "installer/EventLogSource.h"
#include "installer/PresetCredentials.h"
#include "installer/ProviderRegistration.h"
#include "platform/Registry.h"
#include "platform/RegistryTree.h"
#include "platform/SecureClear.h"
#include "platform/WideText.h"

namespace vxtspinstaller {
namespace {

// The preset credentials' text, wiped when it goes.
struct SetupText {
    std::optional<std::u16string> text;
    ~SetupText() {
        if (text) platform::SecureClear(*text);
    }
};

// Says in one error entry why TAPI did not add the provider: the reason the user-interface
// library left for a silent configuration, or TAPI's error.
void ReportInstallFailure(LONG added) {
    if (const std::optional<std::string> reason = korvex::TakeSetupFailure()) {
        LogError(u"vxtspinstaller: the install failed: %s", platform::Utf8ToUtf16(*reason));
        return;
    }
    LogError(u"vxtspinstaller: the install failed: TAPI did not add %s, error=%lx",
             kProviderFileName, added);
}

int Install(const Arguments& arguments, bool installed, TapiProviderCalls& tapi,
            std::ostream& usageOut) {
    SetupText setup;
    // Checked before anything is written.
    if (!installed && arguments.extra) {
        setup.text = CheckedSetupText(*arguments.extra);
        if (!setup.text) {
            PrintUsage(usageOut);
            return kExitFailure;
        }
    }
    if (!_registerEventLogSource())
        LogError(u"vxtspinstaller: failed to register event log source");
    if (installed) return kExitSuccess;
    ScopedSetup stored;
    if (setup.text && stored.Store(*setup.text) != ERROR_SUCCESS) return kExitFailure;
    // A reason an earlier run left is not this run's.
    (void)korvex::TakeSetupFailure();
    const LONG added = Installprovider(tapi);
    if (added == 0) return kExitSuccess;
    ReportInstallFailure(added);
    return kExitFailure;
}

// Deletes Software\korvexTapi with everything below it; what cannot be deleted stays.
void DeleteSettings() {
    platform::RegistryKey machine;
    if (platform::RegistryKey::OpenLocalMachine(machine) != ERROR_SUCCESS) return;
    platform::DeleteKeyTree(machine, korvex::kSettingsKeyPath);
}

int Uninstall(bool installed, TapiProviderCalls& tapi) {
    _unregisterEventLogSource();
    if (!installed) {
        LogError(u"vxtspinstaller: %s is not installed: nothing to remove", kProviderFileName);
        return kExitFailure;
    }
    if (!UnInstallProvider(tapi)) {
        LogError(u"vxtspinstaller: TAPI did not remove %s: the settings are kept",
                 kProviderFileName);
        return kExitFailure;
    }
    DeleteSettings();
    return kExitSuccess;
}

// Runs the listed instance's configuration (its user-interface library's dialogs, shown by the
// desktop's dialog host).
int Configure(bool installed, DWORD permanentId, TapiProviderCalls& tapi) {
    if (!installed) {
        LogError(u"vxtspinstaller: %s is not installed: nothing to configure", kProviderFileName);
        return kExitFailure;
    }
    const LONG result = tapi.ConfigProvider(nullptr, permanentId);
    LogDebug(u"vxtspinstaller::Configure lineConfigProvider ret=%lx", result);
    if (result == 0) return kExitSuccess;
    LogError(
        u"vxtspinstaller: the configuration was cancelled or failed, error=%lx: nothing was "
        u"changed",
        result);
    return kExitFailure;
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
