/*
 * Writes the settings values and per-user subkeys, and reads them back. Each writer opens or
 * creates its key and ignores the value write's result, so true only reports that the key could be
 * had. SaveSettings writes the user subkeys before UserCount. LoadSettings reads UserCount subkeys
 * back in index order.
 */
#include "vxtsp/UI/SettingsWriters.h"

#include "client/RegistryPaths.h"
#include "client/Settings.h"
#include "platform/Registry.h"
#include "platform/WideText.h"
#include "vxtsp/UI/InstallationId.h"
#include "vxtsp/UI/ProviderNames.h"

namespace vxtspui {
namespace {

// For example, index 3 gives "User3".
std::u16string UserKeyName(DWORD index) { return u"User" + platform::WideFormat(u"%u", index); }

}  // namespace

bool WriteSettingString(std::u16string_view valueName, std::u16string_view text) {
    platform::RegistryKey settings;
    if (platform::RegistryKey::Create(korvex::kSettingsKeyPath, settings) != ERROR_SUCCESS) {
        return false;
    }
    (void)settings.SetString(valueName, text);
    return true;
}

bool WriteSettingDword(std::u16string_view valueName, DWORD value) {
    platform::RegistryKey settings;
    if (platform::RegistryKey::Create(korvex::kSettingsKeyPath, settings) != ERROR_SUCCESS) {
        return false;
    }
    (void)settings.SetDword(valueName, value);
    return true;
}

bool WriteUserSetting(std::u16string_view subKey, DWORD index, std::u16string_view valueName,
                      std::u16string_view text) {
    platform::RegistryKey settings;
    platform::RegistryKey provider;
    platform::RegistryKey user;
    // Short-circuits at the first key that fails; each key is created below the one before it.
    if (platform::RegistryKey::Create(korvex::kSettingsKeyPath, settings) != ERROR_SUCCESS ||
        settings.CreateKey(subKey, provider) != ERROR_SUCCESS ||
        provider.CreateKey(UserKeyName(index), user) != ERROR_SUCCESS) {
        return false;
    }
    (void)user.SetString(valueName, text);
    return true;
}

bool DeleteUserTree(std::u16string_view subKey) {
    platform::RegistryKey settings;
    if (platform::RegistryKey::Open(korvex::kSettingsKeyPath, settings) != ERROR_SUCCESS) {
        return false;
    }
    (void)settings.DeleteTree(subKey);
    return true;
}

bool DeleteApiToken() {
    platform::RegistryKey settings;
    if (platform::RegistryKey::Open(korvex::kSettingsKeyPath, settings) != ERROR_SUCCESS) {
        return false;
    }
    // Unlike the writers, the result here is that of the deletion itself.
    return settings.DeleteValue(korvex::kApiTokenValueName) == ERROR_SUCCESS;
}

void SaveSettings(const ConfigSettings& settings, const std::vector<korvex::UserEntry>& users,
                  std::u16string_view installationId) {
    WriteSettingString(u"UserName", settings.userName);
    WriteSettingString(u"Server", settings.server);
    WriteSettingDword(u"isSupervisor", settings.isSupervisor ? 1 : 0);
    WriteSettingDword(u"doE123", settings.doE123 ? 1 : 0);
    // Users are saved in vector order: users[0] becomes User0.
    for (DWORD index = 0; index < users.size(); ++index) {
        const korvex::UserEntry& user = users[index];
        WriteUserSetting(kProviderName, index, u"UserName", user.userName);
        WriteUserSetting(kProviderName, index, u"DisplayName", user.displayName);
        WriteUserSetting(kProviderName, index, u"Extension", user.extension);
    }
    WriteSettingDword(u"UserCount", static_cast<DWORD>(users.size()));
    // Persisting the id here is what makes later GetInstallationId calls return this same id
    // instead of a new one.
    WriteSettingString(u"InstallationId", installationId);
}

void LoadSettings(ConfigSettings& settings, std::vector<korvex::UserEntry>& users,
                  std::u16string& installationId) {
    settings.userName = korvex::ReadSettingString(u"UserName");
    settings.server = korvex::ReadSettingString(u"Server");
    settings.isSupervisor = korvex::ReadSettingDword(u"isSupervisor") != 0;
    settings.doE123 = korvex::ReadSettingDword(u"doE123") != 0;
    // A missing UserCount reads as 0, giving no users.
    const DWORD count = korvex::ReadSettingDword(u"UserCount");
    for (DWORD index = 0; index < count; ++index) {
        korvex::UserEntry user;
        user.displayName = korvex::ReadUserSetting(kProviderName, index, u"DisplayName");
        user.userName = korvex::ReadUserSetting(kProviderName, index, u"UserName");
        user.extension = korvex::ReadUserSetting(kProviderName, index, u"Extension");
        // Users are appended, so entries already in the caller's vector stay in front of them.
        users.push_back(std::move(user));
    }
    installationId = GetInstallationId();
}

}  // namespace vxtspui
