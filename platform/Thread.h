// Threads with Windows-style 32-bit ids.
#pragma once

#include <functional>
#include <thread>

#include "platform/Types.h"

namespace platform {

// The calling thread's id: the kernel thread id (gettid), as Windows' GetCurrentThreadId gives a
// 32-bit id. Never 0, so 0 can mean "no thread".
DWORD CurrentThreadId();

// A running thread that is joined when the object is destroyed.
// Thread-compatible: one owner starts, queries and joins it.
class Thread {
public:
    Thread() = default;  // no thread

    // Starts `body` on a new thread. Returns once the new thread's id is known.
    explicit Thread(std::function<void()> body);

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
