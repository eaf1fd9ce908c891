// Two TAPI threads gathering LINEDEVCAPS and LINEADDRESSSTATUS while a third changes the line's
// status flags and moves a call through states: each answer is a whole copy.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "tests/framework/AddressFixture.h"

namespace vxtest {
namespace {

class AddressThreadsTest : public AddressTest {};

TEST_F(AddressThreadsTest, GatheringThreadsSeeWholeCountsAndFlags) {
    constexpr int kRounds = 300;
    constexpr DWORD kInService = LINEDEVSTATUSFLAGS_CONNECTED | LINEDEVSTATUSFLAGS_INSERVICE;
    StartWithModuleExports();
    const HDRVLINE handle = Open();
    CTSPILineConnection* line = TheLine();
    CTSPIAddressInfo* address = Address();
    CTSPICallAppearance* call = address->CreateCallAppearance(reinterpret_cast<HTAPICALL>(1), 0,
                                                              LINECALLORIGIN_OUTBOUND, 1);
    std::atomic<int> failed{0};
    std::atomic<int> torn{0};
    auto gather = [&] {
        for (int i = 0; i < kRounds; ++i) {
            std::vector<BYTE> capsBytes(1024);
            auto* caps = reinterpret_cast<LINEDEVCAPS*>(capsBytes.data());
            caps->dwTotalSize = static_cast<DWORD>(capsBytes.size());
            if (TSPI_lineGetDevCaps(kLineBase, TAPI_CURRENT_VERSION, 0, caps) != 0) ++failed;
            LINEADDRESSSTATUS status{};
            status.dwTotalSize = sizeof(status);
            if (TSPI_lineGetAddressStatus(handle, 0, &status) != 0) ++failed;
            // One call: it is active, on hold, or neither, never both; never counted twice.
            if (status.dwNumActiveCalls + status.dwNumOnHoldCalls > 1) ++torn;
            if (status.dwNumInUse > 1) ++torn;
        }
    };
    std::thread first(gather);
    std::thread second(gather);
    const DWORD states[] = {LINECALLSTATE_CONNECTED, LINECALLSTATE_ONHOLD, LINECALLSTATE_IDLE};
    for (int i = 0; i < kRounds; ++i) {
        line->SetDeviceStatusFlags(i % 2 == 0 ? 0 : kInService);
        call->SetCallState(states[i % 3]);
    }
    first.join();
    second.join();
    EXPECT_EQ(failed.load(), 0);
    EXPECT_EQ(torn.load(), 0);
    // The last change (in service, the call idle) decided the features, whatever the gathers
    // held meanwhile.
    ASSERT_EQ(call->GetCallState(), LINECALLSTATE_IDLE);
    ASSERT_EQ(line->GetDevStatusFlags(), kInService);
    EXPECT_EQ(address->GetAddressStatus().dwAddressFeatures,
              LINEADDRFEATURE_MAKECALL | LINEADDRFEATURE_PICKUP);
    EXPECT_EQ(line->GetLineDevStatus().dwLineFeatures, LINEFEATURE_MAKECALL);
    EXPECT_EQ(TSPI_lineClose(handle), 0);
}

}  // namespace
}  // namespace vxtest
