#include "platform/Thread.h"

#include <unistd.h>

#include <latch>
#include <pthread.h>

namespace platform {

namespace {

// The calling thread's id, read once per thread: the framework's lock asks for it on every
// acquisition, and a system call each time would dominate the uncontended path.
thread_local DWORD cached_thread_id = 0;

// A forked child's only thread has a new id but inherits the forking thread's cache.
void ForgetThreadIdInChild() { cached_thread_id = 0; }

}  // namespace

DWORD CurrentThreadId() {
    if (cached_thread_id == 0) {
        static const int registered = pthread_atfork(nullptr, nullptr, &ForgetThreadIdInChild);
        (void)registered;
        cached_thread_id = static_cast<DWORD>(gettid());
    }
    return cached_thread_id;
}

Thread::Thread(std::function<void()> body) {
    std::latch started(1);
    DWORD id = 0;
    thread_ = std::thread([&started, &id, body = std::move(body)] {
        id = CurrentThreadId();
        started.count_down();  // `started` and `id` must not be touched after this
        body();
    });
    started.wait();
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
