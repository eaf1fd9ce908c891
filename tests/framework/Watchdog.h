// Bounds a threaded test without asserting on timing: a test that hangs is ended with a message.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace vxtest {

// Aborts the process with `what` when it is not destroyed within `limit`. The limit is far above
// any honest run (ThreadSanitizer included): it tells a hang from slowness, nothing finer.
class Watchdog {
public:
    explicit Watchdog(std::string what, std::chrono::seconds limit = std::chrono::seconds(120))
        : what_(std::move(what)), thread_([this, limit] { Watch(limit); }) {}
    ~Watchdog() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        doneChanged_.notify_one();
        thread_.join();
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    void Watch(std::chrono::seconds limit) {
        std::unique_lock lock(mutex_);
        if (doneChanged_.wait_for(lock, limit, [this] { return done_; })) return;
        std::fprintf(stderr, "watchdog: %s did not finish; it is hanging\n", what_.c_str());
        std::fflush(stderr);
        std::abort();
    }

    const std::string what_;
    std::mutex mutex_;
    std::condition_variable doneChanged_;
    bool done_ = false;  // guarded by mutex_
    std::thread thread_;
};

}  // namespace vxtest
