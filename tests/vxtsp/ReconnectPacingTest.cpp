/*
 * Checks the reconnect back-off. The nominal delay is 0 with no failures, then doubles from 1000
 * ms at one failure up to a 60000 ms cap, and holds at the cap even for the 32-bit maximum count.
 * The random source installed for the scope is forced to each end of its range to pin the jittered
 * delay, and Reset makes the next delay the first one again.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "client/Random.h"
#include "tests/support/EndOfRangeRandom.h"
#include "vxtsp/ReconnectPacing.h"

namespace {

TEST(ReconnectPacingTest, NominalDelaysDoubleFromOneSecondUpToTheCap) {
    const struct {
        std::uint32_t failures;
        std::uint64_t delayMs;
    } cases[] = {{0, 0},     {1, 1000},  {2, 2000},     {3, 4000},           {6, 32000},
                 {7, 60000}, {8, 60000}, {1000, 60000}, {0xFFFFFFFFu, 60000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failures);
        EXPECT_EQ(ReconnectPacing::NominalDelayMs(c.failures), c.delayMs);
    }
}

TEST(ReconnectPacingTest, JitterTakesUpToHalfAwayAndASessionStartsAgainFromTheFirstDelay) {
    for (const bool high : {false, true}) {
        SCOPED_TRACE(high);
        vxtest::EndOfRangeRandom source(high ? vxtest::EndOfRangeRandom::End::kHigh
                                             : vxtest::EndOfRangeRandom::End::kLow);
        const korvex::ScopedRandomSource installed(source);
        ReconnectPacing pacing;
        for (std::uint32_t failure = 1; failure <= 10; ++failure) {
            const std::uint64_t nominal = ReconnectPacing::NominalDelayMs(failure);
            // The lowest draw keeps the nominal delay and the highest takes half away (rounded
            // down), so at one failure the delays are 1000 and 500 ms.
            EXPECT_EQ(pacing.NextDelayMs(), high ? nominal - nominal / 2 : nominal);
        }
        pacing.Reset();
        EXPECT_EQ(pacing.NextDelayMs(), high ? 500u : 1000u);
    }
}

}  // namespace
