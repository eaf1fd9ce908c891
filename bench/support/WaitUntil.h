// A bounded wait of a benchmark for what another thread does.
#pragma once

#include <chrono>
#include <thread>

namespace vxbench {

// Yields until `condition` holds; false once `timeout` has passed first.
template <typename Condition>
bool WaitUntil(Condition&& condition, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::yield();
    }
    return true;
}

}  // namespace vxbench
