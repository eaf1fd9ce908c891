#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "framework/CIntCriticalSection.h"
#include "platform/Clock.h"
#include "platform/Thread.h"
#include "tests/framework/Watchdog.h"
#include "tests/support/Latch.h"

namespace {

// Holds `lock` on its own thread from construction until Release.
class LockHolder {
public:
    explicit LockHolder(CIntCriticalSection& lock) : lock_(lock) {
        vxtest::Latch locked(1);
        thread_ = std::thread([this, &locked] {
            ASSERT_TRUE(lock_.Lock(INFINITE));
            locked.count_down();
            release_.wait();
            lock_.Unlock();
        });
        locked.wait();
    }
    ~LockHolder() { Release(); }
    void Release() {
        if (!thread_.joinable()) return;
        release_.count_down();
        thread_.join();
    }

private:
    CIntCriticalSection& lock_;
    vxtest::Latch release_{1};
    std::thread thread_;
};

// Makes two threads meet on the lock, which creates its event; returns with the lock free.
void CreateContention(CIntCriticalSection& lock) {
    LockHolder holder(lock);
    std::thread waiter([&] {
        ASSERT_TRUE(lock.Lock(INFINITE));
        lock.Unlock();
    });
    while (!lock.HasEvent()) std::this_thread::yield();  // the waiter is counted and waits
    holder.Release();
    waiter.join();
}

TEST(CIntCriticalSection, RecursionLeavesTheLockFreeWithoutAnEvent) {
    CIntCriticalSection lock;
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(lock.Lock(0));
    EXPECT_EQ(lock.RecursionCount(), 3u);
    EXPECT_EQ(lock.OwnerThreadId(), platform::CurrentThreadId());
    for (int i = 0; i < 3; ++i) lock.Unlock();
    EXPECT_EQ(lock.LockCount(), -1);
    EXPECT_EQ(lock.OwnerThreadId(), 0u);
    EXPECT_FALSE(lock.HasEvent());
}

TEST(CIntCriticalSection, FailedAttemptsOnAHeldLockLeaveItFreeAfterwards) {
    struct Case {
        const char* name;
        DWORD milliseconds;
    };
    const Case cases[] = {{"zero wait", 0}, {"timed wait", 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CIntCriticalSection lock;
        {
            LockHolder holder(lock);
            EXPECT_FALSE(lock.Lock(c.milliseconds));
            EXPECT_FALSE(lock.Lock(c.milliseconds));
            EXPECT_EQ(lock.LockCount(), 0) << "abandoned attempts must give their count back";
        }
        EXPECT_EQ(lock.LockCount(), -1);
        // A free lock is taken at once by the next zero-wait attempt, on any thread.
        ASSERT_TRUE(lock.Lock(0));
        lock.Unlock();
        std::thread other([&] {
            EXPECT_TRUE(lock.Lock(0));
            lock.Unlock();
        });
        other.join();
        EXPECT_EQ(lock.LockCount(), -1);
    }
}

// A holder and a waiter without limit pass the lock between them, each keeping it until a third
// thread has made its next zero-wait (or timed) attempt. An attempt that waited for another
// thread's hold would therefore wait for itself; the watchdog ends such a run.
TEST(CIntCriticalSection, AnAttemptThatGivesUpNeverWaitsForAnotherHold) {
    struct Case {
        const char* name;
        DWORD milliseconds;
        int attempts;
    };
    const Case cases[] = {{"zero wait", 0, 20000}, {"timed wait", 1, 300}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vxtest::Watchdog watchdog(std::string("attempts that give up (") + c.name + ")");
        CIntCriticalSection lock;
        std::atomic<int> attempts{0};
        std::atomic<bool> stop{false};
        const auto holdUntilTheNextAttempt = [&] {
            while (!stop.load()) {
                ASSERT_TRUE(lock.Lock(INFINITE));
                const int seen = attempts.load();
                // A tight spin: the release then falls right into the next attempt.
                while (!stop.load() && attempts.load() == seen) {
                }
                lock.Unlock();
            }
        };
        std::thread holder(holdUntilTheNextAttempt);
        std::thread waiter(holdUntilTheNextAttempt);
        std::thread trying([&] {
            for (int i = 0; i < c.attempts; ++i) {
                if (lock.Lock(c.milliseconds)) lock.Unlock();
                attempts.fetch_add(1);
            }
            stop.store(true);
        });
        trying.join();
        holder.join();
        waiter.join();
        EXPECT_EQ(lock.LockCount(), -1);
        EXPECT_EQ(lock.OwnerThreadId(), 0u);
    }
}

TEST(CIntCriticalSection, HandsTheLockToAWaiter) {
    CIntCriticalSection lock;
    CreateContention(lock);
    EXPECT_TRUE(lock.HasEvent());
    EXPECT_EQ(lock.LockCount(), -1);
    EXPECT_EQ(lock.OwnerThreadId(), 0u);
}

TEST(CIntCriticalSection, IdleEventClosesOnlyAfter60000Ms) {
    struct Case {
        const char* name;
        DWORD startTick;
    };
    // The second case crosses the 32-bit wrap of the tick while the event idles.
    const Case cases[] = {{"plain", 1000}, {"across the wrap", 0xFFFFFF00u}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::ManualClock clock(c.startTick);
        platform::ScopedClockOverride useClock(clock);
        CIntCriticalSection lock;
        CreateContention(lock);
        ASSERT_TRUE(lock.HasEvent());

        clock.AdvanceMs(CIntCriticalSection::kIdleEventLifetimeMs);
        ASSERT_TRUE(lock.Lock(0));
        lock.Unlock();
        EXPECT_TRUE(lock.HasEvent()) << "exactly 60000 ms is not yet idle";

        clock.AdvanceMs(1);
        ASSERT_TRUE(lock.Lock(0));
        lock.Unlock();
        EXPECT_FALSE(lock.HasEvent());

        CreateContention(lock);  // a new contention makes a fresh event
        EXPECT_TRUE(lock.HasEvent());
    }
}

TEST(CIntCriticalSection, MutualExclusionUnderContention) {
    CIntCriticalSection lock;
    constexpr int kThreads = 6;
    constexpr int kRounds = 3000;
    long long shared = 0;  // plain on purpose: ThreadSanitizer sees any unguarded access
    std::atomic<int> inside{0};
    std::atomic<int> overlaps{0};
    std::atomic<long long> acquisitions{0};

    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round) {
                // Mix waits without limit, zero waits and short timed waits.
                const DWORD wait = (round + t) % 3 == 0 ? INFINITE : (round % 2 == 0 ? 0 : 1);
                if (!lock.Lock(wait)) continue;
                if (round % 7 == 0) {  // recursion inside the critical region
                    ASSERT_TRUE(lock.Lock(0));
                    lock.Unlock();
                }
                if (inside.fetch_add(1) != 0) overlaps.fetch_add(1);
                ++shared;
                acquisitions.fetch_add(1, std::memory_order_relaxed);
                inside.fetch_sub(1);
                lock.Unlock();
            }
        });
    }
    for (std::thread& thread : threads) thread.join();

    EXPECT_EQ(overlaps.load(), 0);
    EXPECT_EQ(shared, acquisitions.load());
    EXPECT_GT(acquisitions.load(), 0);
    EXPECT_EQ(lock.LockCount(), -1);
    EXPECT_EQ(lock.OwnerThreadId(), 0u);
    ASSERT_TRUE(lock.Lock(0));
    lock.Unlock();
}

}  // namespace
