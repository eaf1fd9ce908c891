// The delay before the next connection attempt after attempts that failed before a session
// started: growing, jittered and capped, back to the start once a session starts.
#pragma once

#include <cstdint>

// Thread-compatible: the device uses it under its reconnect mutex.
class ReconnectPacing {
public:
    // The nominal delay after the first failed attempt, and the most any delay reaches.
    static constexpr std::uint64_t kFirstDelayMs = 1000;
    static constexpr std::uint64_t kMaxDelayMs = 60000;

    // The delay after one more failed attempt: the nominal delay (kFirstDelayMs doubled per
    // earlier failure, at most kMaxDelayMs), lowered by a random part of up to its half
    // (korvex::RandomInRange), so devices that lost the server together do not return together.
    std::uint64_t NextDelayMs();

    // A session started: the next failure waits kFirstDelayMs (jittered) again.
    void Reset() { failures_ = 0; }

    std::uint32_t Failures() const { return failures_; }

    // The nominal delay after `failures` failed attempts (1 for the first).
    static std::uint64_t NominalDelayMs(std::uint32_t failures);

private:
    std::uint32_t failures_ = 0;
};
