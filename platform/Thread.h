// Threads with Windows-style 32-bit ids.
#pragma once

#include <functional>
#include <string_view>
#include <thread>

#include "platform/Types.h"

namespace platform {

namespace detail {
// The calling thread's id once read, 0 before. Initial-exec so that reading it is one load
// relative to the thread pointer even in a loaded library (the framework's lock reads it on
// every acquisition); constinit so that no per-access initialisation check is emitted.
extern constinit thread_local DWORD cachedThreadId [[gnu::tls_model("initial-exec")]];
// Reads the id from the system and caches it.
DWORD CacheCurrentThreadId();
}  // namespace detail

// The calling thread's id: the kernel thread id (gettid), as Windows' GetCurrentThreadId gives a
// 32-bit id. Never 0, so 0 can mean "no thread".
inline DWORD CurrentThreadId() {
    const DWORD cached = detail::cachedThreadId;
    if (cached != 0) [[likely]] return cached;
    return detail::CacheCurrentThreadId();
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
