// A single-use count-down latch for tests, over a mutex and a condition variable: the same
// members as std::latch, which (like std::barrier and atomic waits) hangs now and then with the
// Windows toolchain. A single-phase std::barrier is this latch's arrive_and_wait.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace vxtest {

// Thread-safe.
class Latch {
public:
    explicit Latch(std::ptrdiff_t count) : count_(count) {}
    Latch(const Latch&) = delete;
    Latch& operator=(const Latch&) = delete;

    void count_down(std::ptrdiff_t n = 1) {
        std::lock_guard lock(mutex_);
        count_ -= n;
        // Notified under the lock: a waiter may destroy the latch as soon as it returns.
        if (count_ <= 0) reached_.notify_all();
    }

    bool try_wait() const {
        std::lock_guard lock(mutex_);
        return count_ <= 0;
    }

    void wait() const {
        std::unique_lock lock(mutex_);
        reached_.wait(lock, [this] { return count_ <= 0; });
    }

    // Waits at most `limit`; whether the count reached 0.
    template <typename Rep, typename Period>
    bool wait_for(std::chrono::duration<Rep, Period> limit) const {
        std::unique_lock lock(mutex_);
        return reached_.wait_for(lock, limit, [this] { return count_ <= 0; });
    }

    void arrive_and_wait(std::ptrdiff_t n = 1) {
        std::unique_lock lock(mutex_);
        count_ -= n;
        if (count_ <= 0) reached_.notify_all();
        reached_.wait(lock, [this] { return count_ <= 0; });
    }

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable reached_;
    std::ptrdiff_t count_;  // guarded by mutex_
};

}  // namespace vxtest
