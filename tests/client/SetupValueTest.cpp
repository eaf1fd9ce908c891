// The installer's preset credentials: stored protected, never in the clear, read back only as
// the protected value this machine made.
#include "client/SetupValue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "client/RegistryPaths.h"
#include "platform/Registry.h"
#include "tests/support/ScopedMachineRoot.h"

namespace vxtest {
namespace {

// Reads the whole file as bytes and looks for `bytes` anywhere in it; a file that cannot be opened
// reads as empty and so holds nothing.
bool FileHolds(const std::filesystem::path& file, const std::string& bytes) {
    std::ifstream in(file, std::ios::binary);
    const std::string content((std::istreambuf_iterator<char>(in)), {});
    return content.find(bytes) != std::string::npos;
}

// The char16_t units as they lie in memory, in the host's byte order and without a NUL, so the
// search matches UTF-16 text stored as is.
std::string Utf16Bytes(std::u16string_view text) {
    return {reinterpret_cast<const char*>(text.data()), text.size() * sizeof(char16_t)};
}

// The round trip must succeed, the stored value must be REG_BINARY, and the password must appear
// in no file of the store, neither as single bytes nor as UTF-16.
TEST(SetupValueTest, TheCredentialsAreStoredProtectedAndReadBack) {
    ScopedMachineRoot root;
    ASSERT_EQ(korvex::WriteProtectedSetup(u"alice:Pa55word!:pbx.example.com"), ERROR_SUCCESS);
    EXPECT_EQ(korvex::ReadProtectedSetup(), u"alice:Pa55word!:pbx.example.com");

    platform::RegistryKey key;
    ASSERT_EQ(platform::RegistryKey::Open(korvex::kProviderKeyPath, key), ERROR_SUCCESS);
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
    ASSERT_EQ(key.QueryValue(korvex::kSetupValueName, &type, &data), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_BINARY);
    key.Close();
    // Not in the store's files in any encoding.
    for (const auto& entry : std::filesystem::directory_iterator(root.Path())) {
        SCOPED_TRACE(entry.path().filename().string());
        // Only regular files are searched; any directory under the root is skipped.
        if (!entry.is_regular_file()) continue;
        EXPECT_FALSE(FileHolds(entry.path(), "Pa55word!"));
        EXPECT_FALSE(FileHolds(entry.path(), Utf16Bytes(u"Pa55word!")));
    }
}

TEST(SetupValueTest, OnlyAProtectedValueOfThisMachineCounts) {
    ScopedMachineRoot root;
    platform::RegistryKey key;
    ASSERT_EQ(platform::RegistryKey::Create(korvex::kProviderKeyPath, key), ERROR_SUCCESS);
    EXPECT_FALSE(korvex::ReadProtectedSetup()) << "absent";

    ASSERT_EQ(key.SetString(korvex::kSetupValueName, u"alice:secret:pbx"), ERROR_SUCCESS);
    EXPECT_FALSE(korvex::ReadProtectedSetup()) << "in the clear";

    // 600 units are 1200 bytes of text, above the 1024-byte limit, so the value is written but
    // does not read back.
    ASSERT_EQ(korvex::WriteProtectedSetup(std::u16string(600, u'x')), ERROR_SUCCESS);
    EXPECT_FALSE(korvex::ReadProtectedSetup()) << "longer than 1024 bytes of text";

    // 511 units plus NUL make exactly 1024 bytes, the largest value that still reads back.
    ASSERT_EQ(korvex::WriteProtectedSetup(std::u16string(511, u'x')), ERROR_SUCCESS);
    EXPECT_EQ(korvex::ReadProtectedSetup(), std::u16string(511, u'x')) << "1024 bytes with its NUL";

    // The sealed bytes are copied into a second root, made last, so ReadProtectedSetup reads the
    // same bytes from that store and must refuse them there.
    std::vector<BYTE> sealed;
    ASSERT_EQ(key.GetBinary(korvex::kSetupValueName, sealed), ERROR_SUCCESS);
    ScopedMachineRoot otherMachine;
    platform::RegistryKey otherKey;
    ASSERT_EQ(platform::RegistryKey::Create(korvex::kProviderKeyPath, otherKey), ERROR_SUCCESS);
    ASSERT_EQ(otherKey.SetBinary(korvex::kSetupValueName, sealed), ERROR_SUCCESS);
    EXPECT_FALSE(korvex::ReadProtectedSetup()) << "protected on another machine";
}

}  // namespace
}  // namespace vxtest
