// Machine-scope data protection: what is protected comes back only on the machine that
// protected it, unchanged, and the machine key is used only from an owner-only file.
#include "platform/DataProtection.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/ScopedMachineRoot.h"

namespace vxtest {
namespace {

// Copies the characters as bytes, with no terminator.
std::vector<BYTE> Text(std::string_view text) { return {text.begin(), text.end()}; }

// Finds `needle` as one contiguous run inside `haystack`.
bool Contains(const std::vector<BYTE>& haystack, const std::vector<BYTE>& needle) {
    return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) !=
           haystack.end();
}

// Each test gets its own machine root, so the key file starts out absent and is made by the first
// protection.
class DataProtectionTest : public ::testing::Test {
protected:
    std::filesystem::path KeyFile() const { return root_.Path() / platform::kMachineKeyFileName; }

    ScopedMachineRoot root_;
};

TEST_F(DataProtectionTest, ProtectedDataComesBackUnchangedAndIsNotInTheClear) {
    const std::vector<BYTE> secret = Text("alice:Secret123:pbx.example.com");
    const auto sealed = platform::ProtectForMachine(secret);
    ASSERT_TRUE(sealed);
    // The plain-text password must not appear anywhere in the protected block.
    EXPECT_FALSE(Contains(*sealed, Text("Secret123")));
    EXPECT_EQ(platform::UnprotectForMachine(*sealed), secret);
    // Each protection has a nonce of its own.
    EXPECT_NE(platform::ProtectForMachine(secret), sealed);
    // An empty input survives the round trip as an empty vector.
    EXPECT_EQ(platform::UnprotectForMachine(*platform::ProtectForMachine({})),
              std::vector<BYTE>{});

    struct stat status {};
    // The first protection wrote the key file as owner-only (0600) and exactly 32 bytes long.
    ASSERT_EQ(stat(KeyFile().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    EXPECT_EQ(status.st_size, 32);
}

TEST_F(DataProtectionTest, AChangedOrForeignBlockDoesNotUnprotect) {
    const std::vector<BYTE> sealed = *platform::ProtectForMachine(Text("password"));
    struct Case {
        const char* name;
        std::size_t flip;  // the byte changed
    };
    // Each offset lies in the part of the block its case names. The last byte falls in the tag.
    const Case cases[] = {{"header", 0},        {"format", 4},           {"nonce", 6},
                          {"ciphertext", 18},   {"tag", sealed.size() - 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<BYTE> changed = sealed;
        // One flipped bit anywhere in the block must make unprotection fail.
        changed[c.flip] ^= 0x01;
        EXPECT_FALSE(platform::UnprotectForMachine(changed));
    }
    for (const std::size_t size : {std::size_t{0}, std::size_t{5}, sealed.size() - 1}) {
        SCOPED_TRACE(size);
        // A block cut short fails at every tested length, including one byte short.
        EXPECT_FALSE(platform::UnprotectForMachine({sealed.data(), size}));
    }
    // Another machine has another key.
    ScopedMachineRoot otherMachine;
    ASSERT_TRUE(platform::ProtectForMachine(Text("x")));
    EXPECT_FALSE(platform::UnprotectForMachine(sealed));
}

TEST_F(DataProtectionTest, AKeyFileOthersCanReachOrThatIsNotAPlainKeyIsNotUsed) {
    const std::vector<BYTE> sealed = *platform::ProtectForMachine(Text("password"));
    struct Case {
        const char* name;
        std::function<void()> spoil;
    };
    const std::filesystem::path key = KeyFile();
    const std::filesystem::path saved = root_.Path() / "saved.key";
    const Case cases[] = {
        {"readable by the group", [&] { std::filesystem::permissions(key, std::filesystem::perms(0640)); }},
        {"readable by everybody", [&] { std::filesystem::permissions(key, std::filesystem::perms(0604)); }},
        {"a symbolic link", [&] {
             // The key moves away and a link comes back under the old name, so the content is
             // unchanged but the path is no longer a plain file.
             std::filesystem::rename(key, root_.Path() / "elsewhere.key");
             std::filesystem::create_symlink(root_.Path() / "elsewhere.key", key);
         }},
        {"another size", [&] { std::ofstream(key, std::ios::app) << 'x'; }},
    };
    // A saved copy lets each case restore the good key afterwards.
    std::filesystem::copy_file(key, saved);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.spoil();
        EXPECT_FALSE(platform::UnprotectForMachine(sealed));
        // Protection also refuses, so a spoiled key file is not silently replaced by a new key.
        EXPECT_FALSE(platform::ProtectForMachine(Text("y"))) << "nor replaced";
        std::filesystem::remove(key);
        std::filesystem::copy_file(saved, key);
        std::filesystem::permissions(key, std::filesystem::perms(0600));
        ASSERT_TRUE(platform::UnprotectForMachine(sealed));
    }
}

// Eight threads protect at once with no key yet on disk. Every block opening afterwards shows that
// all of them used the same key.
TEST_F(DataProtectionTest, ConcurrentFirstProtectionsAgreeOnOneKey) {
    std::vector<std::optional<std::vector<BYTE>>> sealed(8);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < sealed.size(); ++i) {
        threads.emplace_back([&sealed, i] { sealed[i] = platform::ProtectForMachine(Text("z")); });
    }
    for (std::thread& thread : threads) thread.join();
    for (const auto& one : sealed) {
        ASSERT_TRUE(one);
        EXPECT_EQ(platform::UnprotectForMachine(*one), Text("z"));
    }
}

}  // namespace
}  // namespace vxtest
