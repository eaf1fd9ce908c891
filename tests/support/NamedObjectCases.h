// What named objects do on every system (platform/NamedObjects.h), for each system's test to
// check under a name prefix of its own: two openers of one name reach one object, a semaphore's
// waits are bounded and its releases stop at the maximum, an event reaches every opener and a
// stop ends a wait and wins over a signalled event, and a name of another kind of object, of
// another namespace or not a plain name is refused. Each system's test adds its own cases.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <thread>

#include "platform/NamedObjects.h"

namespace vxtest::named_objects {

using platform::EventReset;
using platform::NamedEvent;
using platform::NamedSemaphore;
using platform::NamedSharedMemory;
using platform::NamedWaitResult;

// Two openers of one name share one memory, zero when new; asking for more than it holds is
// refused.
inline void ExpectOneMemoryPerName(const std::u16string& prefix) {
    const std::u16string name = prefix + u"Region";
    bool created = false;
    auto first = NamedSharedMemory::CreateOrOpen(name, 4096, &created);
    ASSERT_TRUE(first);
    EXPECT_TRUE(created);
    auto second = NamedSharedMemory::CreateOrOpen(name, 4096, &created);
    ASSERT_TRUE(second);
    EXPECT_FALSE(created);
    EXPECT_EQ(first->Bytes()[100], 0) << "new memory is zero";
    first->Bytes()[100] = 0x5A;
    first->Bytes()[4095] = 0x42;
    EXPECT_EQ(second->Bytes()[100], 0x5A);
    EXPECT_EQ(second->Bytes()[4095], 0x42);
    EXPECT_EQ(second->Bytes().size(), 4096u);
    EXPECT_FALSE(NamedSharedMemory::CreateOrOpen(name, 1 << 20, nullptr))
        << "the existing memory is smaller than asked for";
}

// One count shared by two openers: a wait for it is bounded, either opener gives it back, and
// no release goes beyond the maximum.
inline void ExpectSemaphoreWaitsBoundedAndReleasesCapped(const std::u16string& prefix) {
    auto lock = NamedSemaphore::CreateOrOpen(prefix + u"Lock", 1, 1);
    auto same = NamedSemaphore::CreateOrOpen(prefix + u"Lock", 1, 1);
    ASSERT_TRUE(lock && same);
    EXPECT_FALSE(lock->Release()) << "already at its maximum";
    EXPECT_TRUE(lock->Wait(0));
    EXPECT_FALSE(same->Wait(0)) << "held: a bounded wait gives up";
    EXPECT_TRUE(same->Release()) << "the other opener gives the count back";
    EXPECT_FALSE(lock->Release()) << "beyond the maximum";
    EXPECT_TRUE(same->Wait(INFINITE));
    EXPECT_TRUE(lock->Release());
    EXPECT_FALSE(NamedSemaphore::CreateOrOpen(prefix + u"Bad", 2, 1))
        << "initial count above maximum";
}

// A manual-reset event set through one opener is seen through the other until reset; a stop
// ends a wait without limit and comes before a set event; an auto-reset event is reset by the
// wait that sees it, not by looking.
inline void ExpectEventsReachEveryOpenerAndAStopEndsTheWait(const std::u16string& prefix) {
    auto event = NamedEvent::CreateOrOpen(prefix + u"Signal", EventReset::kManual, false);
    auto other = NamedEvent::CreateOrOpen(prefix + u"Signal", EventReset::kManual, false);
    ASSERT_TRUE(event && other);
    platform::StopSignal stop;
    EXPECT_EQ(other->WaitOrStop(stop, 0), NamedWaitResult::kTimedOut);
    event->Set();
    EXPECT_TRUE(other->IsSet());
    EXPECT_EQ(other->WaitOrStop(stop, INFINITE), NamedWaitResult::kSignalled);
    EXPECT_EQ(other->WaitOrStop(stop, 0), NamedWaitResult::kSignalled) << "manual reset stays set";
    event->Reset();
    EXPECT_FALSE(other->IsSet());

    // A waiter without limit ends when its stop is set from another thread.
    NamedWaitResult result = NamedWaitResult::kFailed;
    std::thread waiter([&] { result = other->WaitOrStop(stop, INFINITE); });
    stop.Set();
    waiter.join();
    EXPECT_TRUE(stop.IsSet());
    EXPECT_EQ(result, NamedWaitResult::kStopped);
    event->Set();
    EXPECT_EQ(other->WaitOrStop(stop, 0), NamedWaitResult::kStopped) << "the stop comes first";
    EXPECT_EQ(other->WaitOrStop(stop, INFINITE), NamedWaitResult::kStopped);

    auto once = NamedEvent::CreateOrOpen(prefix + u"Once", EventReset::kAuto, true);
    ASSERT_TRUE(once);
    platform::StopSignal never;
    EXPECT_TRUE(once->IsSet());
    EXPECT_TRUE(once->IsSet()) << "looking does not reset it";
    EXPECT_EQ(once->WaitOrStop(never, 0), NamedWaitResult::kSignalled);
    EXPECT_EQ(once->WaitOrStop(never, 0), NamedWaitResult::kTimedOut) << "the wait reset it";
}

// Names another kind of object holds, and names that are not plain names (letters, digits,
// '_', '-' and '.', at most 128), are refused.
inline void ExpectForeignNamesRefused(const std::u16string& prefix) {
    const std::u16string taken = prefix + u"Taken";
    auto memory = NamedSharedMemory::CreateOrOpen(taken, 64, nullptr);
    ASSERT_TRUE(memory);
    const auto semaphore = [](std::u16string_view name) {
        return NamedSemaphore::CreateOrOpen(name, 1, 1) != nullptr;
    };
    const auto event = [](std::u16string_view name) {
        return NamedEvent::CreateOrOpen(name, EventReset::kManual, false) != nullptr;
    };
    const auto mapping = [](std::u16string_view name) {
        return NamedSharedMemory::CreateOrOpen(name, 64, nullptr) != nullptr;
    };
    struct Case {
        const char* what;
        bool (*open)(std::u16string_view name);
        std::u16string name;
    };
    const Case cases[] = {
        {"a semaphore by a memory's name", semaphore, taken},
        {"an event by a memory's name", event, taken},
        {"the global namespace", mapping, u"Global\\" + taken},
        {"a path with '/'", mapping, u"../" + taken},
        {"a path with '\\'", semaphore, u"..\\" + taken},
        {"no name", event, u""},
        {"a name too long", mapping, std::u16string(129, u'a')},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        EXPECT_FALSE(test.open(test.name));
    }
}

}  // namespace vxtest::named_objects
