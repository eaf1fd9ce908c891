// The device's interval-timer thread: one per device, ticking every line, pausing at interval 0
// and resuming at the next interval, surviving a failed tick, and gone once the device is.
// Waits are bounded by a watchdog or a generous limit, never timed.
#include "framework/CTSPIDevice.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/framework/DeviceFixture.h"
#include "tests/framework/Watchdog.h"

namespace vxtest {
namespace {

int IntervalTimerThreads() {
    int count = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        if (name == CTSPIDevice::kIntervalTimerThreadName) ++count;
    }
    return count;
}

using DeviceTimerTest = DeviceTest;

TEST_F(DeviceTimerTest, OneThreadTicksEveryLineAndEndsWithTheDevice) {
    const Watchdog watchdog("interval timer ticks");
    Start(2, 0);
    EXPECT_FALSE(device_->IsIntervalTimerStarted());
    device_->SetIntervalTimer(1000);
    device_->SetIntervalTimer(1000);
    device_->SetIntervalTimer(1);
    EXPECT_EQ(IntervalTimerThreads(), 1);
    EXPECT_TRUE(Line(0)->WaitForTicks(3));
    EXPECT_TRUE(Line(1)->WaitForTicks(3));

    ASSERT_EQ(Shutdown(), 0);
    EXPECT_EQ(IntervalTimerThreads(), 0);
}

TEST_F(DeviceTimerTest, IntervalZeroPausesTheTicksAndANewIntervalResumesThem) {
    const Watchdog watchdog("interval timer pause and resume");
    Start(1, 0);
    DeviceTestLine* line = Line(0);
    device_->SetIntervalTimer(1);
    ASSERT_TRUE(line->WaitForTicks(2));

    device_->SetIntervalTimer(0);
    EXPECT_EQ(device_->GetIntervalTimer(), 0u);
    ASSERT_TRUE(device_->WaitForIntervalTimerPause(30000));
    const int paused = line->Ticks();
    device_->SetIntervalTimer(1);
    EXPECT_TRUE(line->WaitForTicks(paused + 3)) << "the ticks did not resume";
    EXPECT_EQ(IntervalTimerThreads(), 1);
}

TEST_F(DeviceTimerTest, AFailedTickIsDroppedAndTheNextOneRuns) {
    const Watchdog watchdog("interval timer after a failed tick");
    Start(1, 0);
    DeviceTestLine* line = Line(0);
    line->throwOnNextTick = true;
    device_->SetIntervalTimer(1);
    EXPECT_TRUE(line->WaitForTicks(2));
    EXPECT_FALSE(line->throwOnNextTick.load());
}

}  // namespace
}  // namespace vxtest
