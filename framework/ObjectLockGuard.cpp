/*
 * Ties one reference and a count of locks to one object: the constructor adds the reference and
 * may lock once, Lock and lock add locks, Unlock drops one, and the destructor undoes what
 * remains.
 */
#include "framework/ObjectLockGuard.h"

#include "framework/CTSPIBaseObject.h"
#include "framework/Trace.h"
#include "platform/Thread.h"

ObjectLockGuard::ObjectLockGuard(CTSPIBaseObject* object, LockMode mode) : object_(object) {
    if (object_ == nullptr) return;
    object_->AddRef();
    if (mode == LockMode::kLock) lock();
}

ObjectLockGuard::~ObjectLockGuard() {
    if (object_ == nullptr) return;
    // The object's lock is recursive, so it is unlocked once per lock this guard took; a count of
    // 2 gives two Unlock calls.
    for (; lockCount_ > 0; --lockCount_) object_->Unlock();
    object_->Release();
}

bool ObjectLockGuard::Lock(DWORD milliseconds) {
    if (object_ == nullptr || !object_->Lock(milliseconds)) return false;
    ++lockCount_;
    return true;
}

void ObjectLockGuard::lock() {
    if (object_ == nullptr) return;
    if (object_->Lock(INFINITE)) {
        ++lockCount_;
        return;
    }
    // An infinite wait does not time out; should it fail anyway, go on unlocked, as the
    // framework's other infinite locks do.
    TraceGeneral(u"WARNING: Infinite Lock failed Thread 0x%lx, Object 0x%lx\n",
                 platform::CurrentThreadId(), static_cast<const void*>(object_));
}

void ObjectLockGuard::Unlock() {
    if (lockCount_ <= 0) return;
    --lockCount_;
    object_->Unlock();
}
