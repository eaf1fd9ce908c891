// Two TAPI threads gathering a line's structures while its status flags change: each answer is
// a whole copy, taken under the line's lock.
#include <gtest/gtest.h>

#include <atomic>

#include "tapi/TapiLineConstants.h"
#include "tests/framework/DeviceFixture.h"
#include "tests/framework/GatherRace.h"

namespace vxtest {
namespace {

class LineGatherThreadsTest : public DeviceTest {};

TEST_F(LineGatherThreadsTest, GatheringThreadsSeeWholeStatusFlagValues) {
    // Each gathering thread runs 300 rounds while this thread flips the flags 300 times.
    constexpr int kRounds = 300;
    // The flags only ever alternate between 0 and this value, so a gatherer that reads anything
    // else has seen a copy taken part-way through a change.
    constexpr DWORD kInService = LINEDEVSTATUSFLAGS_CONNECTED | LINEDEVSTATUSFLAGS_INSERVICE;
    Start(1, 0);
    HDRVLINE handle = nullptr;
    ASSERT_EQ(TSPI_lineOpen(kLineBase, reinterpret_cast<HTAPILINE>(0x1), &handle,
                            TAPI_CURRENT_VERSION, tapi::CallbackRouter::LineEventCallback()),
              0);
    CTSPILineConnection* line = Line(0);
    std::atomic<int> torn{0};
    std::atomic<int> failed{0};
    // Each round gathers both LINEDEVCAPS and LINEDEVSTATUS. Any non-zero result counts as a
    // failure, apart from the torn-value check.
    RaceTwoGatherers(
        kRounds,
        [&] {
            if (GatherDevCaps(kLineBase) != 0) ++failed;
            LINEDEVSTATUS status{};
            status.dwTotalSize = sizeof(status);
            if (TSPI_lineGetLineDevStatus(handle, &status) != 0) ++failed;
            if (status.dwDevStatusFlags != 0 && status.dwDevStatusFlags != kInService) ++torn;
        },
        [&](int i) { line->SetDeviceStatusFlags(i % 2 == 0 ? 0 : kInService); });
    EXPECT_EQ(failed.load(), 0);
    EXPECT_EQ(torn.load(), 0);
    EXPECT_EQ(TSPI_lineClose(handle), 0);
}

}  // namespace
}  // namespace vxtest
