/*
 * Holds at most one pending callback under one mutex: Start arms it, Cancel and Fire clear it, and
 * Stop clears it and refuses every later Start. A test waits for arming with WaitForPending, then
 * runs the callback itself with Fire.
 */
#include "tests/support/ManualOneShotTimer.h"

#include <utility>

namespace vxtest {

bool ManualOneShotTimer::Start(std::chrono::milliseconds delay, std::function<void()> callback) {
    const std::lock_guard lock(mutex_);
    // A Start while a run is pending is refused and does not replace it.
    if (stopped_ || callback_) return false;
    callback_ = std::move(callback);
    delay_ = delay;
    delays_.push_back(delay);
    changed_.notify_all();
    return true;
}

void ManualOneShotTimer::Cancel() {
    const std::lock_guard lock(mutex_);
    callback_ = nullptr;
}

void ManualOneShotTimer::Stop() {
    const std::lock_guard lock(mutex_);
    stopped_ = true;
    callback_ = nullptr;
}

std::optional<std::chrono::milliseconds> ManualOneShotTimer::WaitForPending(
    std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    if (!changed_.wait_for(lock, timeout, [&] { return static_cast<bool>(callback_); })) {
        return std::nullopt;
    }
    return delay_;
}

std::optional<std::chrono::milliseconds> ManualOneShotTimer::Pending() {
    const std::lock_guard lock(mutex_);
    if (!callback_) return std::nullopt;
    return delay_;
}

bool ManualOneShotTimer::Fire() {
    std::function<void()> callback;
    {
        const std::lock_guard lock(mutex_);
        // Takes the callback out and runs it unlocked, so the callback may call Start to rearm
        // without deadlocking on the mutex.
        callback = std::exchange(callback_, nullptr);
    }
    if (!callback) return false;
    callback();
    return true;
}

std::vector<std::chrono::milliseconds> ManualOneShotTimer::Delays() {
    const std::lock_guard lock(mutex_);
    return delays_;
}

}  // namespace vxtest
