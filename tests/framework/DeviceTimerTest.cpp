// The device's interval-timer thread: one per device, ticking every line, pausing at interval 0
// and resuming at the next interval, surviving a failed tick, and gone once the device is.
// Waits are bounded by a watchdog or a generous limit, never timed.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "framework/CTSPIDevice.h"
#include "platform/Event.h"
#include "tests/framework/DeviceFixture.h"
#include "tests/framework/Watchdog.h"
#include "tests/support/ThreadNames.h"
#include "tests/support/WaitUntil.h"

namespace vxtest {
namespace {

int IntervalTimerThreads() { return CountThreadsNamed(CTSPIDevice::kIntervalTimerThreadName); }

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
    EXPECT_TRUE(WaitUntil([] { return IntervalTimerThreads() == 0; }))
        << "the interval timer thread outlived the device";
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

// A shut-down that comes while a tick runs waits for the tick and destroys the device itself:
// the timer thread, which holds the device for a moment in each tick, never gives back its last
// reference (it would go on using the device after).
TEST_F(DeviceTimerTest, AShutDownDuringATickEndsTheTicksBeforeLettingGoOfTheDevice) {
    const Watchdog watchdog("a shut-down during a tick");
    Start(1, 0);
    const LONG outsideReferences = device_->RefCount();  // the test's and the provider's
    platform::Event inTick(platform::EventReset::kManual);
    platform::Event endTick(platform::EventReset::kManual);
    RefPtr<CTSPIDevice> testsReference;  // given back inside the tick
    Line(0)->RunInNextTick([&] {
        inTick.Set();
        endTick.Wait(INFINITE);
        testsReference.Reset();
    });
    device_->SetIntervalTimer(1);
    ASSERT_EQ(inTick.Wait(INFINITE), WAIT_OBJECT_0);

    const LONG duringTick = device_->RefCount();
    std::thread::id shutdownThread;
    LONG shutdownResult = -1;
    std::thread shutdown([&] {
        shutdownThread = std::this_thread::get_id();
        shutdownResult = TSPI_providerShutdown(TAPI_CURRENT_VERSION, kProviderId);
    });
    // Either the shut-down stops the ticks (and waits for this one), or it lets go of the device
    // under the running tick.
    while (device_->GetIntervalTimer() != 0 &&
           device_->RefCount() != duringTick - (outsideReferences - 1)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    start_.MarkShutDown();
    testsReference = std::move(device_);
    endTick.Set();
    shutdown.join();
    EXPECT_EQ(shutdownResult, 0);
    EXPECT_EQ(DeviceTestLine::lastDestroyedOn.load(), shutdownThread);
    EXPECT_TRUE(WaitUntil([] { return IntervalTimerThreads() == 0; }))
        << "the interval timer thread outlived the device";
}

}  // namespace
}  // namespace vxtest
