// A fault the simulator injects on its own: the session's connection ended abruptly at a fixed
// interval, for soak runs of the provider against a server that keeps losing its clients.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace vxsim {

// Lifetime: the destructor stops the thread and waits for it, so the action never runs after
// it; whatever the action uses must outlive this object.
// Thread-safe: Start and Stop may be called from any thread (not from the action itself); one
// mutex guards the interval and the stop flag, and the action runs with it released.
class PeriodicDrop {
public:
    using Action = std::function<void()>;

    explicit PeriodicDrop(Action action);
    ~PeriodicDrop();
    PeriodicDrop(const PeriodicDrop&) = delete;
    PeriodicDrop& operator=(const PeriodicDrop&) = delete;

    // Runs the action every `interval` from now on, replacing an earlier interval; 0 stops.
    void Start(std::chrono::milliseconds interval);
    void Stop() { Start(std::chrono::milliseconds::zero()); }

private:
    void Run();

    const Action action_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::chrono::milliseconds interval_{0};  // guarded by mutex_; 0: not running
    unsigned generation_ = 0;                // guarded by mutex_; counts Start calls
    bool ending_ = false;                    // guarded by mutex_
    std::thread thread_;                     // started by the constructor
};

}  // namespace vxsim
