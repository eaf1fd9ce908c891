/*
 * Checks that FormatTimestamp renders a time as "MM/DD HH:MM:SS:mmmm" in local time, with
 * milliseconds padded to four digits. The fixture pins TZ to UTC and restores it afterwards, so
 * expected texts hold on any machine; one test shifts the zone itself, and another formats "now"
 * from a manual clock override. FormatWide is checked separately for argument substitution and
 * mismatch.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>

#include "client/text/FormatTimestamp.h"
#include "client/text/FormatWide.h"
#include "platform/Clock.h"

namespace korvex {
namespace {

using namespace std::chrono;

// Local time is UTC here, so the expected texts do not depend on the machine's zone.
class FormatTimestampTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* zone = std::getenv("TZ")) previousZone_ = zone;
        // tzset makes the C library reread TZ; without it localtime could keep the old zone.
        setenv("TZ", "UTC0", 1);
        tzset();
    }
    void TearDown() override {
        if (previousZone_) {
            setenv("TZ", previousZone_->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }

private:
    std::optional<std::string> previousZone_;
};

// The year is fixed at 2024, since the format shows only month and day.
sys_time<milliseconds> At(int month, int day, int hour, int minute, int second, int ms) {
    return sys_days(year(2024) / month / day) + hours(hour) + minutes(minute) + seconds(second) +
           milliseconds(ms);
}

TEST_F(FormatTimestampTest, MonthDayTimeAndFourDigitMilliseconds) {
    struct Case {
        sys_time<milliseconds> time;
        std::u16string expected;
    };
    // Milliseconds get four digits, zero-padded: 42 becomes "0042", 7 becomes "0007".
    const Case cases[] = {
        {At(3, 7, 14, 5, 9, 42), u"03/07 14:05:09:0042"},
        {At(3, 7, 14, 5, 9, 999), u"03/07 14:05:09:0999"},
        {At(3, 7, 14, 5, 9, 0), u"03/07 14:05:09:0000"},
        {At(12, 31, 23, 59, 59, 7), u"12/31 23:59:59:0007"},
        {At(1, 1, 0, 0, 0, 100), u"01/01 00:00:00:0100"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.expected));
        EXPECT_EQ(FormatTimestamp(c.time), c.expected);
    }
}

TEST_F(FormatTimestampTest, NowComesFromTheCurrentClock) {
    platform::ManualClock clock(0, At(3, 7, 14, 5, 9, 42));
    platform::ScopedClockOverride useClock(clock);
    EXPECT_EQ(FormatTimestamp(), u"03/07 14:05:09:0042");
    // 09.042 plus 958 ms is exactly 10.000, so the carry reaches the seconds field.
    clock.Advance(milliseconds(958));
    EXPECT_EQ(FormatTimestamp(), u"03/07 14:05:10:0000");
}

TEST_F(FormatTimestampTest, FollowsTheLocalZone) {
    // POSIX TZ signs are inverted: "-2" means UTC+2. TearDown restores the saved zone afterwards.
    setenv("TZ", "XXX-2", 1);  // two hours east of UTC
    tzset();
    // 23:00 UTC is 01:00 the next local day, so the date also rolls to 03/08.
    EXPECT_EQ(FormatTimestamp(At(3, 7, 23, 0, 0, 5)), u"03/08 01:00:00:0005");
}

TEST(FormatWideTest, FormatsWideArgumentsAndReportsMismatchAsEmpty) {
    EXPECT_EQ(FormatWide(u"korvex_Tapi / %s (windows) %s users=%d", u"7.R211_fb2cecc",
                         std::u16string(u"abc"), 3),
              u"korvex_Tapi / 7.R211_fb2cecc (windows) abc users=3");
    // A text holding conversions is an argument, never a format.
    EXPECT_EQ(FormatWide(u"%s", std::u16string(u"100%s %d")), u"100%s %d");
    // Two conversions but one argument gives an empty result rather than partial text.
    EXPECT_EQ(FormatWide(u"%s and %s", u"one"), u"");
}

}  // namespace
}  // namespace korvex
