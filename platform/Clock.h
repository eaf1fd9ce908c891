// Injectable time: the 32-bit millisecond tick (GetTickCount) and the wall clock.
//
// Code that measures intervals reads `platform::GetTickCount()`, which asks the process's current
// clock. Production runs on `SystemClock`; tests install a `ManualClock` with a
// `ScopedClockOverride` and move time by hand, so 500/1000/5000/60000 ms behaviour is tested
// without sleeping. Intervals must be computed as 32-bit differences (`now - then` in DWORD),
// which stay right across the wrap at 2^32 ms (about 49.7 days).
//
// Waits (`Event::Wait`, `Thread` joins) always run on real time; only readings of the tick and
// the wall clock are injected.
#pragma once

#include <atomic>
#include <chrono>

#include "platform/Types.h"

namespace platform {

// A source of the tick and the wall time.
// Thread-safe: implementations may be read from any thread at any time.
class Clock {
public:
    virtual ~Clock() = default;

    // Milliseconds since an arbitrary start, wrapping at 2^32.
    virtual DWORD TickCount() const = 0;

    // The wall time, for time stamps.
    virtual std::chrono::system_clock::time_point Now() const = 0;
};

// The real clocks: a monotonic millisecond tick and the system's wall time. Stateless.
class SystemClock final : public Clock {
public:
    // Interface
    DWORD TickCount() const override;
    std::chrono::system_clock::time_point Now() const override;

    // The one instance that is current when nothing is overridden.
    static const SystemClock& Instance();
};

// A clock that moves only when told to. Thread-safe: the test thread may move it while worker
// threads read it.
class ManualClock final : public Clock {
public:
    // Starts at `tick` and at `now` (default: the Unix epoch).
    explicit ManualClock(DWORD tick = 0, std::chrono::system_clock::time_point now = {});

    // Interface
    DWORD TickCount() const override;
    std::chrono::system_clock::time_point Now() const override;

    // Sets the tick; the wall time is left alone.
    void SetTickCount(DWORD tick);
    // Sets the wall time; the tick is left alone.
    void SetNow(std::chrono::system_clock::time_point now);
    // Moves both the tick (wrapping at 2^32) and the wall time forward.
    void Advance(std::chrono::milliseconds step);
    void AdvanceMs(DWORD milliseconds) { Advance(std::chrono::milliseconds(milliseconds)); }

private:
    std::atomic<DWORD> tick_;
    std::atomic<std::chrono::system_clock::rep> now_;  // system_clock ticks since the epoch
};

// The clock that `GetTickCount` and `CurrentClock` read now.
const Clock& CurrentClock();

// The current clock's tick, like Windows' GetTickCount.
DWORD GetTickCount();

// Makes `clock` the current clock for its lifetime and restores the previous one afterwards.
// The clock must outlive the override. Overrides nest; destroy them in reverse order. Meant for
// tests: install it before starting threads that read the clock.
class ScopedClockOverride {
public:
    explicit ScopedClockOverride(const Clock& clock);
    ~ScopedClockOverride();
    ScopedClockOverride(const ScopedClockOverride&) = delete;
    ScopedClockOverride& operator=(const ScopedClockOverride&) = delete;

private:
    const Clock* previous_;
};

}  // namespace platform
