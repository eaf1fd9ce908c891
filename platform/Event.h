// A Windows-style event: manual-reset or auto-reset, waited for with a time-out.
#pragma once

#include <condition_variable>
#include <mutex>

#include "platform/Types.h"

namespace platform {

enum class EventReset {
    kManual,  // stays signalled until Reset; releases every waiter
    kAuto,    // releases one waiter and returns to non-signalled
};

// Thread-safe: every member may be called from any thread. Waits run on real time (not on the
// injected clock of Clock.h). A thread whose Wait returned may destroy the event at once, even
// while the Set that released it is still running.
class Event {
public:
    explicit Event(EventReset reset, bool initially_signalled = false);
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    // Signals the event. An auto-reset event releases exactly one waiter (now or, when nobody
    // waits, the next one to come); a manual-reset event releases all until `Reset`.
    void Set();

    // Returns the event to non-signalled.
    void Reset();

    // Waits until the event is signalled or `milliseconds` have passed. 0 only tests; INFINITE
    // waits without limit. Returns WAIT_OBJECT_0 when signalled (an auto-reset event is reset by
    // this wait) or WAIT_TIMEOUT.
    DWORD Wait(DWORD milliseconds);

    // True when signalled, without waiting or changing the state.
    bool IsSet() const;

private:
    const EventReset reset_;
    mutable std::mutex mutex_;
    std::condition_variable signalled_cv_;
    bool signalled_;  // guarded by mutex_
};

}  // namespace platform
