// A one-shot timer that never runs by itself: the test fires it on its own thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/OneShotTimer.h"

namespace vxtest {

// Thread-safe: one mutex guards the pending run.
class ManualOneShotTimer : public platform::OneShotTimer {
public:
    bool Start(std::chrono::milliseconds delay, std::function<void()> callback) override;
    void Cancel() override;
    void Stop() override;

    // Waits until a run is pending; its delay, or nothing on time-out.
    std::optional<std::chrono::milliseconds> WaitForPending(std::chrono::milliseconds timeout);
    std::optional<std::chrono::milliseconds> Pending();
    // Runs the pending callback on the calling thread; false when none is pending.
    bool Fire();
    // Every delay Start accepted, in order.
    std::vector<std::chrono::milliseconds> Delays();

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::function<void()> callback_;                 // guarded by mutex_
    std::chrono::milliseconds delay_{0};             // guarded by mutex_
    std::vector<std::chrono::milliseconds> delays_;  // guarded by mutex_
    bool stopped_ = false;                           // guarded by mutex_
};

}  // namespace vxtest
