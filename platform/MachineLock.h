// A lock that every process and thread of one machine root shares by name, for changes that
// span several registry values and must not interleave (as a system service would serialise
// them on Windows).
//
// Here it is an exclusive advisory lock (flock) on <machine root>/locks/<name>.lock, taken by
// each object on a descriptor of its own, so it excludes other threads of the same process as
// well as other processes; the lock goes with the descriptor when the object goes or the
// process ends.
#pragma once

#include <string_view>

namespace platform {

// Lifetime: holds the lock from construction (which waits for it) to destruction. Bound to the
// thread that made it.
class MachineLock {
public:
    // `name`: letters, digits, '-' and '_' only; any other name is never held.
    explicit MachineLock(std::string_view name);
    ~MachineLock();
    MachineLock(const MachineLock&) = delete;
    MachineLock& operator=(const MachineLock&) = delete;

    // False when the lock file could not be made or locked (no machine root, a bad name).
    bool IsHeld() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

}  // namespace platform
