// A lock that every process and thread of one machine root shares by name, for changes that
// span several registry values and must not interleave (as a system service would serialise
// them on Windows).
//
// On Windows it is a named mutex of the global namespace ("Global\\korvexTapi.<name>"), owned
// by the thread that takes it; one the owner left by ending counts as taken.
//
// On Linux it is an exclusive advisory lock (flock) on <machine root>/locks/<name>.lock, taken by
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

    // False when the lock could not be made or taken (no machine root, a bad name).
#ifdef _WIN32
    bool IsHeld() const { return mutex_ != nullptr; }

private:
    void* mutex_ = nullptr;  // the named mutex, owned by the making thread
#else
    bool IsHeld() const { return fd_ >= 0; }

private:
    int fd_ = -1;
#endif
};

}  // namespace platform
