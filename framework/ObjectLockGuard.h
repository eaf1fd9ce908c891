// Scoped reference, and optional lock, on one framework object.
#pragma once

#include "platform/Types.h"

class CTSPIBaseObject;

// Holds one reference to the object for its lifetime and, on request, locks it; whatever it
// locked is unlocked when it ends. Bound to the thread that made it (the lock is the object's
// recursive lock, owned by a thread). A null object makes every operation a no-op.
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

    LONG LockedCount() const { return lockCount_; }

private:
    CTSPIBaseObject* object_;
    LONG lockCount_ = 0;
};
