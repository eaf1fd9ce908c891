/*
 * Installs, configures and checks the provider for TAPI. ProviderInstall adds the device and
 * snapshots the provider key in an InstanceUndo before RecordInstance changes it. It then
 * configures the instance, and on failure restores the snapshot and only afterwards writes the
 * silent failure reason. ConfigureNewInstance deletes the setup value once it has been read, then
 * chooses the dialog or a silent configuration. ConfigureSilently logs in, stores the token and
 * only then saves the settings. CheckLine asks the provider, through the callback, for a line's
 * permanent id and looks it up in the first device.
 */
#include "vxtsp/UI/CTspUIApp.h"

#include <google/protobuf/message_lite.h>  // GOOGLE_PROTOBUF_VERIFY_VERSION

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "client/MessageFactory.h"
#include "client/RegistryPaths.h"
#include "client/SetupFailure.h"
#include "client/SetupValue.h"
#include "client/StringHelpers.h"
#include "framework/UIDataBlock.h"
#include "platform/Registry.h"
#include "platform/SecureClear.h"
#include "platform/WideText.h"
#include "tapi/TapiLineConstants.h"
#include "tapi/TapiResults.h"
#include "vxtsp/UI/ConfigLogin.h"
#include "vxtsp/UI/ConfigureFlow.h"
#include "vxtsp/UI/InstallationId.h"
#include "vxtsp/UI/ProviderEntry.h"
#include "vxtsp/UI/ProviderNames.h"
#include "vxtsp/UI/SettingsWriters.h"

namespace {

// What recording an instance changes in the provider key, kept as it was before, so that a
// failed install can put it back: the values DeviceCount and UsesTSPLib3 (type and bytes, or
// none when absent), or no provider key at all.
class InstanceUndo {
public:
    // The snapshot keeps only DeviceCount and UsesTSPLib3. Undo restores just these two, putting
    // back their type and bytes or deleting them if they were absent.
    explicit InstanceUndo(std::u16string_view providerName) : providerName_(providerName) {
        platform::RegistryKey provider;
        keyExisted_ = OpenProviderKey(provider);
        if (!keyExisted_) return;
        for (Saved& saved : saved_) {
            saved.present =
                provider.QueryValue(saved.name, &saved.type, &saved.data) == ERROR_SUCCESS;
        }
    }

    // Deletes the instance's entry in the telephony key and restores the provider key's values.
    void Undo(DWORD permanentProviderId) const {
        platform::RegistryKey telephony;
        // If the telephony key cannot be opened, nothing is undone.
        if (platform::RegistryKey::Open(vxtspui::kTelephonyKeyPath, telephony) != ERROR_SUCCESS) {
            return;
        }
        (void)telephony.DeleteValue(platform::WideFormat(u"Device%ld", permanentProviderId));
        if (!keyExisted_) {
            (void)telephony.DeleteTree(providerName_);
            return;
        }
        platform::RegistryKey provider;
        if (!OpenProviderKey(provider)) return;
        for (const Saved& saved : saved_) {
            if (saved.present) {
                (void)provider.SetValue(saved.name, saved.type, saved.data);
            } else {
                (void)provider.DeleteValue(saved.name);
            }
        }
    }

private:
    struct Saved {
        explicit Saved(std::u16string_view valueName) : name(valueName) {}
        // Views a string literal from saved_'s initializer, so it stays valid for the object's
        // whole life.
        std::u16string_view name;
        bool present = false;
        DWORD type = REG_NONE;
        std::vector<BYTE> data;
    };

    bool OpenProviderKey(platform::RegistryKey& provider) const {
        platform::RegistryKey telephony;
        return platform::RegistryKey::Open(vxtspui::kTelephonyKeyPath, telephony) ==
                   ERROR_SUCCESS &&
               telephony.OpenKey(providerName_, provider) == ERROR_SUCCESS;
    }

    const std::u16string providerName_;
    bool keyExisted_ = false;
    std::array<Saved, 2> saved_{Saved{u"DeviceCount"}, Saved{u"UsesTSPLib3"}};
};

}  // namespace

CTspUIApp::CTspUIApp() : CServiceProviderUI(std::u16string(vxtspui::kProviderName)) {
    GOOGLE_PROTOBUF_VERIFY_VERSION;
    korvex::RegisterUserInterfaceMessageClasses(korvex::MessageFactory::Instance());
}

CTspUIApp::~CTspUIApp() = default;

LONG CTspUIApp::ProviderConfig(DWORD /*permanentProviderId*/, HWND owner) {
    return vxtspui::RunConfigDialog(owner);
}

LONG CTspUIApp::ProviderInstall(DWORD permanentProviderId, HWND owner) {
    DWORD listedId = 0;
    // A non-zero result is returned before anything is added or recorded.
    if (const LONG found = vxtspui::FindProviderEntry(listedId); found != 0) return found;
    AddDevice(permanentProviderId);
    // Built after AddDevice but before RecordInstance, so the snapshot shows the key before this
    // install's changes. A failed RecordInstance returns without Undo.
    const InstanceUndo undo(ProviderName());
    if (const LONG recorded = RecordInstance(permanentProviderId); recorded != 0) return recorded;
    std::string silentFailure;
    const LONG configured = ConfigureNewInstance(owner, silentFailure);
    if (configured != 0) {
        undo.Undo(permanentProviderId);
        // After the undo, which may take the provider key away: the installer reads it there.
        if (!silentFailure.empty()) (void)korvex::WriteSetupFailure(silentFailure);
    }
    return configured;
}

LONG CTspUIApp::ConfigureNewInstance(HWND owner, std::string& silentFailure) {
    // Existence is checked apart from reading. A value that is present but unreadable gives
    // setupExists true and no setup, and fails silently instead of falling through to the dialog.
    const bool setupExists = korvex::SetupValueExists();
    std::optional<std::u16string> setup = korvex::ReadProtectedSetup();
    // The value may hold a password: it goes once looked at, readable or not, whatever comes
    // of it.
    (void)DeleteProfileEntry(0, korvex::kSetupValueName);
    if (setupExists && !setup) {
        // Left for an unattended install: no dialog may wait for a person.
        silentFailure = "the preset credentials could not be read";
        return LINEERR_OPERATIONFAILED;
    }
    if (!setup || setup->empty()) return vxtspui::RunConfigDialog(owner);
    if (const std::string problem = korvex::SetupTextProblem(*setup); !problem.empty()) {
        platform::SecureClear(*setup);
        silentFailure = "the preset credentials are malformed: " + problem;
        return LINEERR_OPERATIONFAILED;
    }
    // Split at ':' as a stream reads delimited fields: "a:b:c:" is three pieces.
    std::vector<std::u16string> pieces = korvex::SplitAt(std::u16string_view(*setup), u':');
    platform::SecureClear(*setup);
    const LONG result = ConfigureSilently(pieces, silentFailure);
    for (std::u16string& piece : pieces) platform::SecureClear(piece);
    return result;
}

LONG CTspUIApp::ConfigureSilently(const std::vector<std::u16string>& pieces, std::string& failure) {
    ConfigSettings settings;
    // Expects at least three pieces. ConfigureNewInstance calls this only after SetupTextProblem
    // found no problem.
    settings.userName = pieces[0];
    settings.password = pieces[1];
    settings.server = pieces[2];
    const std::u16string installationId = vxtspui::GetInstallationId();
    std::vector<korvex::UserEntry> users;
    ConfigLogin login;
    const bool loggedIn = login.Login(settings, installationId, users, settings.isSupervisor);
    // The password copy is cleared right after Login, whatever Login returned.
    settings.ClearPassword();
    // A login whose token cannot be stored fails too. In both cases the failure text is taken from
    // the login.
    if (!loggedIn || !login.StoreToken()) {
        failure = login.FailureText();
        return LINEERR_OPERATIONFAILED;
    }
    // Settings are saved only after the token has been stored, so a failure above leaves them
    // untouched.
    vxtspui::SaveSettings(settings, users, installationId);
    return 0;
}

LONG CTspUIApp::CheckLine(DWORD lineDeviceId) {
    if (Callback() == nullptr) return LINEERR_OPERATIONFAILED;
    // Asks the provider, through the callback, for the permanent id of the line device.
    UIDataBlock block{UIDATA_GET_PERMANENT_ID, lineDeviceId};
    if (Callback()(lineDeviceId, TUISPIDLL_OBJECT_LINEID, &block, sizeof(block)) != 0) {
        return LINEERR_OPERATIONFAILED;
    }
    // A reply whose code is not UIDATA_PERMANENT_ID yields 0, which then matches only a line with
    // permanent id 0.
    const DWORD permanentLineId = block.dwCode == UIDATA_PERMANENT_ID ? block.dwValue : 0;
    // Only the first device's lines are searched.
    const CTSPUIDevice* device = GetDeviceByIndex(0);
    if (device == nullptr) return LINEERR_OPERATIONFAILED;
    return device->FindLineByPermanentId(static_cast<std::int32_t>(permanentLineId)) != nullptr
               ? 0
               : LINEERR_OPERATIONFAILED;
}
