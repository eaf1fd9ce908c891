#include "framework/CIntCriticalSection.h"

#include <chrono>
#include <thread>

#include "platform/Clock.h"

CIntCriticalSection::~CIntCriticalSection() = default;

bool CIntCriticalSection::HasEvent() const { return hasEvent_.load(std::memory_order_acquire); }

bool CIntCriticalSection::WaitForHandOver(DWORD self, DWORD milliseconds) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    if (!AcquireSpinFlag(milliseconds)) return AbandonAttempt(self);
    // The event stays open while this thread is counted: it is closed only at a count of -1.
    platform::Event& handOver = EventForHandOverLockHeld();
    ReleaseSpinFlag();
    for (;;) {
        if (TakeHandOverToken()) {
            TakeOwnership(self);
            return true;
        }
        DWORD remaining = INFINITE;
        if (milliseconds != INFINITE) {
            const auto elapsed =
                std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
            if (elapsed.count() >= milliseconds) return AbandonAttempt(self);
            remaining = milliseconds - static_cast<DWORD>(elapsed.count());
        }
        // A signal whose token another thread took wakes this one for nothing: it looks again.
        if (handOver.Wait(remaining) == WAIT_TIMEOUT) return AbandonAttempt(self);
    }
}

void CIntCriticalSection::HandOver() {
    // Under the spin flag, so that an idle close can never run between finding the event and
    // setting it.
    AcquireSpinFlag(INFINITE);
    handOverToken_.store(true, std::memory_order_release);
    EventForHandOverLockHeld().Set();
    ReleaseSpinFlag();
}

bool CIntCriticalSection::TakeHandOverToken() {
    return handOverToken_.load(std::memory_order_relaxed) &&
           handOverToken_.exchange(false, std::memory_order_acq_rel);
}

bool CIntCriticalSection::AbandonAttempt(DWORD self) {
    LONG count = lockCount_.load(std::memory_order_acquire);
    for (;;) {
        if (count >= 1) {
            // Another thread is counted besides this one: it holds the lock, or will take the
            // hand-over, so giving the count back leaves the lock consistent.
            if (lockCount_.compare_exchange_weak(count, count - 1, std::memory_order_acq_rel,
                                                 std::memory_order_acquire)) {
                return false;
            }
            continue;
        }
        // Only this thread is counted: the last holder has released and leaves (or has left)
        // the token for it. No other thread can take it without first being counted, which this
        // loop then sees, so the wait here is for a few instructions of that holder.
        if (TakeHandOverToken()) {
            TakeOwnership(self);
            return true;
        }
        std::this_thread::yield();
        count = lockCount_.load(std::memory_order_acquire);
    }
}

bool CIntCriticalSection::AcquireSpinFlag(DWORD limitMs) {
    const DWORD start = platform::GetTickCount();
    const bool limited = limitMs != 0 && limitMs != INFINITE;
    while (spinFlag_.exchange(1, std::memory_order_acquire) == 1) {
        if (limited && platform::GetTickCount() - start >= limitMs) return false;
        std::this_thread::yield();
    }
    return true;
}

void CIntCriticalSection::ReleaseSpinFlag() { spinFlag_.store(0, std::memory_order_release); }

platform::Event& CIntCriticalSection::EventForHandOverLockHeld() {
    if (!event_) {
        event_ = std::make_unique<platform::Event>(platform::EventReset::kAuto);
        hasEvent_.store(true, std::memory_order_release);
    }
    lastEventUseTick_.store(platform::GetTickCount(), std::memory_order_relaxed);
    return *event_;
}

void CIntCriticalSection::CloseIdleEvent() {
    const auto idleTooLong = [this] {
        // A 32-bit difference, right across the wrap of the tick.
        return platform::GetTickCount() - lastEventUseTick_.load(std::memory_order_relaxed) >
               kIdleEventLifetimeMs;
    };
    if (!idleTooLong()) return;
    AcquireSpinFlag(INFINITE);
    // Look again under the flag: a thread counted meanwhile may be about to wait on the event.
    if (event_ && lockCount_.load(std::memory_order_acquire) == -1 && idleTooLong()) {
        event_.reset();
        hasEvent_.store(false, std::memory_order_release);
    }
    ReleaseSpinFlag();
}
