#include "platform/Clock.h"

#include <new>

namespace platform {
namespace {

// The clock that GetTickCount reads; null means the system clock. Atomic because worker threads
// read it while a test thread installs or removes an override.
std::atomic<const Clock*> current_clock{nullptr};

}  // namespace

DWORD SystemClock::TickCount() const {
    const auto since_start = std::chrono::steady_clock::now().time_since_epoch();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since_start).count();
    return static_cast<DWORD>(static_cast<std::uint64_t>(ms));  // wraps at 2^32 like Windows
}

std::chrono::system_clock::time_point SystemClock::Now() const {
    return std::chrono::system_clock::now();
}

const SystemClock& SystemClock::Instance() {
    // Never destroyed (it has no state to free): static destructors of the libraries, the
    // provider's among them, still read the clock while the process or library goes away.
    alignas(SystemClock) static unsigned char storage[sizeof(SystemClock)];
    static const SystemClock* const instance = new (storage) SystemClock;
    return *instance;
}

ManualClock::ManualClock(DWORD tick, std::chrono::system_clock::time_point now)
    : tick_(tick), now_(now.time_since_epoch().count()) {}

DWORD ManualClock::TickCount() const { return tick_.load(); }

std::chrono::system_clock::time_point ManualClock::Now() const {
    return std::chrono::system_clock::time_point(std::chrono::system_clock::duration(now_.load()));
}

void ManualClock::SetTickCount(DWORD tick) { tick_.store(tick); }

void ManualClock::SetNow(std::chrono::system_clock::time_point now) {
    now_.store(now.time_since_epoch().count());
}

void ManualClock::Advance(std::chrono::milliseconds step) {
    // Unsigned addition wraps at 2^32, as the real tick does.
    tick_.fetch_add(static_cast<DWORD>(static_cast<std::uint64_t>(step.count())));
    now_.fetch_add(std::chrono::duration_cast<std::chrono::system_clock::duration>(step).count());
}

const Clock& CurrentClock() {
    const Clock* clock = current_clock.load();
    return clock != nullptr ? *clock : SystemClock::Instance();
}

DWORD GetTickCount() { return CurrentClock().TickCount(); }

ScopedClockOverride::ScopedClockOverride(const Clock& clock)
    : previous_(current_clock.exchange(&clock)) {}

ScopedClockOverride::~ScopedClockOverride() { current_clock.store(previous_); }

}  // namespace platform
