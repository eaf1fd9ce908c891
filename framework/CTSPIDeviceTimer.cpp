// The device's interval timer: one thread per device that ticks its lines and phones.
#include <chrono>

#include "framework/CTSPIDevice.h"
#include "framework/CTSPILineConnection.h"
#include "framework/CTSPIPhoneConnection.h"
#include "framework/Trace.h"

// A repeat of the current interval, or any call after StopIntervalTimer, does nothing. Zero pauses
// a running thread rather than ending it. A nonzero value starts the thread only if none exists.
// Otherwise the notify wakes the thread so that it uses the new interval at once.
void CTSPIDevice::SetIntervalTimer(DWORD milliseconds) {
    std::lock_guard lock(timerMutex_);
    if (milliseconds == timerInterval_ || timerStopping_) return;
    timerInterval_ = milliseconds;
    timerChanged_.notify_all();
    if (milliseconds == 0 || timerThread_.Joinable()) return;
    timerThread_ = platform::Thread([this] { RunIntervalTimer(); }, kIntervalTimerThreadName);
}

DWORD CTSPIDevice::GetIntervalTimer() const {
    std::lock_guard lock(timerMutex_);
    return timerInterval_;
}

bool CTSPIDevice::IsIntervalTimerStarted() const {
    std::lock_guard lock(timerMutex_);
    return timerThread_.Joinable();
}

// Returns true at once if the thread is already paused, and false if the wait times out before the
// pause is reported.
bool CTSPIDevice::WaitForIntervalTimerPause(DWORD milliseconds) {
    std::unique_lock lock(timerMutex_);
    return timerChanged_.wait_for(lock, std::chrono::milliseconds(milliseconds),
                                  [this] { return timerPaused_; });
}

void CTSPIDevice::StopThreads() {
    StopIntervalTimer();
    StopAgentProxy();
}

// The handle is moved out under the lock and joined after the lock is released, because the timer
// thread needs timerMutex_ to see timerStopping_ and leave its loop.
void CTSPIDevice::StopIntervalTimer() {
    platform::Thread stopping;
    {
        std::lock_guard lock(timerMutex_);
        timerStopping_ = true;
        timerInterval_ = 0;
        stopping = std::move(timerThread_);
    }
    timerChanged_.notify_all();
    stopping.Join();
}

void CTSPIDevice::RunIntervalTimer() {
    Trace(trace_level::kThreads, u"IntervalTimerThread(0x%lx) starting\n",
          platform::CurrentThreadId());
    std::unique_lock lock(timerMutex_);
    while (!timerStopping_) {
        const DWORD interval = timerInterval_;
        if (interval == 0) {
            // Paused: wait for a new interval (or the end) rather than ending, so that a later
            // SetIntervalTimer resumes the ticks.
            timerPaused_ = true;
            timerChanged_.notify_all();
            timerChanged_.wait(lock, [this] { return timerStopping_ || timerInterval_ != 0; });
            timerPaused_ = false;
            continue;
        }
        // True when the predicate held (stop, pause or a new interval) and false on a full
        // timeout, which is the only case that ticks.
        const bool changed =
            timerChanged_.wait_for(lock, std::chrono::milliseconds(interval), [this, interval] {
                return timerStopping_ || timerInterval_ != interval;
            });
        if (changed) continue;  // stopped, paused or re-timed: look again
        // OnTimer runs without timerMutex_, so a slow tick does not block SetIntervalTimer or the
        // other timer calls.
        lock.unlock();
        try {
            OnTimer();
        } catch (...) {
            // A failed tick is dropped; the next one runs as usual.
        }
        lock.lock();
    }
    lock.unlock();
    Trace(trace_level::kThreads, u"IntervalTimerThread(0x%lx) ending\n",
          platform::CurrentThreadId());
}

// Ticks every line that is not flagged deleted, then every such phone, from the lists
// LinesSnapshot and PhonesSnapshot return.
void CTSPIDevice::OnTimer() {
    for (CTSPILineConnection* line : LinesSnapshot()) {
        if (!line->IsDeleted()) line->OnTimer();
    }
    for (CTSPIPhoneConnection* phone : PhonesSnapshot()) {
        if (!phone->IsDeleted()) phone->OnTimer();
    }
}
