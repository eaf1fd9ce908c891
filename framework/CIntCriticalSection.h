// The recursive lock embedded in every framework object.
#pragma once

#include <atomic>
#include <memory>

#include "platform/Event.h"
#include "platform/Types.h"

// A recursive lock with a fast path of one atomic add and a kernel-style event made only when
// two threads meet on it. The event is closed again at an uncontended Unlock once it has been
// idle for more than kIdleEventLifetimeMs (measured on platform::GetTickCount, so tests move
// time with a ManualClock).
//
// Thread-safe. Every Lock that returns true must be matched by one Unlock on the same thread;
// Unlock does not check the caller (as the framework's callers never unlock for another thread).
//
// Counting: lockCount_ is -1 when nobody holds or waits; every Lock adds 1 and every Unlock
// takes 1 away. A Lock that gives up (zero wait, time-out) takes its 1 back, unless the holder
// has already handed the lock over to it, in which case it takes the hand-over and succeeds;
// so a free lock is always at -1 and can be taken by the next zero-wait attempt.
class CIntCriticalSection {
public:
    static constexpr DWORD kIdleEventLifetimeMs = 60000;

    CIntCriticalSection() = default;
    CIntCriticalSection(const CIntCriticalSection&) = delete;
    CIntCriticalSection& operator=(const CIntCriticalSection&) = delete;
    virtual ~CIntCriticalSection();

    // 0 tries once without waiting, INFINITE waits without limit, any other value is a limit
    // in milliseconds. True when the calling thread now holds the lock.
    virtual bool Lock(DWORD milliseconds = INFINITE);
    // Releases one level of the calling thread's hold. Always true.
    virtual bool Unlock();

    // Observers for diagnostics and tests; racy by nature when other threads use the lock.
    LONG LockCount() const { return lockCount_.load(std::memory_order_acquire); }
    DWORD OwnerThreadId() const { return owner_.load(std::memory_order_acquire); }
    DWORD RecursionCount() const { return recursion_; }
    bool HasEvent() const;

private:
    // The spin flag guards the event and its last-use tick. `limitMs` 0 or INFINITE spins
    // without limit; false when the limit ran out.
    bool AcquireSpinFlag(DWORD limitMs);
    void ReleaseSpinFlag();
    // Under the spin flag: the event, created when there is none, stamped with the current tick.
    platform::Event& EventForHandOverLocked();
    // A Lock that gives up: takes back its count or, when the holder has already handed the
    // lock to it, waits for that hand-over. True when the caller ends up holding the lock.
    bool AbandonAttempt(DWORD self);
    void TakeOwnership(DWORD self);
    void CloseIdleEvent();

    std::atomic<LONG> spinFlag_{0};
    std::atomic<LONG> lockCount_{-1};
    DWORD recursion_ = 0;  // written only by the holder
    std::atomic<DWORD> owner_{0};
    std::atomic<DWORD> lastEventUseTick_{0};
    std::unique_ptr<platform::Event> event_;  // guarded by the spin flag
    std::atomic<bool> hasEvent_{false};        // mirrors event_ for the unlocked idle check
};
