// A server-side thread changing a call's states while TAPI's threads drop it, close it, gather
// its information and close the line, round after round: no deadlock (a watchdog bounds the
// test), and under ThreadSanitizer no data race. And the window those threads race through,
// held open on one thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "tests/framework/CallFixture.h"
#include "tests/framework/Watchdog.h"
#include "tests/support/Latch.h"

namespace vxtest {
namespace {

constexpr int kRounds = 15;

// A call whose first notice of a peer's change waits until the other call's first notice
// arrived too (at most 10 s), so two peers' changes on two threads meet inside their hub's
// notices; then it reacts as every call does.
class MeetingCall : public CTSPICallAppearance {
public:
    static constexpr const char* kClassName = "MeetingCall";
    // Set and cleared only while no call changes state.
    static inline Latch* meeting = nullptr;

    void OnPeerCallStateChange(CTSPICallAppearance* peer, DWORD newState, DWORD oldState,
                               std::size_t hubCallCount) override {
        if (Latch* latch = meeting; latch != nullptr && !met_.exchange(true)) {
            latch->count_down();
            latch->wait_for(std::chrono::seconds(10));
        }
        CTSPICallAppearance::OnPeerCallStateChange(peer, newState, oldState, hubCallCount);
    }

private:
    std::atomic<bool> met_{false};
};

const TDynamicCreate::TFactory<MeetingCall> meetingCallFactory(MeetingCall::kClassName);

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

// Two calls of one hub are answered at once on two threads; each one's hub tells the other,
// whose reaction (CONNECTED again) needs the first call's state-change mutex. Each thread waits
// inside its notice until the other arrived: a notice given while the changed call keeps its
// mutex would leave both threads waiting for each other's.
TEST_F(CallThreadsTest, TwoPeersChangingAtOnceReactToEachOtherWithoutDeadlock) {
    Watchdog watchdog("two peers of a hub changing at once", std::chrono::seconds(60));
    provider_.SetCallClassName(MeetingCall::kClassName);
    Open();
    RefPtr<CTSPICallAppearance> calls[] = {IncomingCall(reinterpret_cast<HTAPICALL>(0xD100)),
                                           IncomingCall(reinterpret_cast<HTAPICALL>(0xD200))};
    for (const RefPtr<CTSPICallAppearance>& call : calls) {
        ASSERT_TRUE(call);
        call->SetCallID(0x600);
        call->SetCallState(LINECALLSTATE_OFFERING);
    }
    Latch meeting(2);
    MeetingCall::meeting = &meeting;
    std::vector<std::thread> answers;
    for (const RefPtr<CTSPICallAppearance>& call : calls) {
        answers.emplace_back([&call] {
            call->SetCallState(LINECALLSTATE_CONNECTED, LINECONNECTEDMODE_ACTIVE);
        });
    }
    for (std::thread& answer : answers) answer.join();
    MeetingCall::meeting = nullptr;
    EXPECT_TRUE(meeting.try_wait()) << "the two notices did not run at once";
    for (const RefPtr<CTSPICallAppearance>& call : calls) {
        EXPECT_EQ(call->GetCallState(), static_cast<DWORD>(LINECALLSTATE_CONNECTED));
    }
    for (const RefPtr<CTSPICallAppearance>& call : calls) {
        call->SetCallState(LINECALLSTATE_IDLE);
        EXPECT_EQ(TSPI_lineCloseCall(ToCallHandle(call.Get())), 0);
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
