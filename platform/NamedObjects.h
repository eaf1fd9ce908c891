// Named kernel objects shared between the processes of one user: shared memory, semaphores and
// events, created or opened by name, and a local stop signal that ends a wait on a named event.
//
// Names live in the machine's namespace (one per machine root, platform/MachineRoot.h), so each
// test's machine root has objects of its own. On Linux every object is created for its owner
// only: the backing POSIX shared-memory object has mode 0600, and an existing object that
// another user owns, that others may open, or that is not of the expected kind and size is
// refused. (On Windows authenticated users may also use an object, and an existing one must
// belong to the process's account or the administrators: platform/win32/NamedObjectsWin32.cpp.) The synchronisation lives inside the shared segment (a process-shared semaphore, a
// robust process-shared mutex and condition variable), so a process that dies holding a mutex
// does not block the others. An object lives while some process has it open; the last close
// removes its name.
//
// Each object is thread-safe; its handle (the C++ object) is owned by one owner.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string_view>

#include "platform/Event.h"
#include "platform/Types.h"

namespace platform {

// What a wait on a named event ended with.
enum class NamedWaitResult { kSignalled, kStopped, kTimedOut, kFailed };

// A process-local signal that ends NamedEvent::WaitOrStop in this process (the role of the
// second handle of a wait on two objects). Manual reset: once set it stays set.
class StopSignal {
public:
    StopSignal();
    ~StopSignal();
    StopSignal(const StopSignal&) = delete;
    StopSignal& operator=(const StopSignal&) = delete;

    void Set();
    bool IsSet() const;
    // Waits until the signal is set or `milliseconds` pass; true when set.
    bool Wait(DWORD milliseconds);

    struct Impl;
    Impl& GetImpl() { return *impl_; }

private:
    std::unique_ptr<Impl> impl_;
};

// A named region of shared memory, `size` bytes, zero when first created.
class NamedSharedMemory {
public:
    // Creates the object or opens the existing one; null when neither works. `*created` (when
    // given) tells whether this call made it.
    static std::unique_ptr<NamedSharedMemory> CreateOrOpen(std::u16string_view name,
                                                           std::size_t size, bool* created);
    ~NamedSharedMemory();
    NamedSharedMemory(const NamedSharedMemory&) = delete;
    NamedSharedMemory& operator=(const NamedSharedMemory&) = delete;

    std::span<BYTE> Bytes();

    struct Impl;

private:
    explicit NamedSharedMemory(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// A named counting semaphore with a maximum count.
class NamedSemaphore {
public:
    static std::unique_ptr<NamedSemaphore> CreateOrOpen(std::u16string_view name, LONG initialCount,
                                                        LONG maximumCount);
    ~NamedSemaphore();
    NamedSemaphore(const NamedSemaphore&) = delete;
    NamedSemaphore& operator=(const NamedSemaphore&) = delete;

    // Takes one count, waiting at most `milliseconds` (INFINITE: without limit); false when the
    // wait ran out.
    bool Wait(DWORD milliseconds);
    // Gives one count back; false (nothing changed) when that would pass the maximum.
    bool Release();

    struct Impl;

private:
    explicit NamedSemaphore(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// A named event, manual or auto reset.
class NamedEvent {
public:
    static std::unique_ptr<NamedEvent> CreateOrOpen(std::u16string_view name, EventReset reset,
                                                    bool initiallySignalled);
    ~NamedEvent();
    NamedEvent(const NamedEvent&) = delete;
    NamedEvent& operator=(const NamedEvent&) = delete;

    void Set();
    void Reset();
    bool IsSet();
    // Waits until `stop` is set, the event is signalled, or `milliseconds` pass (INFINITE:
    // without limit); a set `stop` wins over a signalled event. An auto-reset event is reset by
    // the wait that it ends.
    NamedWaitResult WaitOrStop(StopSignal& stop, DWORD milliseconds);

    struct Impl;

private:
    explicit NamedEvent(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform
