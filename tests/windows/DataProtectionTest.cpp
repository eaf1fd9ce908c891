// The system's machine-scope data protection as the provider and the installer use it, on the
// system's own registry (the Wine prefix's in the tests): what is protected comes back
// unchanged, is not in the clear, and a changed or cut protected value does not unprotect.
// Here rather than with ScopedMachineRoot: under Wine the system's data protection keeps its key
// below HKEY_LOCAL_MACHINE, which ScopedMachineRoot redirects.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "client/RegistryPaths.h"
#include "client/SetupValue.h"
#include "platform/DataProtection.h"
#include "platform/Registry.h"
#include "platform/SecureClear.h"

namespace vxtest {
namespace {

std::vector<BYTE> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

bool Contains(const std::vector<BYTE>& haystack, const std::vector<BYTE>& needle) {
    return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) !=
           haystack.end();
}

TEST(WindowsDataProtectionTest, ProtectedDataComesBackUnchangedAndChangedDataDoesNot) {
    const std::vector<BYTE> secret = Bytes("alice:Secret123:pbx.example.com");
    const auto sealed = platform::ProtectForMachine(secret);
    ASSERT_TRUE(sealed);
    EXPECT_FALSE(Contains(*sealed, Bytes("Secret123")));
    EXPECT_EQ(platform::UnprotectForMachine(*sealed), secret);
    // The system's blob ends with its signature; which header bytes it covers is the system's
    // business (Wine's covers fewer than Windows').
    std::vector<BYTE> changed = *sealed;
    changed.back() ^= 0x01;
    EXPECT_FALSE(platform::UnprotectForMachine(changed));
    EXPECT_FALSE(platform::UnprotectForMachine({sealed->data(), sealed->size() - 8}));
    EXPECT_FALSE(platform::UnprotectForMachine({}));

    std::vector<BYTE> wiped = secret;
    platform::SecureClearBytes(wiped.data(), wiped.size());
    EXPECT_EQ(wiped, std::vector<BYTE>(secret.size(), 0));
}

// The installer's `setup` value in the system's registry: the longest text fits whatever the
// system's protection adds, a longer one counts as absent.
TEST(WindowsDataProtectionTest, TheSetupValueIsStoredProtectedAndReadBack) {
    ASSERT_EQ(korvex::WriteProtectedSetup(u"alice:Pa55word!:pbx.example.com"), ERROR_SUCCESS);
    EXPECT_EQ(korvex::ReadProtectedSetup(), u"alice:Pa55word!:pbx.example.com");
    platform::RegistryKey key;
    ASSERT_EQ(platform::RegistryKey::Open(korvex::kProviderKeyPath, key), ERROR_SUCCESS);
    DWORD type = REG_NONE;
    std::vector<BYTE> stored;
    ASSERT_EQ(key.QueryValue(korvex::kSetupValueName, &type, &stored), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_BINARY);
    const std::u16string password = u"Pa55word!";
    EXPECT_FALSE(
        Contains(stored, {reinterpret_cast<const BYTE*>(password.data()),
                          reinterpret_cast<const BYTE*>(password.data() + password.size())}));

    ASSERT_EQ(korvex::WriteProtectedSetup(std::u16string(511, u'x')), ERROR_SUCCESS);
    EXPECT_EQ(korvex::ReadProtectedSetup(), std::u16string(511, u'x')) << "1024 bytes with its NUL";
    ASSERT_EQ(korvex::WriteProtectedSetup(std::u16string(512, u'x')), ERROR_SUCCESS);
    EXPECT_FALSE(korvex::ReadProtectedSetup()) << "longer than 1024 bytes of text";
    EXPECT_EQ(key.DeleteValue(korvex::kSetupValueName), ERROR_SUCCESS);
}

}  // namespace
}  // namespace vxtest
