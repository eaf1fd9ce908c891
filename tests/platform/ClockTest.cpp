/*
 * Tests the manual clock's tick wrap-around and its independent setters, the nesting of scoped
 * clock overrides behind GetTickCount, and the system clock's monotonic tick. A
 * ScopedClockOverride makes its clock the current one for its scope. When the scope ends, the
 * clock that was current before comes back.
 */
#include <gtest/gtest.h>

#include "platform/Clock.h"

namespace platform {
namespace {

using std::chrono::milliseconds;

TEST(ManualClockTest, TickWrapsAt32BitsAndIntervalsStayRight) {
    ManualClock clock(/*tick=*/0xFFFFFF00u);
    const DWORD start = clock.TickCount();
    const auto wall_start = clock.Now();

    // 0xFFFFFF00 + 0x200 overflows 32 bits and wraps to 0x100. The unsigned difference 0x100 -
    // 0xFFFFFF00 still gives 0x200.
    clock.AdvanceMs(0x200);

    EXPECT_EQ(clock.TickCount(), 0x100u);
    EXPECT_EQ(static_cast<DWORD>(clock.TickCount() - start), 0x200u);  // the 32-bit difference
    EXPECT_EQ(clock.Now() - wall_start, milliseconds(0x200));          // wall time does not wrap
}

TEST(ManualClockTest, SettersMoveOnlyTheirOwnReading) {
    ManualClock clock;
    const auto wall = clock.Now();
    clock.SetTickCount(60000);
    EXPECT_EQ(clock.TickCount(), 60000u);
    EXPECT_EQ(clock.Now(), wall);

    const auto later = wall + std::chrono::hours(24);
    clock.SetNow(later);
    EXPECT_EQ(clock.Now(), later);
    EXPECT_EQ(clock.TickCount(), 60000u);
}

TEST(ClockOverrideTest, GetTickCountReadsTheInstalledClockAndOverridesNest) {
    ASSERT_EQ(&CurrentClock(), &SystemClock::Instance());
    ManualClock outer(/*tick=*/1000);
    {
        ScopedClockOverride outer_override(outer);
        EXPECT_EQ(GetTickCount(), 1000u);
        outer.AdvanceMs(500);
        EXPECT_EQ(GetTickCount(), 1500u);
        {
            ManualClock inner(/*tick=*/7);
            ScopedClockOverride inner_override(inner);
            EXPECT_EQ(GetTickCount(), 7u);
        }
        EXPECT_EQ(GetTickCount(), 1500u);
    }
    EXPECT_EQ(&CurrentClock(), &SystemClock::Instance());
}

// The difference is taken modulo 2^32. A value below 0x80000000 means the second reading is not
// behind the first, and this holds even if the tick wraps between the two reads.
TEST(SystemClockTest, TickDoesNotRunBackwards) {
    const DWORD first = SystemClock::Instance().TickCount();
    const DWORD second = SystemClock::Instance().TickCount();
    EXPECT_LT(static_cast<DWORD>(second - first), 0x80000000u);
}

}  // namespace
}  // namespace platform
