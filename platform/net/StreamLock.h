// Private to platform/net: the lock that serialises one WebSocket stream's work between the
// sending threads and the socket's I/O thread. Recursive, as a completion starts the next
// operation under the lock it already holds.
#pragma once

#include <mutex>

namespace platform::net::detail {

// Thread-safe. Each holder keeps it for one short step (framing and encrypting a write, taking in
// a read), so a thread that finds it taken spins for a few microseconds first: sleeping and being
// woken costs more than the wait, and a sender would otherwise pay both.
class StreamLock {
public:
    StreamLock() = default;
    StreamLock(const StreamLock&) = delete;
    StreamLock& operator=(const StreamLock&) = delete;

    void lock() {
        for (int attempt = 0; attempt < kSpins; ++attempt) {
            if (mutex_.try_lock()) return;
            Pause();
        }
        mutex_.lock();
    }
    void unlock() { mutex_.unlock(); }
    bool try_lock() { return mutex_.try_lock(); }

private:
    static constexpr int kSpins = 400;

    static void Pause() {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }

    std::recursive_mutex mutex_;
};

}  // namespace platform::net::detail
