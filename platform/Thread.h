// Threads with Windows-style 32-bit ids.
#pragma once

#include <functional>
#include <string_view>
#include <thread>

#include "platform/Types.h"

#ifndef _WIN32
#include <sys/single_threaded.h>
#endif

namespace platform {

// Initial-exec thread-local storage where the system's loader offers it (ELF); Windows' own
// thread-local storage is as fast without the hint.
#ifdef _WIN32
#define VX_INITIAL_EXEC_TLS
#else
#define VX_INITIAL_EXEC_TLS [[gnu::tls_model("initial-exec")]]
#endif

namespace detail {
// The calling thread's id once read, 0 before. Initial-exec so that reading it is one load
// relative to the thread pointer even in a loaded library (the framework's lock reads it on
// every acquisition); constinit so that no per-access initialisation check is emitted.
extern constinit thread_local DWORD cachedThreadId VX_INITIAL_EXEC_TLS;
// Reads the id from the system and caches it.
DWORD CacheCurrentThreadId();
}  // namespace detail

// The calling thread's id: the kernel thread id (gettid) on Linux, GetCurrentThreadId on
// Windows; a 32-bit id, never 0, so 0 can mean "no thread".
inline DWORD CurrentThreadId() {
    const DWORD cached = detail::cachedThreadId;
    if (cached != 0) [[likely]] return cached;
    return detail::CacheCurrentThreadId();
}

// True while the process has only one thread, so a lock may count without atomic instructions:
// glibc's own flag on Linux. Windows names no such state: there the answer is always false.
inline bool ProcessIsSingleThreaded() {
#ifdef _WIN32
    return false;
#else
    return __libc_single_threaded != 0;
#endif
}

// A running thread that is joined when the object is destroyed.
// Thread-compatible: one owner starts, queries and joins it.
class Thread {
public:
    // The longest name the system keeps (without its NUL); longer names are cut.
    static constexpr std::size_t kMaxNameLength = 15;

    Thread() = default;  // no thread

    // Starts `body` on a new thread. Returns once the new thread's id is known and, when `name`
    // is not empty, once the thread carries that name (as /proc/<pid>/task/<tid>/comm shows it).
    explicit Thread(std::function<void()> body, std::string_view name = {});

    Thread(Thread&& other) noexcept;
    Thread& operator=(Thread&& other) noexcept;  // joins the thread held before

    // Joins. Destroying the object on its own thread (the body ending by destroying its owner)
    // detaches instead, as a thread cannot wait for itself.
    ~Thread();

    // The thread's id (CurrentThreadId() inside it); 0 when there is none.
    DWORD Id() const { return id_; }

    bool Joinable() const { return thread_.joinable(); }

    // Waits for the body to end. Nothing happens when there is no thread or when called on the
    // thread itself.
    void Join();

private:
    void JoinOrDetach();

    std::thread thread_;
    DWORD id_ = 0;
};

}  // namespace platform
