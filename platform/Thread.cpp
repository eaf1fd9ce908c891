#include "platform/Thread.h"

#include <unistd.h>

#include <latch>
#include <string>
#include <pthread.h>

namespace platform {

namespace detail {

constinit thread_local DWORD cachedThreadId [[gnu::tls_model("initial-exec")]] = 0;

namespace {
// A forked child's only thread has a new id but inherits the forking thread's cache.
void ForgetThreadIdInChild() { cachedThreadId = 0; }
}  // namespace

DWORD CacheCurrentThreadId() {
    static const int registered = pthread_atfork(nullptr, nullptr, &ForgetThreadIdInChild);
    (void)registered;
    cachedThreadId = static_cast<DWORD>(gettid());
    return cachedThreadId;
}

}  // namespace detail

Thread::Thread(std::function<void()> body, std::string_view name) {
    std::latch started(1);
    DWORD id = 0;
    // The system keeps at most kMaxNameLength characters and refuses longer names outright.
    const std::string shortName(name.substr(0, kMaxNameLength));
    thread_ = std::thread([&started, &id, &shortName, body = std::move(body)] {
        if (!shortName.empty()) pthread_setname_np(pthread_self(), shortName.c_str());
        id = CurrentThreadId();
        started.count_down();  // `started`, `id` and `shortName` must not be touched after this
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
