// One-shot timers: the stand-in for a timer queue that carries one timer without period
// (CreateTimerQueue, CreateTimerQueueTimer, DeleteTimerQueueEx with a completion wait).
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>

#include "platform/Thread.h"
#include "platform/Types.h"

namespace platform {

// A timer that runs a callback once, some time after it was started.
// Thread-safe: any thread may Start and Cancel; the callback may Start the timer again.
class OneShotTimer {
public:
    virtual ~OneShotTimer() = default;

    // Arms the timer: `callback` runs once, on the timer's thread, `delay` after this call. False
    // (and nothing changes) when a run is already pending or the timer has been stopped.
    virtual bool Start(std::chrono::milliseconds delay, std::function<void()> callback) = 0;

    // Forgets a pending run. Called on another thread than the timer's, it also waits until a
    // callback that is running has returned, so nothing the callback uses may go before.
    virtual void Cancel() = 0;

    // Cancels as Cancel does and refuses every later Start.
    virtual void Stop() = 0;
};

// The timer on a thread of its own, started at the first Start and named `threadName`.
//
// Lifetime: the destructor stops the timer (waiting for a running callback) and joins the
// thread; it must not run on the timer's own thread.
// Thread-safe: one mutex guards the pending run, the running flag and the stop flag; it is never
// held while the callback runs. Waits run on real time (std::chrono::steady_clock).
class ThreadOneShotTimer final : public OneShotTimer {
public:
    explicit ThreadOneShotTimer(std::string threadName);
    ~ThreadOneShotTimer() override;
    ThreadOneShotTimer(const ThreadOneShotTimer&) = delete;
    ThreadOneShotTimer& operator=(const ThreadOneShotTimer&) = delete;

    // Interface
    bool Start(std::chrono::milliseconds delay, std::function<void()> callback) override;
    void Cancel() override;
    void Stop() override;

    // The timer thread's id; 0 before the first Start.
    DWORD ThreadId() const;

private:
    void Run();
    // Waits (with `lock` on mutex_) until no callback runs, unless this is the timer's thread.
    void WaitForCallbackLockHeld(std::unique_lock<std::mutex>& lock);

    const std::string threadName_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::function<void()> pending_;                  // guarded by mutex_; empty: nothing armed
    std::chrono::steady_clock::time_point dueTime_;  // guarded by mutex_
    bool running_ = false;                           // guarded by mutex_: a callback runs
    bool stopped_ = false;                           // guarded by mutex_
    Thread thread_;  // started by the first Start under mutex_, joined by the destructor
};

}  // namespace platform
