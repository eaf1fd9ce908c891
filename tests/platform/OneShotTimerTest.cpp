// The one-shot timer on its own thread: one run per start, re-arming from the callback, and the
// wait for a running callback on cancel and destruction.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/OneShotTimer.h"

namespace {

using namespace std::chrono_literals;

constexpr auto kWatchdog = 20s;

// An ordered record of what the threads did. Thread-safe.
class Journal {
public:
    void Add(std::string entry) {
        const std::lock_guard lock(mutex_);
        entries_.push_back(std::move(entry));
    }
    std::vector<std::string> Entries() {
        const std::lock_guard lock(mutex_);
        return entries_;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> entries_;
};

// A gate a callback waits at until the test opens it. Thread-safe.
class Gate {
public:
    void Open() {
        const std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    void Arrive() {
        std::unique_lock lock(mutex_);
        arrived_ = true;
        changed_.notify_all();
        changed_.wait_for(lock, kWatchdog, [this] { return open_; });
    }
    bool WaitForArrival() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, kWatchdog, [this] { return arrived_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
    bool arrived_ = false;
};

TEST(OneShotTimerTest, RunsOnceOnItsOwnThreadAndRefusesASecondStartWhilePending) {
    platform::ThreadOneShotTimer timer("vx-test-timer");
    ASSERT_TRUE(timer.Start(1h, [] { ADD_FAILURE() << "a cancelled run ran"; }));
    EXPECT_FALSE(timer.Start(0ms, [] { ADD_FAILURE() << "a refused start ran"; }));
    timer.Cancel();

    std::promise<DWORD> ran;
    std::atomic<int> runs{0};
    ASSERT_TRUE(timer.Start(0ms, [&] {
        if (++runs == 1) ran.set_value(platform::CurrentThreadId());
    }));
    auto future = ran.get_future();
    ASSERT_EQ(future.wait_for(kWatchdog), std::future_status::ready);
    const DWORD thread = future.get();
    EXPECT_NE(thread, platform::CurrentThreadId());
    EXPECT_EQ(thread, timer.ThreadId());
    timer.Stop();  // waits for the callback if it is still returning
    EXPECT_EQ(runs.load(), 1);
}

TEST(OneShotTimerTest, TheCallbackMayStartTheTimerAgain) {
    platform::ThreadOneShotTimer timer("vx-test-timer");
    std::promise<void> second;
    ASSERT_TRUE(
        timer.Start(0ms, [&] { EXPECT_TRUE(timer.Start(0ms, [&] { second.set_value(); })); }));
    EXPECT_EQ(second.get_future().wait_for(kWatchdog), std::future_status::ready);
}

TEST(OneShotTimerTest, CancelAndDestructionWaitForARunningCallback) {
    struct Case {
        const char* name;
        bool destroy;
    };
    for (const Case c : {Case{"cancel", false}, Case{"destruction", true}}) {
        SCOPED_TRACE(c.name);
        auto timer = std::make_unique<platform::ThreadOneShotTimer>("vx-test-timer");
        Journal journal;
        Gate gate;
        ASSERT_TRUE(timer->Start(0ms, [&] {
            gate.Arrive();
            journal.Add("callback returns");
        }));
        ASSERT_TRUE(gate.WaitForArrival());
        std::thread stopper([&] {
            if (c.destroy)
                timer.reset();
            else
                timer->Cancel();
            journal.Add("stopper returns");
        });
        // Gives a stopper that did not wait the chance to return first.
        std::this_thread::sleep_for(50ms);
        gate.Open();
        stopper.join();
        EXPECT_EQ(journal.Entries(),
                  (std::vector<std::string>{"callback returns", "stopper returns"}));
        if (timer) {
            timer->Stop();
            EXPECT_FALSE(timer->Start(0ms, [] {}));
        }
    }
}

}  // namespace
