/*
 * Checks how the machine root and machine facts are found: the root variable wins, an empty
 * variable falls back to a directory under HOME created owner-only, and a path that cannot be
 * created gives no root. ScopedVariable changes the process environment and restores the earlier
 * value when destroyed, so each test leaves it as it found it.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include "platform/MachineRoot.h"
#include "tests/support/ScopedMachineRoot.h"

namespace platform {
namespace {

// Sets or unsets one environment variable for its lifetime.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const char* value) : name_(name) {
        // The earlier value is copied before setenv, because the pointer getenv returned may not
        // survive a later change to the environment.
        if (const char* previous = std::getenv(name)) previous_ = previous;
        if (value != nullptr) {
            setenv(name, value, /*overwrite=*/1);
        } else {
            unsetenv(name);
        }
    }
    ~ScopedVariable() {
        if (previous_) {
            setenv(name_, previous_->c_str(), /*overwrite=*/1);
        } else {
            unsetenv(name_);
        }
    }

private:
    const char* name_;
    std::optional<std::string> previous_;
};

// Keeps only the permission bits, so a directory with mode 040700 gives 0700; a failed stat is
// reported and, with info zeroed, yields 0.
mode_t PermissionsOf(const std::filesystem::path& path) {
    struct stat info {};
    EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 0777;
}

TEST(MachineRootTest, RootComesFromTheVariableAndHoldsTheWindowsDirectories) {
    vxtest::ScopedMachineRoot root;
    EXPECT_EQ(MachineRoot(), root.Path());
    EXPECT_EQ(WindowsDirectory(), root.Path() / "Windows");
    EXPECT_EQ(SystemDirectory(), root.Path() / "Windows" / "System32");
    EXPECT_TRUE(std::filesystem::is_directory(root.Path() / "Windows" / "System32"));
}

TEST(MachineRootTest, WithoutTheVariableTheRootIsCreatedOwnerOnlyUnderHome) {
    vxtest::ScopedMachineRoot scratch;  // a temporary home
    const auto home = scratch.Path() / "home";
    ScopedVariable home_variable("HOME", home.c_str());
    ScopedVariable root_variable(kMachineRootVariable, "");  // empty counts as unset

    const auto expected = home / ".local" / "share" / "vxtapi" / "machine";
    EXPECT_EQ(MachineRoot(), expected);
    EXPECT_EQ(PermissionsOf(expected), 0700u);
}

// An ordinary file as the parent makes creating a directory below it fail; SystemDirectory, built
// on the root, then fails too.
TEST(MachineRootTest, AnUncreatableRootGivesNoRoot) {
    vxtest::ScopedMachineRoot scratch;
    const auto file = scratch.Path() / "file";
    std::filesystem::create_directories(scratch.Path());
    { std::ofstream touch(file); }
    ScopedVariable root_variable(kMachineRootVariable, (file / "below").c_str());
    EXPECT_EQ(MachineRoot(), std::nullopt);
    EXPECT_EQ(SystemDirectory(), std::nullopt);
}

TEST(MachineRootTest, ComputerNameCanBeInjectedOrMadeToFail) {
    {
        ScopedVariable name(kComputerNameVariable, "WORKSTATION7");
        EXPECT_EQ(ComputerName(), std::u16string(u"WORKSTATION7"));
    }
    {
        ScopedVariable name(kComputerNameVariable, "");
        EXPECT_EQ(ComputerName(), std::nullopt);
    }
    // With the variable unset, the real host name is used and must not be empty.
    ScopedVariable name(kComputerNameVariable, nullptr);
    const auto host = ComputerName();
    ASSERT_TRUE(host.has_value());
    EXPECT_FALSE(host->empty());
}

TEST(MachineRootTest, OsVersionTextCanBeInjected) {
    {
        ScopedVariable version(kOsVersionVariable, "10.0.19045");
        EXPECT_EQ(OsVersionText(), u"10.0.19045");
    }
    ScopedVariable version(kOsVersionVariable, nullptr);
    EXPECT_FALSE(OsVersionText().empty());
}

}  // namespace
}  // namespace platform
