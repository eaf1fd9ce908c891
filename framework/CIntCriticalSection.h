// The recursive lock embedded in every framework object.
#pragma once

#include <atomic>
#include <memory>

#include "platform/Event.h"
#include "platform/Thread.h"
#include "platform/Types.h"

// A recursive lock with a fast path of one atomic add (none for recursion) and an event made only when
// two threads meet on it. The event is closed again at an uncontended Unlock once it has been
// idle for more than kIdleEventLifetimeMs (measured on platform::GetTickCount, so tests move
// time with a ManualClock).
//
// Thread-safe. Every Lock that returns true must be matched by one Unlock on the same thread;
// Unlock does not check the caller (as the framework's callers never unlock for another thread).
//
// Counting: lockCount_ is -1 when nobody holds or waits; it counts the holder once and every
// thread that waits (the holder's further levels are counted in recursion_ alone, so recursion
// costs no atomic instruction). The Unlock of the last level that finds others counted leaves a
// hand-over token and signals the event; whichever counted thread takes the token owns the
// lock, and a thread woken without finding one waits again. So:
//  - a zero-wait Lock never counts itself unless it gets the lock (a compare-exchange from the
//    free state), and returns at once;
//  - a timed Lock that runs out takes its count back, or, when it is the only one counted (the
//    last holder is handing the lock to it), takes that token and succeeds. Either step waits
//    at most for another thread to finish a few instructions, never for another hold;
//  - a free lock is always at -1, and no hand-over is lost.
//
// The fast paths (first acquisition, recursion, uncontended release) are inline; everything
// that may wait or touch the event is out of line. While the process has a single thread
// nobody can meet on the lock, so the count changes by a plain read and write instead of an
// atomic add (glibc's own mutexes do the same, reading the same flag). Nothing derives from
// the class.
class CIntCriticalSection final {
public:
    static constexpr DWORD kIdleEventLifetimeMs = 60000;

    CIntCriticalSection() = default;
    CIntCriticalSection(const CIntCriticalSection&) = delete;
    CIntCriticalSection& operator=(const CIntCriticalSection&) = delete;
    virtual ~CIntCriticalSection();

    // 0 tries once without waiting, INFINITE waits without limit, any other value is a limit
    // in milliseconds. True when the calling thread now holds the lock.
    virtual bool Lock(DWORD milliseconds = INFINITE) {
        const DWORD self = platform::CurrentThreadId();
        // Only this thread ever stores its own id as the owner, and clears it before releasing.
        if (owner_.load(std::memory_order_relaxed) == self) {
            ++recursion_;
            return true;
        }
        if (milliseconds == 0) return TryLock(self);
        if (AddToLockCount(1, std::memory_order_acquire) == -1) [[likely]] {
            TakeOwnership(self);
            return true;
        }
        return WaitForHandOver(self, milliseconds);
    }

    // Releases one level of the calling thread's hold. Always true.
    virtual bool Unlock() {
        if (--recursion_ > 0) return true;
        owner_.store(0, std::memory_order_relaxed);
        if (AddToLockCount(-1, std::memory_order_acq_rel) >= 1) [[unlikely]] {
            HandOver();
        } else if (hasEvent_.load(std::memory_order_relaxed)) [[unlikely]] {
            CloseIdleEvent();
        }
        return true;
    }

    // Observers for diagnostics and tests; racy by nature when other threads use the lock.
    LONG LockCount() const { return lockCount_.load(std::memory_order_acquire); }
    DWORD OwnerThreadId() const { return owner_.load(std::memory_order_acquire); }
    DWORD RecursionCount() const { return recursion_; }
    bool HasEvent() const;

private:
    static bool SingleThreaded() { return platform::ProcessIsSingleThreaded(); }

    // Adds `delta` to the lock count; returns the count before.
    LONG AddToLockCount(LONG delta, std::memory_order order) {
        if (SingleThreaded()) {
            const LONG before = lockCount_.load(std::memory_order_relaxed);
            lockCount_.store(before + delta, std::memory_order_relaxed);
            return before;
        }
        return lockCount_.fetch_add(delta, order);
    }
    // Takes a free lock (-1 to 0) and nothing else.
    bool TakeFreeLock() {
        if (SingleThreaded()) {
            if (lockCount_.load(std::memory_order_relaxed) != -1) return false;
            lockCount_.store(0, std::memory_order_relaxed);
            return true;
        }
        LONG expected = -1;
        return lockCount_.compare_exchange_strong(expected, 0, std::memory_order_acquire,
                                                  std::memory_order_relaxed);
    }
    bool TryLock(DWORD self) {
        if (!TakeFreeLock()) return false;
        TakeOwnership(self);
        return true;
    }
    void TakeOwnership(DWORD self) {
        owner_.store(self, std::memory_order_relaxed);
        recursion_ = 1;
    }

    // The contended part of Lock: waits on the event until a hand-over token is taken or the
    // limit runs out.
    bool WaitForHandOver(DWORD self, DWORD milliseconds);
    // The contended part of Unlock: leaves the token for one counted thread and signals.
    void HandOver();
    // Takes the hand-over token when there is one.
    bool TakeHandOverToken();
    // A counted Lock that gives up: takes back its count, or takes the hand-over made to it.
    // True when the caller ends up holding the lock.
    bool AbandonAttempt(DWORD self);
    // The spin flag guards the event and its last-use tick. `limitMs` 0 or INFINITE spins
    // without limit; false when the limit ran out.
    bool AcquireSpinFlag(DWORD limitMs);
    void ReleaseSpinFlag();
    // With the spin flag held: the event, created when there is none, stamped with the current tick.
    platform::Event& EventForHandOverLockHeld();
    void CloseIdleEvent();

    std::atomic<LONG> spinFlag_{0};
    std::atomic<LONG> lockCount_{-1};
    DWORD recursion_ = 0;  // written only by the holder
    std::atomic<DWORD> owner_{0};
    std::atomic<bool> handOverToken_{false};  // a released lock waiting for a counted thread
    std::atomic<DWORD> lastEventUseTick_{0};
    std::unique_ptr<platform::Event> event_;  // guarded by the spin flag
    std::atomic<bool> hasEvent_{false};        // mirrors event_ for the unlocked idle check
};
