// Named shared memory, semaphores and events: one object per name and machine root, private to
// its owner, of one kind; bounded waits; the stop signal that ends a wait on an event.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "platform/NamedObjects.h"
#include "tests/support/ScopedMachineRoot.h"

namespace vxtest {
namespace {

using platform::EventReset;
using platform::NamedEvent;
using platform::NamedSemaphore;
using platform::NamedSharedMemory;
using platform::NamedWaitResult;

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

TEST_F(NamedObjectsTest, OneObjectPerNameSharedByEveryOpenerAndGoneWithTheLast) {
    bool created = false;
    auto first = NamedSharedMemory::CreateOrOpen(u"Region", 4096, &created);
    ASSERT_TRUE(first);
    EXPECT_TRUE(created);
    auto second = NamedSharedMemory::CreateOrOpen(u"Region", 4096, &created);
    ASSERT_TRUE(second);
    EXPECT_FALSE(created);
    first->Bytes()[4095] = 0x42;
    EXPECT_EQ(second->Bytes()[4095], 0x42);
    EXPECT_EQ(second->Bytes().size(), 4096u);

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

TEST_F(NamedObjectsTest, AnExistingObjectThatIsNotPrivateOrNotOfItsKindIsRefused) {
    auto memory = NamedSharedMemory::CreateOrOpen(u"Squatted", 64, nullptr);
    ASSERT_TRUE(memory);
    struct Row {
        const char* name;
        std::function<bool()> open;
    };
    const Row kinds[] = {
        {"a semaphore under a memory's name",
         [] { return NamedSemaphore::CreateOrOpen(u"Squatted", 1, 1) != nullptr; }},
        {"an event under a memory's name",
         [] {
             return NamedEvent::CreateOrOpen(u"Squatted", EventReset::kManual, false) != nullptr;
         }},
        {"a memory of another size",
         [] { return NamedSharedMemory::CreateOrOpen(u"Squatted", 128, nullptr) != nullptr; }},
        {"a name with a separator",
         [] { return NamedSharedMemory::CreateOrOpen(u"../Squatted", 64, nullptr) != nullptr; }},
    };
    for (const Row& row : kinds) {
        SCOPED_TRACE(row.name);
        EXPECT_FALSE(row.open());
    }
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

TEST_F(NamedObjectsTest, SemaphoreWaitsAreBoundedAndReleasesStopAtTheMaximum) {
    auto lock = NamedSemaphore::CreateOrOpen(u"Locks", 1, 1);
    auto same = NamedSemaphore::CreateOrOpen(u"Locks", 1, 1);
    ASSERT_TRUE(lock && same);
    EXPECT_FALSE(lock->Release()) << "already at its maximum";
    EXPECT_TRUE(lock->Wait(0));
    EXPECT_FALSE(same->Wait(0)) << "held: a bounded wait gives up";
    EXPECT_TRUE(lock->Release());
    EXPECT_TRUE(same->Wait(INFINITE));
    EXPECT_TRUE(same->Release());
    EXPECT_FALSE(NamedSemaphore::CreateOrOpen(u"Bad", 2, 1)) << "initial count above maximum";
}

TEST_F(NamedObjectsTest, EventsReachEveryOpenerAndAStopEndsTheWait) {
    auto event = NamedEvent::CreateOrOpen(u"Signal", EventReset::kManual, false);
    auto other = NamedEvent::CreateOrOpen(u"Signal", EventReset::kManual, false);
    ASSERT_TRUE(event && other);
    platform::StopSignal stop;
    EXPECT_EQ(other->WaitOrStop(stop, 0), NamedWaitResult::kTimedOut);
    event->Set();
    EXPECT_TRUE(other->IsSet());
    EXPECT_EQ(other->WaitOrStop(stop, INFINITE), NamedWaitResult::kSignalled);
    EXPECT_EQ(other->WaitOrStop(stop, 0), NamedWaitResult::kSignalled) << "manual reset stays set";
    event->Reset();

    // A waiter without limit ends when its stop is set from another thread.
    NamedWaitResult result = NamedWaitResult::kFailed;
    std::thread waiter([&] { result = other->WaitOrStop(stop, INFINITE); });
    stop.Set();
    waiter.join();
    EXPECT_EQ(result, NamedWaitResult::kStopped);
    event->Set();
    EXPECT_EQ(other->WaitOrStop(stop, 0), NamedWaitResult::kStopped) << "the stop comes first";

    auto once = NamedEvent::CreateOrOpen(u"Once", EventReset::kAuto, true);
    platform::StopSignal never;
    EXPECT_EQ(once->WaitOrStop(never, 0), NamedWaitResult::kSignalled);
    EXPECT_EQ(once->WaitOrStop(never, 0), NamedWaitResult::kTimedOut) << "auto reset";
}

}  // namespace
}  // namespace vxtest
