// A server-side thread changing a call's states while TAPI's threads drop it, close it, gather
// its information and close the line, round after round: no deadlock (a watchdog bounds the
// test), and under ThreadSanitizer no data race. And the window those threads race through,
// held open on one thread.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include "tests/framework/CallFixture.h"
#include "tests/framework/Watchdog.h"

namespace vxtest {
namespace {

constexpr int kRounds = 15;

class CallThreadsTest : public CallTest {
protected:
    void SetUp() override { Start(); }
};

TEST_F(CallThreadsTest, StateChangesRaceDropCloseAndGathersWithoutDeadlock) {
    Watchdog watchdog("call state changes against drop, close and gathers", std::chrono::seconds(300));
    const DWORD states[] = {LINECALLSTATE_DIALTONE,  LINECALLSTATE_DIALING,
                            LINECALLSTATE_PROCEEDING, LINECALLSTATE_RINGBACK,
                            LINECALLSTATE_CONNECTED, LINECALLSTATE_ONHOLD,
                            LINECALLSTATE_CONNECTED, LINECALLSTATE_DISCONNECTED};
    DRV_REQUESTID requestId = 1000;
    for (int round = 0; round < kRounds; ++round) {
        HDRVLINE line = Open();
        ASSERT_NE(line, nullptr);
        HDRVCALL handle = nullptr;
        const auto htCall = reinterpret_cast<HTAPICALL>(0xB000 + round * 0x10);
        ++requestId;
        ASSERT_EQ(TSPI_lineMakeCall(requestId, line, htCall, &handle, u"200", 0, nullptr),
                  static_cast<LONG>(requestId));
        RefPtr<CTSPICallAppearance> call = CallOf(handle);
        ASSERT_TRUE(call);
        // A second call, sharing the first one's hub, so peers are told too.
        RefPtr<CTSPICallAppearance> peer = IncomingCall(reinterpret_cast<HTAPICALL>(0xC000 + round * 0x10));
        call->SetCallID(0x500 + round);
        peer->SetCallID(0x500 + round);
        std::atomic<bool> closed{false};

        std::thread server([&] {
            for (int pass = 0; pass < 3; ++pass) {
                for (DWORD state : states) {
                    call->SetCallState(state, state == LINECALLSTATE_CONNECTED ? 1 : 0);
                    peer->SetCallState(state);
                }
            }
            call->SetCallState(LINECALLSTATE_IDLE);
        });
        std::thread dropper([&, id = requestId] {
            for (int i = 1; i <= 5; ++i) TSPI_lineDrop(id * 10 + i, handle, nullptr, 0);
            TSPI_lineHold(id * 10 + 6, handle);
            TSPI_lineCloseCall(handle);
            closed.store(true);
        });
        std::thread gatherer([&] {
            while (!closed.load()) {
                LINECALLINFO info{};
                info.dwTotalSize = sizeof(info);
                TSPI_lineGetCallInfo(handle, &info);
                LINECALLSTATUS status{};
                status.dwTotalSize = sizeof(status);
                TSPI_lineGetCallStatus(handle, &status);
            }
        });
        std::thread closer([&] {
            if (round % 2 == 0) TSPI_lineClose(line);
        });
        server.join();
        dropper.join();
        gatherer.join();
        closer.join();
        peer->SetCallState(LINECALLSTATE_IDLE);
        TSPI_lineCloseCall(ToCallHandle(peer.Get()));
        if (round % 2 != 0) {
            ASSERT_EQ(TSPI_lineClose(line), 0);
        }
        EXPECT_EQ(call->GetCallState(), LINECALLSTATE_IDLE);
    }
}

// The call goes IDLE, and its clean-up runs, after a request's entry point checked the call and
// before the request is queued, behind a lineMakeCall that stays started. The request fails as
// the clean-up fails the waiting ones, and closing the call and the line waits for nothing.
TEST_F(CallThreadsTest, ARequestQueuedAfterItsCallWentIdleFailsAtOnce) {
    Watchdog watchdog("a request queued after its call went IDLE", std::chrono::seconds(300));
    struct Row {
        const char* name;
        RequestType type;
        std::function<LONG(DRV_REQUESTID, HDRVCALL)> request;
    };
    const Row rows[] = {
        {"drop", RequestType::kDropCall,
         [](DRV_REQUESTID id, HDRVCALL call) { return TSPI_lineDrop(id, call, nullptr, 0); }},
        {"hold", RequestType::kHold,
         [](DRV_REQUESTID id, HDRVCALL call) { return TSPI_lineHold(id, call); }},
    };
    DRV_REQUESTID requestId = 2000;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        HDRVLINE line = Open();
        ASSERT_NE(line, nullptr);
        HDRVCALL handle = nullptr;
        const DRV_REQUESTID makeCallId = ++requestId;
        ASSERT_EQ(
            TSPI_lineMakeCall(makeCallId, line, reinterpret_cast<HTAPICALL>(0xD000 + requestId),
                              &handle, u"200", 0, nullptr),
            static_cast<LONG>(makeCallId));
        RefPtr<CTSPICallAppearance> call = CallOf(handle);
        ASSERT_TRUE(call);
        call->SetCallState(LINECALLSTATE_CONNECTED, LINECONNECTEDMODE_ACTIVE);
        Line()->whileQueueing = [&](CTSPIRequest* request) {
            if (request->GetRequestType() == row.type) call->SetCallState(LINECALLSTATE_IDLE);
        };
        const DRV_REQUESTID id = ++requestId;
        EXPECT_EQ(row.request(id, handle), static_cast<LONG>(id));
        Line()->whileQueueing = nullptr;
        EXPECT_EQ(recorder_.CompletionResults(id), std::vector<LONG>{LINEERR_INVALCALLSTATE});
        const RefPtr<CTSPIRequest> left = Line()->FindRequest(call.Get(), row.type);
        EXPECT_FALSE(left) << "left waiting behind the started lineMakeCall";
        // Completed here where it was left, so that the closes below end.
        if (left) Line()->CompleteRequest(left.Get(), LINEERR_OPERATIONFAILED);
        EXPECT_EQ(TSPI_lineCloseCall(handle), 0);
        EXPECT_EQ(TSPI_lineClose(line), 0);
    }
}

}  // namespace
}  // namespace vxtest
