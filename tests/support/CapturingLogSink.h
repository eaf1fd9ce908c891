/*
 * Collects what a LogSink is given for tests to inspect, with writes and reads guarded by one
 * mutex.
 */
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "installer/LogSink.h"

namespace vxtspinstaller::testing {

// Keeps every line it is given. Thread-safe.
class CapturingLogSink final : public LogSink {
public:
    void Write(std::u16string_view line) override {
        std::lock_guard lock(mutex_);
        lines_.emplace_back(line);
    }

    // Returns a copy taken under the lock, which later writes do not affect.
    std::vector<std::u16string> Lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::u16string> lines_;
};

}  // namespace vxtspinstaller::testing
