/*
 * Runs an action repeatedly on one background thread started at construction. Start stores the
 * interval under the mutex and wakes the thread, which waits that long and then calls the action
 * with the mutex released. The destructor sets ending_, wakes the thread and joins it.
 */
#include "tools/simulator/PeriodicDrop.h"

#include <utility>

namespace vxsim {

PeriodicDrop::PeriodicDrop(Action action)
    : action_(std::move(action)), thread_([this] { Run(); }) {}

PeriodicDrop::~PeriodicDrop() {
    {
        const std::lock_guard lock(mutex_);
        ending_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void PeriodicDrop::Start(std::chrono::milliseconds interval) {
    {
        const std::lock_guard lock(mutex_);
        interval_ = interval;
        ++generation_;
    }
    changed_.notify_all();
}

void PeriodicDrop::Run() {
    std::unique_lock lock(mutex_);
    while (!ending_) {
        if (interval_ <= std::chrono::milliseconds::zero()) {
            changed_.wait(lock);
            continue;
        }
        // A new Start or the end interrupts the wait and begins the count afresh.
        const unsigned generation = generation_;
        const bool interrupted = changed_.wait_for(
            lock, interval_, [&] { return ending_ || generation_ != generation; });
        // wait_for returns the predicate's value, so false means the whole interval passed with no
        // Start and no end; spurious wakeups are absorbed by the predicate.
        if (interrupted) continue;
        lock.unlock();
        action_();
        lock.lock();
    }
}

}  // namespace vxsim
