// The settings writers: what SaveSettings leaves in the registry, what LoadSettings reads back,
// the deletions, and the installation id.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/ApiTokenStore.h"
#include "client/Settings.h"
#include "platform/Registry.h"
#include "tests/support/ScopedMachineRoot.h"
#include "tests/ui/RegistryProbe.h"
#include "vxtsp/UI/InstallationId.h"
#include "vxtsp/UI/SettingsWriters.h"

namespace {

using korvex::UserEntry;
using uitest::kSettingsKey;
using uitest::kUsersKey;

// The password is set so the registry search can prove that SaveSettings leaves it out.
ConfigSettings Settings() {
    ConfigSettings settings;
    settings.userName = u"agent@acme";
    settings.password = u"never-stored";
    settings.server = u"pbx.korvex.test";
    settings.isSupervisor = true;
    settings.doE123 = false;
    return settings;
}

// The users are not in name order, so the tests show the vector's order is kept: User0 is carol.
const std::vector<UserEntry> kThreeUsers = {
    {u"carol", u"Carol C", u"102"}, {u"alice", u"Alice A", u"100"}, {u"bob", u"Bob B", u"101"}};

class SettingsWritersTest : public ::testing::Test {
protected:
    vxtest::ScopedMachineRoot root_;
};

// Booleans are stored as DWORD 1 or 0, UserCount is the vector's size, and each user goes under
// kUsersKey\UserN.
TEST_F(SettingsWritersTest, SaveWritesEveryValueAndTheUsersInTheVectorsOrder) {
    vxtspui::SaveSettings(Settings(), kThreeUsers, u"0123456789ABCDEF0123456789ABCDEF");
    EXPECT_EQ(uitest::ReadText(kSettingsKey, u"UserName"), u"agent@acme");
    EXPECT_EQ(uitest::ReadText(kSettingsKey, u"Server"), u"pbx.korvex.test");
    EXPECT_EQ(uitest::ReadDword(kSettingsKey, u"isSupervisor"), 1u);
    EXPECT_EQ(uitest::ReadDword(kSettingsKey, u"doE123"), 0u);
    EXPECT_EQ(uitest::ReadDword(kSettingsKey, u"UserCount"), 3u);
    EXPECT_EQ(uitest::ReadText(kSettingsKey, u"InstallationId"),
              u"0123456789ABCDEF0123456789ABCDEF");
    for (std::size_t index = 0; index < kThreeUsers.size(); ++index) {
        SCOPED_TRACE(index);
        // Adding the index to '0' builds names only for indices below 10, which covers three
        // users.
        const std::u16string key = std::u16string(kUsersKey) + u"\\User" +
                                   std::u16string(1, static_cast<char16_t>(u'0' + index));
        EXPECT_EQ(uitest::ReadText(key, u"UserName"), kThreeUsers[index].userName);
        EXPECT_EQ(uitest::ReadText(key, u"DisplayName"), kThreeUsers[index].displayName);
        EXPECT_EQ(uitest::ReadText(key, u"Extension"), kThreeUsers[index].extension);
    }
    // The provider reads them with its own readers.
    EXPECT_EQ(korvex::ReadUserSetting(u"korvexTessivarTAPI", 1, u"UserName"), u"alice");
    // No key name, value name or data anywhere holds the password.
    EXPECT_FALSE(uitest::RegistryHolds(u"never-stored"));
}

TEST_F(SettingsWritersTest, LoadReadsBackWhatWasSavedWithoutThePassword) {
    const ConfigSettings saved = Settings();
    vxtspui::SaveSettings(saved, kThreeUsers, u"ABCDEF0123456789ABCDEF0123456789");
    ConfigSettings loaded;
    std::vector<UserEntry> users;
    std::u16string installationId;
    vxtspui::LoadSettings(loaded, users, installationId);
    EXPECT_EQ(loaded.userName, saved.userName);
    EXPECT_EQ(loaded.server, saved.server);
    // Nothing is read into password, since nothing was stored.
    EXPECT_TRUE(loaded.password.empty());
    EXPECT_TRUE(loaded.isSupervisor);
    EXPECT_FALSE(loaded.doE123);
    EXPECT_EQ(users, kThreeUsers);
    EXPECT_EQ(installationId, u"ABCDEF0123456789ABCDEF0123456789");
}

// SaveSettings rewrites UserCount and User0 up to the count minus one, but never deletes higher
// user keys. Only DeleteUserTree beforehand removes stale ones.
TEST_F(SettingsWritersTest, ConfigurationDeletesTheUsersFirstWhileASilentSaveLeavesOldOnes) {
    vxtspui::SaveSettings(Settings(), kThreeUsers, u"id");
    // A configuration through the dialogs deletes the user keys, then saves.
    ASSERT_TRUE(vxtspui::DeleteUserTree(u"korvexTessivarTAPI"));
    vxtspui::SaveSettings(Settings(), {kThreeUsers[0], kThreeUsers[1]}, u"id");
    EXPECT_EQ(uitest::Subkeys(kUsersKey), (std::vector<std::u16string>{u"User0", u"User1"}));
    // A silent install saves without deleting: User1 stays behind UserCount 0.
    vxtspui::SaveSettings(Settings(), {}, u"id");
    // UserCount says 0 while User0 and User1 remain from the save before.
    EXPECT_EQ(uitest::ReadDword(kSettingsKey, u"UserCount"), 0u);
    EXPECT_EQ(uitest::Subkeys(kUsersKey), (std::vector<std::u16string>{u"User0", u"User1"}));
}

// UserCount alone decides how many entries come back. A missing user key or value becomes an empty
// string.
TEST_F(SettingsWritersTest, LoadGivesEmptyEntriesForMissingUserKeys) {
    uitest::WriteDword(kSettingsKey, u"UserCount", 2);
    uitest::WriteText(std::u16string(kUsersKey) + u"\\User0", u"UserName", u"alice");
    ConfigSettings loaded;
    std::vector<UserEntry> users;
    std::u16string installationId;
    vxtspui::LoadSettings(loaded, users, installationId);
    ASSERT_EQ(users.size(), 2u);
    EXPECT_EQ(users[0], (UserEntry{u"alice", u"", u""}));
    EXPECT_EQ(users[1], (UserEntry{u"", u"", u""}));
}

TEST_F(SettingsWritersTest, DeleteApiTokenRemovesOnlyTheOlderLocation) {
    // DeleteApiToken returns false both when the settings key is missing and when the AuthToken
    // value is missing.
    EXPECT_FALSE(vxtspui::DeleteApiToken());  // no settings key
    uitest::WriteText(kSettingsKey, u"Server", u"x");
    EXPECT_FALSE(vxtspui::DeleteApiToken());  // no value
    platform::RegistryKey settings;
    ASSERT_EQ(platform::RegistryKey::Open(kSettingsKey, settings), ERROR_SUCCESS);
    const BYTE old[] = {'o', 'l', 'd'};
    ASSERT_EQ(settings.SetBinary(u"AuthToken", old), ERROR_SUCCESS);
    // The token written here lives where DeleteApiToken does not reach, so it still reads back
    // after the delete.
    ASSERT_TRUE(korvex::WriteApiToken("current"));
    EXPECT_TRUE(vxtspui::DeleteApiToken());
    EXPECT_FALSE(uitest::ValueExists(kSettingsKey, u"AuthToken"));
    EXPECT_EQ(korvex::ReadApiToken(), "current");
}

TEST_F(SettingsWritersTest, WritersCreateTheirKeysAndReportOnlyKeyFailures) {
    EXPECT_TRUE(vxtspui::WriteSettingString(u"Server", u"a"));
    EXPECT_TRUE(vxtspui::WriteSettingDword(u"doE123", 1));
    // The user setting lands in kSettingsKey\Sub\User7.
    EXPECT_TRUE(vxtspui::WriteUserSetting(u"Sub", 7, u"Extension", u"107"));
    EXPECT_EQ(uitest::ReadText(std::u16string(kSettingsKey) + u"\\Sub\\User7", u"Extension"),
              u"107");
    // A user key name beyond the registry's limit cannot be created.
    EXPECT_FALSE(vxtspui::WriteUserSetting(std::u16string(300, u'x'), 0, u"UserName", u"a"));
    // Deleting a tree that does not exist counts as success.
    EXPECT_TRUE(vxtspui::DeleteUserTree(u"NoSuchKey"));
}

// With nothing stored, each call returns a new id of 32 upper-case hex digits and stores none of
// them. A stored value has its braces and hyphens stripped.
TEST_F(SettingsWritersTest, InstallationIdIsStoredIdWithoutPunctuationOrANewOneEachTime) {
    const std::u16string first = vxtspui::GetInstallationId();
    const std::u16string second = vxtspui::GetInstallationId();
    for (const std::u16string& id : {first, second}) {
        ASSERT_EQ(id.size(), 32u);
        for (char16_t unit : id) {
            EXPECT_TRUE((unit >= u'0' && unit <= u'9') || (unit >= u'A' && unit <= u'F'));
        }
    }
    EXPECT_NE(first, second);
    EXPECT_FALSE(uitest::ValueExists(kSettingsKey, u"InstallationId"));

    uitest::WriteText(kSettingsKey, u"InstallationId", u"{6B29FC40-CA47-1067-B31D-00DD010662DA}");
    // The stored text of 38 characters loses two braces and four hyphens, which leaves 32.
    EXPECT_EQ(vxtspui::GetInstallationId(), u"6B29FC40CA471067B31D00DD010662DA");
}

}  // namespace
