// A per-thread value handed to a callback when its thread ends, without a thread-local object
// that has a destructor: on Linux such an object keeps a library loaded at run time from ever
// being unloaded while the thread lives.
#pragma once

#include <cstdint>

namespace platform {

// One system key (a pthread key on Linux, a fiber-local storage index on Windows).
// Lifetime: the owner (a static of the library) outlives every use of Set. Destroying the key
// stops the callbacks for threads that end afterwards, so the callback's code may be unloaded
// then; on Windows the values still set may be handed to the callback during the destructor.
// Thread-safe: Set touches only the calling thread's value; the callback runs on the ending
// thread (or, as just said, in the destructor).
class ThreadExitKey {
public:
    using ExitCallback = void (*)(void* value);

    // `atThreadExit` receives each thread's value that is not null when the thread ends.
    explicit ThreadExitKey(ExitCallback atThreadExit);
    ~ThreadExitKey();
    ThreadExitKey(const ThreadExitKey&) = delete;
    ThreadExitKey& operator=(const ThreadExitKey&) = delete;

    // False when the system had no key left: Set then does nothing and no callback runs.
    bool IsCreated() const { return created_; }

    // Sets the calling thread's value (null: nothing to hand over).
    void Set(void* value);

private:
    std::uint32_t key_ = 0;
    bool created_ = false;
};

}  // namespace platform
