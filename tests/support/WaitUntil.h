// Waits, bounded, for a condition that becomes true a moment after the call that causes it has
// returned. A joined thread, for one, can still be listed by the system for a moment after the
// join returns (on Linux the kernel wakes the joiner before it unlists the thread). The bound
// tells "never" from "late" and nothing finer: it is far above any honest run, ThreadSanitizer
// and a loaded machine included, and no test asserts on how soon the condition holds.
#pragma once

#include <chrono>
#include <thread>

namespace vxtest {

inline constexpr std::chrono::milliseconds kGenerousWait = std::chrono::seconds(30);

// True once `holds()` is true; false when it is still false after `limit`. Polls with a short
// sleep, so that a loaded machine's other threads (the one being waited for among them) run.
template <typename Condition>
bool WaitUntil(Condition&& holds, std::chrono::milliseconds limit = kGenerousWait) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!holds()) {
        if (std::chrono::steady_clock::now() >= deadline) return holds();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace vxtest
