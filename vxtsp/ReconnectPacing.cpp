/*
 * Computes the doubling, capped reconnect delay and its random lowering.
 */
#include "vxtsp/ReconnectPacing.h"

#include <algorithm>
#include <limits>

#include "client/Random.h"

std::uint64_t ReconnectPacing::NominalDelayMs(std::uint32_t failures) {
    if (failures == 0) return 0;
    std::uint64_t delay = kFirstDelayMs;
    // For 3 failures the delay goes 1000, 2000, 4000; the loop stops at the cap, so the delay
    // never overflows.
    for (std::uint32_t i = 1; i < failures && delay < kMaxDelayMs; ++i) delay *= 2;
    return std::min(delay, kMaxDelayMs);
}

std::uint64_t ReconnectPacing::NextDelayMs() {
    if (failures_ < std::numeric_limits<std::uint32_t>::max()) ++failures_;
    const std::uint64_t nominal = NominalDelayMs(failures_);
    // The nominal delay is at most 60000, so its half fits in 32 bits.
    const auto half = static_cast<std::uint32_t>(nominal / 2);
    return nominal - korvex::RandomInRange(0, half);
}
