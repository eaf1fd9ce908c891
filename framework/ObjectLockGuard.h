// Scoped reference, and optional lock, on one framework object.
#pragma once

#include "platform/Types.h"

class CTSPIBaseObject;

// Holds one reference to the object for its lifetime and, on request, locks it; whatever it
// locked is unlocked when it ends. Bound to the thread that made it (the lock is the object's
// recursive lock, owned by a thread). A null object makes every operation a no-op.
//
// The one way to hold a framework object's own lock (CTSPIBaseObject::Lock), including a wait
// on a condition variable under it (the guard is BasicLockable). Other locks have their own
// guard: a platform::CriticalSection (the provider's section, the device's session lock) is
// entered with CEnterCriticalSection, or, below the framework, std::scoped_lock; a std mutex
// with std::lock_guard, std::scoped_lock or std::unique_lock.
class ObjectLockGuard {
public:
    enum class LockMode { kReferenceOnly, kLock };

    explicit ObjectLockGuard(CTSPIBaseObject* object, LockMode mode = LockMode::kLock);
    ~ObjectLockGuard();
    ObjectLockGuard(const ObjectLockGuard&) = delete;
    ObjectLockGuard& operator=(const ObjectLockGuard&) = delete;

    // Locks the object once more; false for a null object or a failed lock.
    bool Lock(DWORD milliseconds = INFINITE);
    // Undoes one lock taken by this guard; nothing when it holds none.
    void Unlock();

    // BasicLockable, for std::condition_variable_any: lock() locks again without limit (a
    // failure is traced and the caller goes on unlocked, as in the constructor), unlock() is
    // Unlock().
    void lock();
    void unlock() { Unlock(); }

    LONG LockedCount() const { return lockCount_; }

private:
    CTSPIBaseObject* object_;
    LONG lockCount_ = 0;
};
