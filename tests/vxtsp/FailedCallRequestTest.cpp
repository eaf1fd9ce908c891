// A request that made a call and fails before the call had a state takes the call back, end to
// end against the telephone-server simulator: on the server's failure reply, on the request's
// time-out and on a pickup without a destination, the call leaves its address, the address
// reports that it is no longer in use, and TAPI's handle for the call is refused afterwards.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "framework/LiveObjectTable.h"
#include "tapi/TapiResults.h"
#include "tests/vxtsp/CallEndToEndFixture.h"

namespace vxtsptest {
namespace {

const HTAPICALL kCall = reinterpret_cast<HTAPICALL>(std::uintptr_t{0x5201});

class FailedCallRequestTest : public CallEndToEndTest {
protected:
    void SetUp() override {
        Start({u"alice"});
        ASSERT_EQ(TSPI_lineSetStatusMessages(
                      DriverLine(), 0, LINEADDRESSSTATE_INUSEZERO | LINEADDRESSSTATE_INUSEONE),
                  0);
    }
    HDRVLINE DriverLine() { return ToLineHandle(Line()); }
    std::size_t AddressStates(DWORD state) const {
        return recorder_.Count([state](const tapi::HostEvent& event) {
            return event.message == LINE_ADDRESSSTATE && event.param2 == state;
        });
    }
    static bool HandleWorks(HDRVCALL handle) {
        LINECALLSTATUS status{};
        status.dwTotalSize = sizeof(status);
        return TSPI_lineGetCallStatus(handle, &status) == 0;
    }

    // TAPI holds the handle of the call the request made, and the address is in use.
    void ExpectACallInUse(HDRVCALL handle) {
        ASSERT_NE(handle, nullptr);
        EXPECT_TRUE(HandleWorks(handle));
        EXPECT_EQ(Line()->GetAddress(0)->GetAddressStatus().dwNumInUse, 1u);
        EXPECT_EQ(AddressStates(LINEADDRESSSTATE_INUSEZERO), 0u);
    }
    // The request failed and its call is gone.
    void ExpectTheCallTakenBack(DRV_REQUESTID requestId, HDRVCALL handle) {
        ASSERT_NE(handle, nullptr);
        EXPECT_EQ(WaitForCompletion(requestId), (std::vector<LONG>{LINEERR_OPERATIONFAILED}));
        EXPECT_EQ(Line()->GetAddress(0)->GetCallCount(), 0u);
        EXPECT_EQ(Line()->GetAddress(0)->GetAddressStatus().dwNumInUse, 0u);
        EXPECT_EQ(AddressStates(LINEADDRESSSTATE_INUSEONE), 1u);
        EXPECT_EQ(AddressStates(LINEADDRESSSTATE_INUSEZERO), 1u);
        EXPECT_FALSE(HandleWorks(handle));
        EXPECT_EQ(TSPI_lineDrop(requestId + 1, handle, nullptr, 0), LINEERR_INVALCALLHANDLE);
        EXPECT_EQ(TSPI_lineCloseCall(handle), LINEERR_INVALCALLHANDLE);
        // TAPI heard no state of the call.
        EXPECT_TRUE(CallStates(kCall).empty());
    }
};

TEST_F(FailedCallRequestTest, AMakeCallRefusedByTheServerTakesItsCallBack) {
    HDRVCALL handle = nullptr;
    ASSERT_EQ(TSPI_lineMakeCall(21, DriverLine(), kCall, &handle, u"999", 0, nullptr), 21);
    const std::uint64_t dialId = ReceivedId(Member::kDial);
    ASSERT_NE(dialId, 0u);
    ExpectACallInUse(handle);
    kx::proto::message::ServerMessage failure;
    failure.set_id(dialId);
    failure.mutable_failure()->set_message("no such number");
    ASSERT_TRUE(machine_.Sessions().Send(failure));
    ExpectTheCallTakenBack(21, handle);
}

TEST_F(FailedCallRequestTest, AMakeCallThatTimesOutTakesItsCallBack) {
    HDRVCALL handle = nullptr;
    ASSERT_EQ(TSPI_lineMakeCall(31, DriverLine(), kCall, &handle, u"201", 0, nullptr), 31);
    ASSERT_NE(ReceivedId(Member::kDial), 0u);
    ExpectACallInUse(handle);
    // The device's next interval tick after the time-out fails the request.
    clock_.AdvanceMs(CvxtspLine::kRequestTimeoutMs + 1);
    ExpectTheCallTakenBack(31, handle);
}

TEST_F(FailedCallRequestTest, APickupWithoutADestinationTakesItsCallBack) {
    HDRVCALL handle = nullptr;
    ASSERT_EQ(TSPI_linePickup(41, DriverLine(), 0, kCall, &handle, nullptr, nullptr), 41);
    // Nothing is sent: the request fails as it starts, before TSPI_linePickup returns.
    ExpectTheCallTakenBack(41, handle);
    EXPECT_FALSE(machine_.Sessions().WaitFor(Member::kPickup, std::chrono::milliseconds(0)));
}

}  // namespace
}  // namespace vxtsptest
