// A Windows-style critical section: recursive, owned by one thread at a time.
#pragma once

#include <mutex>

namespace platform {

// Thread-safe. The owner may enter again; it must leave as often as it entered. Leaving a
// section the calling thread does not own is a programming error (undefined, as on Windows).
// Also meets the standard Lockable requirements, so std::scoped_lock and std::unique_lock hold it
// where the framework's CEnterCriticalSection is out of reach (the layers below the framework).
class CriticalSection {
public:
    CriticalSection() = default;
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;

    void Enter() { mutex_.lock(); }
    void Leave() { mutex_.unlock(); }
    // Enters when free or already owned by the caller; false without waiting otherwise.
    bool TryEnter() { return mutex_.try_lock(); }

    // Lockable
    void lock() { Enter(); }
    void unlock() { Leave(); }
    bool try_lock() { return TryEnter(); }

private:
    std::recursive_mutex mutex_;
};

}  // namespace platform
