/*
 * Tests that the critical section can be re-entered by its owner and excludes every other thread
 * until the owner's last Leave. It also shows the section working as the lock of std::scoped_lock,
 * nested on one thread, while several threads contend for it.
 */
#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "platform/CriticalSection.h"
#include "platform/Event.h"
#include "platform/Thread.h"

namespace platform {
namespace {

TEST(CriticalSectionTest, OwnerReentersAndOthersMustWaitUntilTheLastLeave) {
    CriticalSection section;
    section.Enter();
    ASSERT_TRUE(section.TryEnter());  // recursion

    // TryEnter runs on a separate thread, because the owner's own TryEnter always succeeds. If it
    // gets in, it leaves again so that it changes nothing.
    const auto other_can_enter = [&section] {
        bool entered = false;
        Thread other([&] {
            entered = section.TryEnter();
            if (entered) section.Leave();
        });
        other.Join();
        return entered;
    };
    EXPECT_FALSE(other_can_enter());
    // Two entries need two Leaves. After the first one the section is still held.
    section.Leave();
    EXPECT_FALSE(other_can_enter());  // still held once
    section.Leave();
    EXPECT_TRUE(other_can_enter());
}

TEST(CriticalSectionTest, GuardsGiveMutualExclusionUnderContention) {
    CriticalSection section;
    long counter = 0;  // deliberately not atomic: the section must protect it
    constexpr int kThreads = 4;
    constexpr int kIncrements = 20000;
    {
        std::vector<Thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&] {
                for (int i = 0; i < kIncrements; ++i) {
                    // `std::scoped_lock` only needs `lock` and `unlock`, so the section serves as
                    // its lock directly.
                    const std::scoped_lock outer(section);
                    const std::scoped_lock inner(section);  // nested entry on the same thread
                    ++counter;
                }
            });
        }
    }
    // The count is read after the threads' block ends, which relies on the Thread destructors
    // having waited. A lost update would leave the count below 80000.
    EXPECT_EQ(counter, long{kThreads} * kIncrements);
}

}  // namespace
}  // namespace platform
