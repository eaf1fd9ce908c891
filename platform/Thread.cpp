#include "platform/Thread.h"

#include <condition_variable>
#include <mutex>
#include <string>

#include "platform/ThreadSystem.h"

namespace platform {

namespace detail {

constinit thread_local DWORD cachedThreadId VX_INITIAL_EXEC_TLS = 0;

DWORD CacheCurrentThreadId() {
    cachedThreadId = SystemThreadId();
    return cachedThreadId;
}

}  // namespace detail

Thread::Thread(std::function<void()> body, std::string_view name) {
    // A mutex and condition variable, not std::latch: the Windows toolchain's latch (like its
    // semaphores and atomic waits) hangs now and then.
    std::mutex mutex;
    std::condition_variable startedChanged;
    bool started = false;
    DWORD id = 0;
    // The system keeps at most kMaxNameLength characters and refuses longer names outright.
    const std::string shortName(name.substr(0, kMaxNameLength));
    thread_ = std::thread([&, body = std::move(body)] {
        if (!shortName.empty()) detail::NameCurrentThread(shortName);
        {
            std::lock_guard lock(mutex);
            id = CurrentThreadId();
            started = true;
            // Notified under the lock: the constructor may return, and the locals go, as soon
            // as the lock is released. Nothing of the constructor is touched after this block.
            startedChanged.notify_one();
        }
        body();
    });
    std::unique_lock lock(mutex);
    startedChanged.wait(lock, [&] { return started; });
    id_ = id;
}

Thread::Thread(Thread&& other) noexcept : thread_(std::move(other.thread_)), id_(other.id_) {
    other.id_ = 0;
}

Thread& Thread::operator=(Thread&& other) noexcept {
    if (this != &other) {
        JoinOrDetach();
        thread_ = std::move(other.thread_);
        id_ = other.id_;
        other.id_ = 0;
    }
    return *this;
}

Thread::~Thread() { JoinOrDetach(); }

void Thread::JoinOrDetach() {
    if (!thread_.joinable()) return;
    if (thread_.get_id() == std::this_thread::get_id()) {
        thread_.detach();
        return;
    }
    thread_.join();
}

void Thread::Join() {
    if (!thread_.joinable() || thread_.get_id() == std::this_thread::get_id()) return;
    thread_.join();
}

}  // namespace platform
