// One call's timer passes, digit events and drop racing each other, round after round, with a
// gathering, monitored digits and timed media-control actions pending: no deadlock (a watchdog
// bounds the test), under ThreadSanitizer no data race, and TAPI hears at most one end of each
// gathering, never after the call went IDLE.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "tests/framework/FullCallFixture.h"
#include "tests/framework/Watchdog.h"

namespace vxtest {
namespace {

constexpr int kRounds = 20;

class CallMediaThreadsTest : public FullCallTest {
protected:
    void SetUp() override { line_ = StartAndOpen(); }
    HDRVLINE line_ = nullptr;
};

TEST_F(CallMediaThreadsTest, TimerDigitsAndDropRaceOnOneCall) {
    Watchdog watchdog("timer passes, digits and a drop on one call", std::chrono::seconds(300));
    const RefPtr<MediaControlInfo> record =
        MediaControlInfo::Make({}, {}, {}, std::span<const LINEMEDIACONTROLCALLSTATE>());
    DRV_REQUESTID requestId = 100;
    for (int round = 0; round < kRounds; ++round) {
        const auto htCall = reinterpret_cast<HTAPICALL>(0xC100 + round * 0x10);
        RefPtr<CTSPICallAppearance> call = ConnectedCall(htCall);
        const HDRVCALL handle = ToCallHandle(call.Get());
        ASSERT_EQ(call->MonitorDigits(LINEDIGITMODE_DTMF), 0);
        call->SetMediaControlInfo(record.Get());
        std::u16string buffer(8, u'\0');
        ASSERT_EQ(call->GatherDigits(round, LINEDIGITMODE_DTMF, buffer.data(), 8, u"#", 500, 500),
                  0);
        for (DWORD due = 1; due <= 5; ++due) {
            call->AddTimedEvent(clock_.TickCount() + due * 100, LINEMEDIACONTROL_PAUSE, 0);
        }
        std::atomic<bool> dropped{false};

        std::thread timer([&] {
            while (!dropped.load()) {
                clock_.AdvanceMs(50);
                RunTimerPass();
            }
            RunTimerPass();
        });
        std::thread digitSource([&] {
            for (int i = 0; i < 20 && !dropped.load(); ++i) {
                call->OnDigitDetected(i == 19 ? u'#' : u'1', LINEDIGITMODE_DTMF);
            }
        });
        std::thread dropper([&] {
            ++requestId;
            TSPI_lineDrop(requestId, handle, nullptr, 0);
            dropped.store(true);
        });
        timer.join();
        digitSource.join();
        dropper.join();

        ASSERT_EQ(call->GetCallState(), static_cast<DWORD>(LINECALLSTATE_IDLE));
        EXPECT_FALSE(call->IsGatheringDigits());
        const auto ends = recorder_.Filter([htCall](const tapi::HostEvent& event) {
            return event.call == htCall && event.message == LINE_GATHERDIGITS;
        });
        EXPECT_LE(ends.size(), 1u);
        const auto digits = recorder_.Filter([htCall](const tapi::HostEvent& event) {
            return event.call == htCall && event.message == LINE_MONITORDIGITS;
        });
        // The end of the gathering and every digit were told before the call went IDLE.
        const auto idle = recorder_.WaitFor(
            [htCall](const tapi::HostEvent& event) {
                return event.call == htCall && event.message == LINE_CALLSTATE &&
                       event.param1 == LINECALLSTATE_IDLE;
            },
            std::chrono::milliseconds(0));
        ASSERT_TRUE(idle);
        for (const tapi::HostEvent& end : ends) EXPECT_LT(end.sequence, idle->sequence);
        for (const tapi::HostEvent& digit : digits) EXPECT_LT(digit.sequence, idle->sequence);
        EXPECT_EQ(TSPI_lineCloseCall(handle), 0);
    }
    RunTimerPass();
    EXPECT_EQ(provider_.GetLibraryTimer().TimedCallCount(), 0u);
}

}  // namespace
}  // namespace vxtest
