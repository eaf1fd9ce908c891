/*
 * Runs one armed callback on a worker thread that starts on the first Start. Start stores the
 * callback and its due time under mutex_ and wakes Run. Run sleeps on changed_ until a callback is
 * pending and due, then calls it with the mutex released while running_ is set. Cancel and Stop
 * clear the pending callback and then wait in WaitForCallbackLockHeld until running_ drops, unless
 * they are called from the worker itself.
 */
#include "platform/OneShotTimer.h"

#include <utility>

namespace platform {

ThreadOneShotTimer::ThreadOneShotTimer(std::string threadName)
    : threadName_(std::move(threadName)) {}

ThreadOneShotTimer::~ThreadOneShotTimer() {
    Stop();
    {
        // Wakes the thread so that it sees the stop flag and ends.
        const std::lock_guard lock(mutex_);
        changed_.notify_all();
    }
    thread_.Join();
}

bool ThreadOneShotTimer::Start(std::chrono::milliseconds delay, std::function<void()> callback) {
    const std::lock_guard lock(mutex_);
    // A second arming while one is pending is refused, as is an empty callback, so false always
    // means nothing changed.
    if (stopped_ || pending_ || !callback) return false;
    pending_ = std::move(callback);
    dueTime_ = std::chrono::steady_clock::now() + delay;
    // Later Starts reuse the running thread and only wake it with the new due time.
    if (!thread_.Joinable()) thread_ = Thread([this] { Run(); }, threadName_);
    changed_.notify_all();
    return true;
}

void ThreadOneShotTimer::Cancel() {
    std::unique_lock lock(mutex_);
    pending_ = nullptr;
    changed_.notify_all();
    WaitForCallbackLockHeld(lock);
}

void ThreadOneShotTimer::Stop() {
    std::unique_lock lock(mutex_);
    stopped_ = true;
    pending_ = nullptr;
    changed_.notify_all();
    WaitForCallbackLockHeld(lock);
}

DWORD ThreadOneShotTimer::ThreadId() const {
    const std::lock_guard lock(mutex_);
    return thread_.Id();
}

void ThreadOneShotTimer::WaitForCallbackLockHeld(std::unique_lock<std::mutex>& lock) {
    if (thread_.Id() == CurrentThreadId()) return;  // the callback itself: it cannot wait
    changed_.wait(lock, [this] { return !running_; });
}

void ThreadOneShotTimer::Run() {
    std::unique_lock lock(mutex_);
    while (!stopped_) {
        if (!pending_) {
            changed_.wait(lock);
            continue;
        }
        if (std::chrono::steady_clock::now() < dueTime_) {
            // Any early wake-up, from a new Start, a Cancel or a spurious wake, loops back and
            // checks the stop flag, the pending callback and the due time again.
            changed_.wait_until(lock, dueTime_);
            continue;
        }
        // Taking the callback out before unlocking lets the callback call Start again without
        // being refused as pending.
        std::function<void()> callback = std::exchange(pending_, nullptr);
        running_ = true;
        lock.unlock();
        callback();
        callback = nullptr;  // whatever it holds goes before the waiters are told
        lock.lock();
        // Cancel and Stop callers blocked in WaitForCallbackLockHeld wake on this notify and see
        // running_ false.
        running_ = false;
        changed_.notify_all();
    }
}

}  // namespace platform
