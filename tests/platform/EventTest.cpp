/*
 * Checks the Event's Windows-style waits: Wait returns WAIT_OBJECT_0 or WAIT_TIMEOUT, a
 * manual-reset event stays signalled for every wait until Reset, and an auto-reset event is
 * consumed by the single wait it releases. The threaded cases learn that a waiter has passed
 * through a second auto-reset event.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "platform/Event.h"
#include "platform/Thread.h"

namespace platform {
namespace {

TEST(EventTest, ManualResetStaysSignalledUntilReset) {
    Event event(EventReset::kManual);
    EXPECT_EQ(event.Wait(0), WAIT_TIMEOUT);
    event.Set();
    EXPECT_EQ(event.Wait(0), WAIT_OBJECT_0);
    EXPECT_EQ(event.Wait(INFINITE), WAIT_OBJECT_0);
    EXPECT_TRUE(event.IsSet());
    event.Reset();
    EXPECT_EQ(event.Wait(1), WAIT_TIMEOUT);
}

TEST(EventTest, AutoResetIsConsumedByOneWait) {
    Event event(EventReset::kAuto, /*initially_signalled=*/true);
    EXPECT_EQ(event.Wait(0), WAIT_OBJECT_0);
    EXPECT_FALSE(event.IsSet());
    EXPECT_EQ(event.Wait(0), WAIT_TIMEOUT);
    event.Set();
    event.Set();  // setting twice still releases one wait
    EXPECT_EQ(event.Wait(0), WAIT_OBJECT_0);
    EXPECT_EQ(event.Wait(0), WAIT_TIMEOUT);
}

TEST(EventTest, AutoResetReleasesOneWaiterPerSet) {
    Event event(EventReset::kAuto);
    Event released(EventReset::kAuto);
    std::atomic<int> count{0};
    const auto waiter = [&] {
        EXPECT_EQ(event.Wait(INFINITE), WAIT_OBJECT_0);
        ++count;
        released.Set();
    };
    Thread first(waiter);
    Thread second(waiter);

    event.Set();
    // The other waiter stays blocked, so count is exactly 1 here.
    ASSERT_EQ(released.Wait(INFINITE), WAIT_OBJECT_0);
    EXPECT_FALSE(event.IsSet());  // the released waiter consumed the signal
    EXPECT_EQ(count.load(), 1);

    event.Set();
    ASSERT_EQ(released.Wait(INFINITE), WAIT_OBJECT_0);
    // Both waiters have been released by now, so neither Join can hang.
    first.Join();
    second.Join();
    EXPECT_EQ(count.load(), 2);
}

TEST(EventTest, ManualResetReleasesEveryWaiter) {
    Event event(EventReset::kManual);
    std::atomic<int> count{0};
    {
        Thread a([&] {
            if (event.Wait(INFINITE) == WAIT_OBJECT_0) ++count;
        });
        Thread b([&] {
            if (event.Wait(INFINITE) == WAIT_OBJECT_0) ++count;
        });
        Thread c([&] {
            if (event.Wait(INFINITE) == WAIT_OBJECT_0) ++count;
        });
        // Set may come before some threads start waiting; a manual-reset event stays signalled, so
        // late waiters still pass.
        event.Set();
    }  // joins
    EXPECT_EQ(count.load(), 3);
}

}  // namespace
}  // namespace platform
