// Named shared memory, semaphores and events on Linux: the cases every system shares
// (tests/support/NamedObjectCases.h), and one object per name and machine root, private to its
// owner, gone with its last opener, made again when its creator died before filling it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/NamedObjects.h"
#include "tests/support/NamedObjectCases.h"
#include "tests/support/ScopedMachineRoot.h"

namespace vxtest {
namespace {

using platform::NamedSharedMemory;

class NamedObjectsTest : public testing::Test {
protected:
    // The POSIX shared-memory file of `name` in this test's machine root.
    std::filesystem::path BackingFile(const std::string& name) const {
        struct stat info {};
        EXPECT_EQ(::stat(root_.Path().c_str(), &info), 0);
        char prefix[64];
        std::snprintf(prefix, sizeof prefix, "vxtapi-%llx-%llx-",
                      static_cast<unsigned long long>(info.st_dev),
                      static_cast<unsigned long long>(info.st_ino));
        return std::filesystem::path("/dev/shm") / (prefix + name);
    }

    ScopedMachineRoot root_;
};

// The machine root keeps these names apart from every other test's: no prefix.
TEST_F(NamedObjectsTest, OneMemoryPerName) { named_objects::ExpectOneMemoryPerName(u""); }

TEST_F(NamedObjectsTest, SemaphoreWaitsAreBoundedAndReleasesStopAtTheMaximum) {
    named_objects::ExpectSemaphoreWaitsBoundedAndReleasesCapped(u"");
}

TEST_F(NamedObjectsTest, EventsReachEveryOpenerAndAStopEndsTheWait) {
    named_objects::ExpectEventsReachEveryOpenerAndAStopEndsTheWait(u"");
}

TEST_F(NamedObjectsTest, ForeignNamesAreRefused) { named_objects::ExpectForeignNamesRefused(u""); }

TEST_F(NamedObjectsTest, ThePrivateBackingFileGoesWithTheLastOpener) {
    auto first = NamedSharedMemory::CreateOrOpen(u"Region", 4096, nullptr);
    auto second = NamedSharedMemory::CreateOrOpen(u"Region", 4096, nullptr);
    ASSERT_TRUE(first && second);
    const std::filesystem::path file = BackingFile("Region");
    ASSERT_TRUE(std::filesystem::exists(file));
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    first.reset();
    EXPECT_TRUE(std::filesystem::exists(file));
    second.reset();
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(NamedObjectsTest, AnExistingMemoryOfAnotherSizeOrNotPrivateIsRefused) {
    auto memory = NamedSharedMemory::CreateOrOpen(u"Squatted", 64, nullptr);
    ASSERT_TRUE(memory);
    // Another size is refused (Windows refuses only a mapping smaller than its page-rounded size).
    EXPECT_FALSE(NamedSharedMemory::CreateOrOpen(u"Squatted", 128, nullptr));
    // Opened up to the group and others (as an object another user planted would be): refused.
    ASSERT_EQ(::chmod(BackingFile("Squatted").c_str(), 0666), 0);
    EXPECT_FALSE(NamedSharedMemory::CreateOrOpen(u"Squatted", 64, nullptr));
    ASSERT_EQ(::chmod(BackingFile("Squatted").c_str(), 0600), 0);
    EXPECT_TRUE(NamedSharedMemory::CreateOrOpen(u"Squatted", 64, nullptr));
}

TEST_F(NamedObjectsTest, AnObjectLeftEmptyByACreatorThatDiedIsMadeAgain) {
    const std::string name = BackingFile("Orphan").filename().string();
    const int fd = ::shm_open(("/" + name).c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    ::close(fd);
    bool created = false;
    auto memory = NamedSharedMemory::CreateOrOpen(u"Orphan", 64, &created);
    ASSERT_TRUE(memory);
    EXPECT_TRUE(created);
    EXPECT_EQ(memory->Bytes().size(), 64u);
}

}  // namespace
}  // namespace vxtest
