// The common base of every long-lived framework object.
#pragma once

#include <atomic>

#include "framework/CIntCriticalSection.h"
#include "platform/Types.h"

// A reference count and the object's own recursive lock.
//
// Ownership: the creator receives the object with one reference. Each holder adds one with
// AddRef and gives it back with Release; the Release that takes the count from 1 runs
// FinalRelease, which deletes the object unless a subclass hands it elsewhere (a call goes to
// the provider's deleted-call list). After that the count stays at kDyingCount or below, so a
// late AddRef/Release pair on the dying object runs nothing again.
//
// Thread-safe: the count changes only atomically and may change without the lock held; the
// lock guards whatever the subclass says it guards.
class CTSPIBaseObject {
public:
    static constexpr LONG kDyingCount = -32767;

    CTSPIBaseObject() = default;
    // The copy takes the user word; it gets a fresh lock and a reference count of 1.
    CTSPIBaseObject(const CTSPIBaseObject& other);
    CTSPIBaseObject& operator=(const CTSPIBaseObject&) = delete;
    virtual ~CTSPIBaseObject();

    // Runs when the reference count has dropped to 0. The base deletes the object.
    virtual void FinalRelease();

    LONG AddRef();
    // Gives one reference back; returns the count after the decrement.
    LONG Release();
    // Adds a reference only while the object is alive (count above 0). Used where a pointer is
    // found in a table that may name an object whose last reference is just going.
    bool TryAddRef();
    LONG RefCount() const { return refCount_.load(std::memory_order_acquire); }

    CIntCriticalSection& GetSyncObject() { return lock_; }
    bool Lock(DWORD milliseconds = INFINITE) { return lock_.Lock(milliseconds); }
    bool Unlock() { return lock_.Unlock(); }

    // A word for the subclass's own use; nothing in the framework core reads it.
    DWORD GetUserWord() const { return userWord_; }
    void SetUserWord(DWORD value) { userWord_ = value; }

private:
    DWORD userWord_ = 0;
    std::atomic<LONG> refCount_{1};
    CIntCriticalSection lock_;
};
