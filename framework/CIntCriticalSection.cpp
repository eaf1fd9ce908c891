#include "framework/CIntCriticalSection.h"

#include <thread>

#include "platform/Clock.h"
#include "platform/Thread.h"

CIntCriticalSection::~CIntCriticalSection() = default;

bool CIntCriticalSection::Lock(DWORD milliseconds) {
    const DWORD self = platform::CurrentThreadId();
    if (lockCount_.fetch_add(1, std::memory_order_acq_rel) + 1 == 0) {
        TakeOwnership(self);
        return true;
    }
    if (owner_.load(std::memory_order_relaxed) == self) {
        ++recursion_;  // the extra count is taken away by the matching Unlock
        return true;
    }
    if (milliseconds == 0) return AbandonAttempt(self);
    if (!AcquireSpinFlag(milliseconds)) return AbandonAttempt(self);
    // The event stays open while this thread is counted: it is closed only at a count of -1.
    platform::Event& handOver = EventForHandOverLocked();
    ReleaseSpinFlag();
    if (handOver.Wait(milliseconds) == WAIT_TIMEOUT) return AbandonAttempt(self);
    TakeOwnership(self);
    return true;
}

bool CIntCriticalSection::Unlock() {
    if (--recursion_ > 0) {
        lockCount_.fetch_sub(1, std::memory_order_acq_rel);
        return true;
    }
    owner_.store(0, std::memory_order_relaxed);
    const LONG before = lockCount_.fetch_sub(1, std::memory_order_acq_rel);
    if (before >= 1) {
        // Someone is counted after us: hand the lock over. The event is set under the spin flag
        // so that an idle close can never run between finding the event and setting it.
        AcquireSpinFlag(INFINITE);
        EventForHandOverLocked().Set();
        ReleaseSpinFlag();
        return true;
    }
    CloseIdleEvent();
    return true;
}

bool CIntCriticalSection::HasEvent() const { return hasEvent_.load(std::memory_order_acquire); }

bool CIntCriticalSection::AbandonAttempt(DWORD self) {
    LONG count = lockCount_.load(std::memory_order_acquire);
    for (;;) {
        if (count == 0) {
            // Only this attempt is counted, so the holder has released and signals (or has
            // signalled) the event for it: taking that hand-over is the only way to leave the
            // lock consistent.
            AcquireSpinFlag(INFINITE);
            platform::Event& handOver = EventForHandOverLocked();
            ReleaseSpinFlag();
            handOver.Wait(INFINITE);
            TakeOwnership(self);
            return true;
        }
        if (lockCount_.compare_exchange_weak(count, count - 1, std::memory_order_acq_rel,
                                             std::memory_order_acquire)) {
            return false;
        }
    }
}

void CIntCriticalSection::TakeOwnership(DWORD self) {
    owner_.store(self, std::memory_order_relaxed);
    recursion_ = 1;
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

platform::Event& CIntCriticalSection::EventForHandOverLocked() {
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
    if (!hasEvent_.load(std::memory_order_acquire) || !idleTooLong()) return;
    AcquireSpinFlag(INFINITE);
    // Look again under the flag: a thread counted meanwhile may be about to wait on the event.
    if (event_ && lockCount_.load(std::memory_order_acquire) == -1 && idleTooLong()) {
        event_.reset();
        hasEvent_.store(false, std::memory_order_release);
    }
    ReleaseSpinFlag();
}
