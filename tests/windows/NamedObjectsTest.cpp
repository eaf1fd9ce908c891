// The system's named objects as the agent-proxy link uses them (platform/NamedObjects.h): two
// handles of one name reach one object, limits hold, a stop signal ends a wait and wins over a
// signalled event, and names that leave the session's namespace, or belong to another kind of
// object, are refused. And the system's new identifiers (platform/Guid.h).
#include <gtest/gtest.h>

#include <string>

#include "platform/Guid.h"
#include "platform/NamedObjects.h"

namespace vxtest {
namespace {

using platform::EventReset;
using platform::NamedEvent;
using platform::NamedSemaphore;
using platform::NamedSharedMemory;
using platform::NamedWaitResult;

TEST(WindowsNamedObjectsTest, TwoHandlesOfOneNameShareTheMemoryAndTheSemaphore) {
    bool created = false;
    auto first = NamedSharedMemory::CreateOrOpen(u"vxtest.Region", 4096, &created);
    ASSERT_TRUE(first);
    EXPECT_TRUE(created);
    auto second = NamedSharedMemory::CreateOrOpen(u"vxtest.Region", 4096, &created);
    ASSERT_TRUE(second);
    EXPECT_FALSE(created);
    EXPECT_EQ(first->Bytes()[100], 0) << "new memory is zero";
    first->Bytes()[100] = 0x5A;
    EXPECT_EQ(second->Bytes()[100], 0x5A);
    EXPECT_EQ(second->Bytes().size(), 4096u);
    EXPECT_FALSE(NamedSharedMemory::CreateOrOpen(u"vxtest.Region", 1 << 20, nullptr))
        << "the existing mapping is smaller than asked for";

    auto lock = NamedSemaphore::CreateOrOpen(u"vxtest.Lock", 1, 1);
    auto same = NamedSemaphore::CreateOrOpen(u"vxtest.Lock", 1, 1);
    ASSERT_TRUE(lock && same);
    EXPECT_TRUE(lock->Wait(0));
    EXPECT_FALSE(same->Wait(0)) << "the one count is taken";
    EXPECT_TRUE(same->Release());
    EXPECT_FALSE(lock->Release()) << "beyond the maximum";
    EXPECT_TRUE(lock->Wait(0));
    EXPECT_TRUE(lock->Release());
}

TEST(WindowsNamedObjectsTest, EventsWakeTheOtherHandleAndTheStopSignalWins) {
    auto event = NamedEvent::CreateOrOpen(u"vxtest.Signal", EventReset::kManual, false);
    auto other = NamedEvent::CreateOrOpen(u"vxtest.Signal", EventReset::kManual, false);
    ASSERT_TRUE(event && other);
    platform::StopSignal stop;
    EXPECT_EQ(other->WaitOrStop(stop, 0), NamedWaitResult::kTimedOut);
    event->Set();
    EXPECT_TRUE(other->IsSet());
    EXPECT_EQ(other->WaitOrStop(stop, 0), NamedWaitResult::kSignalled);
    EXPECT_EQ(other->WaitOrStop(stop, 0), NamedWaitResult::kSignalled) << "manual reset";
    stop.Set();
    EXPECT_TRUE(stop.IsSet());
    EXPECT_EQ(other->WaitOrStop(stop, INFINITE), NamedWaitResult::kStopped);
    event->Reset();
    EXPECT_FALSE(other->IsSet());

    auto once = NamedEvent::CreateOrOpen(u"vxtest.Once", EventReset::kAuto, true);
    ASSERT_TRUE(once);
    platform::StopSignal never;
    EXPECT_TRUE(once->IsSet());
    EXPECT_TRUE(once->IsSet()) << "looking does not reset it";
    EXPECT_EQ(once->WaitOrStop(never, 0), NamedWaitResult::kSignalled);
    EXPECT_EQ(once->WaitOrStop(never, 0), NamedWaitResult::kTimedOut) << "the wait reset it";
}

TEST(WindowsNamedObjectsTest, NamesOutsideTheSessionOrOfAnotherKindAreRefused) {
    auto memory = NamedSharedMemory::CreateOrOpen(u"vxtest.Taken", 64, nullptr);
    ASSERT_TRUE(memory);
    const std::u16string tooLong(129, u'a');
    struct Case {
        const char* what;
        bool (*open)(std::u16string_view name);
        std::u16string name;
    };
    const auto semaphore = [](std::u16string_view name) {
        return NamedSemaphore::CreateOrOpen(name, 1, 1) != nullptr;
    };
    const auto event = [](std::u16string_view name) {
        return NamedEvent::CreateOrOpen(name, EventReset::kManual, false) != nullptr;
    };
    const auto mapping = [](std::u16string_view name) {
        return NamedSharedMemory::CreateOrOpen(name, 64, nullptr) != nullptr;
    };
    const Case cases[] = {
        {"a semaphore by a mapping's name", semaphore, u"vxtest.Taken"},
        {"an event by a mapping's name", event, u"vxtest.Taken"},
        {"the global namespace", mapping, u"Global\\vxtest.Region"},
        {"a path", semaphore, u"..\\vxtest"},
        {"no name", event, u""},
        {"a name too long", mapping, tooLong},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        EXPECT_FALSE(test.open(test.name));
    }
    EXPECT_FALSE(NamedSemaphore::CreateOrOpen(u"vxtest.Bad", 2, 1)) << "initial above maximum";
}

TEST(WindowsGuidTest, NewIdentifiersAreRandomAndWrittenAsTheSystemWritesThem) {
    const auto first = platform::CreateGuid();
    const auto second = platform::CreateGuid();
    ASSERT_TRUE(first && second);
    const std::u16string text = platform::GuidToString(*first);
    EXPECT_EQ(text.size(), 38u);
    EXPECT_EQ(text[15], u'4') << "version 4";
    EXPECT_NE(text, platform::GuidToString(*second));
}

}  // namespace
}  // namespace vxtest
