// Scoped entry into a critical section, with early leave and re-entry.
#pragma once

namespace platform {
class CriticalSection;
}

// Enters the section on construction and leaves it on destruction unless already left.
// Bound to the thread that made it (a critical section is owned by a thread).
//
// The guard of every platform::CriticalSection in the framework and the provider (the provider
// object's section, the device's session lock). A framework object's own lock is held with
// ObjectLockGuard instead.
class CEnterCriticalSection {
public:
    explicit CEnterCriticalSection(platform::CriticalSection& section);
    virtual ~CEnterCriticalSection();
    CEnterCriticalSection(const CEnterCriticalSection&) = delete;
    CEnterCriticalSection& operator=(const CEnterCriticalSection&) = delete;

    // Leaves when entered; otherwise nothing.
    void Leave();
    // Enters again when left; otherwise nothing.
    void Enter();

    bool IsEntered() const { return entered_ > 0; }

private:
    platform::CriticalSection& section_;
    int entered_ = 0;  // 0 or 1
};
