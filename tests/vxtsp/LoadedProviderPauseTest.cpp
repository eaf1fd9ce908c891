// A session paused by the server (an api error that asks for a later attempt) while calls end or
// ring at the server, and TAPI's requests made meanwhile: through the built provider library as
// the TAPI host loads it. The pause lasts as long as a test wants: the simulator holds back the
// next session's start, so the provider stays connected without a session, queueing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "tapi/TapiResults.h"
#include "tests/vxtsp/LoadedProviderFixture.h"

namespace vxtsptest {
namespace {

class LoadedProviderPauseTest : public LoadedProviderCallTest {
protected:
    // The server asks for a new attempt in a second and holds the start of the session that
    // follows: the provider keeps its calls and queues what TAPI asks for.
    void Pause() {
        machine_.Sessions().HoldSessionStarts(true);
        kx::proto::message::ServerMessage apiError;
        apiError.mutable_apierror()->set_outcome(kx::proto::api::ApiError::OUTCOME_RETRY_LATER);
        apiError.mutable_apierror()->set_retry_later(1);
        ASSERT_TRUE(machine_.Sessions().Send(apiError));
        ASSERT_TRUE(machine_.Sessions().WaitFor(Member::kCreateSessionRequest, kWatchdog, 2));
    }
    // The server asks for a new attempt in `seconds`, and the stored api token goes meanwhile:
    // when the pause ends, the provider stops trying. Returns once the provider has left the
    // connection, its session suspended.
    void PauseWithoutToken(std::int32_t seconds) {
        ASSERT_TRUE(machine_.Sessions().Send(
            ApiError(kx::proto::api::ApiError::OUTCOME_RETRY_LATER, seconds)));
        ASSERT_TRUE(machine_.Sessions().WaitForLatestEnded(kWatchdog));
        ASSERT_TRUE(korvex::WriteApiToken({}));
    }
    // The held session starts; its channel list has been asked for.
    void Resume() {
        machine_.Sessions().HoldSessionStarts(false);
        WaitForSession(2);
    }

    // The LINE_NEWCALL events of one line, oldest first.
    std::vector<HostEvent> NewCallsOn(DWORD line) const {
        return host_->Events().Filter([line](const HostEvent& event) {
            return event.kind == tapi::CallbackKind::LineEvent && event.message == LINE_NEWCALL &&
                   event.line == LineHandle(line);
        });
    }
    HostEvent WaitForNewCallOn(DWORD line, std::size_t count) {
        EXPECT_TRUE(host_->Events().WaitForCount(
            [line](const HostEvent& event) {
                return event.kind == tapi::CallbackKind::LineEvent &&
                       event.message == LINE_NEWCALL && event.line == LineHandle(line);
            },
            count, kWatchdog));
        const std::vector<HostEvent> calls = NewCallsOn(line);
        return calls.size() >= count ? calls[count - 1] : HostEvent{};
    }
    // The position of the `occurrence`-th received message carrying `member`; SIZE_MAX if none.
    std::size_t PositionOf(Member member, std::size_t occurrence = 1) {
        const std::vector<vxsim::RecordedClientMessage> received = machine_.Sessions().Received();
        std::size_t seen = 0;
        for (std::size_t index = 0; index < received.size(); ++index) {
            if (received[index].member == member && ++seen == occurrence) return index;
        }
        return SIZE_MAX;
    }
    bool ReceivedAny(Member member) { return PositionOf(member) != SIZE_MAX; }

    // The last two states TAPI heard for the call.
    std::vector<DWORD> LastStates(HTAPICALL call) const {
        const std::vector<DWORD> states = host_->Events().CallStates(call);
        return {states.end() - std::min<std::ptrdiff_t>(2, std::ssize(states)), states.end()};
    }
};

const std::vector<DWORD> kEnded = {LINECALLSTATE_DISCONNECTED, LINECALLSTATE_IDLE};

// A connected call and a ringing call end at the server while the session is paused: the new
// session's channel list names neither, so both end, and their lines place and take calls again
// (the ringing call taken by no old call).
TEST_F(LoadedProviderPauseTest, CallsThatEndedDuringAPauseEndWithTheNextChannelList) {
    Start();
    WaitForSession();
    const tapi::CallOutcome placed = host_->MakeCall(41, lines_[0], kOutgoing, u"0301234");
    ASSERT_EQ(placed.result, 41);
    ASSERT_EQ(WaitForCompletion(41), std::vector<LONG>{0});
    Server(model_->Answer("alice"));
    ASSERT_TRUE(WaitForCallState(kOutgoing, LINECALLSTATE_CONNECTED));
    Server(model_->Ring("bob", "0309999", "Dave"));
    const HTAPICALL ringing = WaitForNewCallOn(1, 1).new_call;
    ASSERT_TRUE(WaitForCallState(ringing, LINECALLSTATE_ACCEPTED));

    Pause();
    // The far ends hang up; no session carries the news.
    ASSERT_FALSE(model_->HangupChannel("alice").Failed());
    ASSERT_FALSE(model_->HangupChannel("bob").Failed());
    Resume();

    ASSERT_TRUE(WaitForCallState(kOutgoing, LINECALLSTATE_IDLE));
    ASSERT_TRUE(WaitForCallState(ringing, LINECALLSTATE_IDLE));
    EXPECT_EQ(LastStates(kOutgoing), kEnded);
    EXPECT_EQ(LastStates(ringing), kEnded);

    const HTAPICALL second = reinterpret_cast<HTAPICALL>(std::uintptr_t{0x6002});
    const tapi::CallOutcome again = host_->MakeCall(42, lines_[0], second, u"0301234");
    ASSERT_EQ(again.result, 42) << tapi::ResultName(again.result);
    EXPECT_EQ(WaitForCompletion(42), std::vector<LONG>{0});
    EXPECT_TRUE(WaitForCallState(second, LINECALLSTATE_RINGBACK));

    Server(model_->Ring("bob", "0307777", "Erin"));
    const HTAPICALL taken = WaitForNewCallOn(1, 2).new_call;
    ASSERT_NE(taken, nullptr);
    EXPECT_TRUE(WaitForCallState(taken, LINECALLSTATE_ACCEPTED));
    EXPECT_EQ(LastStates(ringing), kEnded);
}

// Call A rings, the session pauses, the user answers A; meanwhile A ends and caller B rings. The
// answer fails, its offhook never goes out, B rings on as a call of its own.
TEST_F(LoadedProviderPauseTest, AnAnswerQueuedForACallThatEndedFailsAndPicksUpNoOtherCaller) {
    Start();
    WaitForSession();
    Server(model_->Ring("alice", "0301111", "Carol"));
    const HostEvent offered = WaitForNewCallOn(0, 1);
    const HTAPICALL callA = offered.new_call;
    ASSERT_TRUE(WaitForCallState(callA, LINECALLSTATE_ACCEPTED));

    Pause();
    ASSERT_FALSE(model_->HangupChannel("alice").Failed());
    ASSERT_FALSE(model_->Ring("alice", "0302222", "Bert").Failed());
    ASSERT_EQ(host_->Answer(21, reinterpret_cast<HDRVCALL>(offered.param1)), 21);
    Resume();

    EXPECT_EQ(WaitForCompletion(21), std::vector<LONG>{LINEERR_OPERATIONFAILED});
    ASSERT_TRUE(WaitForCallState(callA, LINECALLSTATE_IDLE));
    EXPECT_EQ(LastStates(callA), kEnded);
    const HTAPICALL callB = WaitForNewCallOn(0, 2).new_call;
    ASSERT_TRUE(WaitForCallState(callB, LINECALLSTATE_ACCEPTED));

    // B is still ringing at the server; dropping it is the line's next message, and nothing
    // queued before it (an offhook) went out.
    const auto channels = model_->Channels();
    ASSERT_EQ(channels.size(), 1u);
    EXPECT_EQ(channels[0].state, "ringing");
    EXPECT_EQ(channels[0].otherParty, "0302222");
    const HostEvent newCallB = WaitForNewCallOn(0, 2);
    ASSERT_EQ(host_->Drop(22, reinterpret_cast<HDRVCALL>(newCallB.param1)), 22);
    EXPECT_EQ(WaitForCompletion(22), std::vector<LONG>{0});
    EXPECT_TRUE(machine_.Sessions().WaitFor(Member::kHangup, kWatchdog));
    EXPECT_FALSE(ReceivedAny(Member::kOffhook));
}

// An answer queued for a call that is still there goes out after the next session's channel
// list, and TAPI hears of its success only then.
TEST_F(LoadedProviderPauseTest, AnAnswerQueuedDuringAPauseCompletesOnceItsOffhookWentOut) {
    Start();
    WaitForSession();
    Server(model_->Ring("alice", "0301111", "Carol"));
    const HostEvent offered = WaitForNewCallOn(0, 1);
    ASSERT_TRUE(WaitForCallState(offered.new_call, LINECALLSTATE_ACCEPTED));

    Pause();
    ASSERT_EQ(host_->Answer(23, reinterpret_cast<HDRVCALL>(offered.param1)), 23);
    // A message for alice runs the answer's handler again; bob's call, rung after it, shows
    // when that pass is over.
    ASSERT_TRUE(machine_.Sessions().Send(StrayHangupOf("alice")));
    Server(model_->Ring("bob", "0309999", "Dave"));
    WaitForNewCallOn(1, 1);
    EXPECT_TRUE(host_->Events().CompletionResults(23).empty());
    EXPECT_FALSE(ReceivedAny(Member::kOffhook));

    Resume();
    EXPECT_EQ(WaitForCompletion(23), std::vector<LONG>{0});
    ASSERT_TRUE(WaitForCallState(offered.new_call, LINECALLSTATE_CONNECTED));
    ASSERT_TRUE(machine_.Sessions().WaitFor(Member::kOffhook, kWatchdog));
    EXPECT_GT(PositionOf(Member::kOffhook), PositionOf(Member::kGetChannelListEventsRequest, 2));
}

// A make-call during a pause that ends with no attempt (the api token went meanwhile): its dial
// was queued and never went out, so the call was never placed. The make-call fails, and TAPI
// hears no state of the call.
TEST_F(LoadedProviderPauseTest, AMakeCallQueuedWhenTheProviderStopsTryingFailsAndDialsNothing) {
    Start();
    WaitForSession();
    PauseWithoutToken(2);
    const tapi::CallOutcome placed = host_->MakeCall(31, lines_[0], kOutgoing, u"201");
    ASSERT_EQ(placed.result, 31) << tapi::ResultName(placed.result);

    EXPECT_EQ(WaitForCompletion(31), std::vector<LONG>{LINEERR_OPERATIONFAILED});
    EXPECT_EQ(LineStatusFlags(0) & LINEDEVSTATUSFLAGS_INSERVICE, 0u);
    EXPECT_TRUE(host_->Events().CallStates(kOutgoing).empty());
    EXPECT_FALSE(ReceivedAny(Member::kDial));
    EXPECT_TRUE(model_->Channels().empty());
}

// A hold of a connected call during such a pause: the hold never went out, so it fails, and the
// call, which no session will report on again, ends.
TEST_F(LoadedProviderPauseTest, AHoldQueuedWhenTheProviderStopsTryingFailsAndItsCallEnds) {
    Start();
    WaitForSession();
    const HDRVCALL call = ConnectedCallFromAlice(32);
    PauseWithoutToken(2);
    ASSERT_EQ(host_->Hold(33, call), 33);

    EXPECT_EQ(WaitForCompletion(33), std::vector<LONG>{LINEERR_OPERATIONFAILED});
    ASSERT_TRUE(WaitForCallState(kOutgoing, LINECALLSTATE_IDLE));
    EXPECT_EQ(LastStates(kOutgoing), kEnded);
    EXPECT_FALSE(ReceivedAny(Member::kHold));
}

// A hold queued during a pause reports success only once it has gone out, after the next
// session's channel list.
TEST_F(LoadedProviderPauseTest, AHoldQueuedDuringAPauseCompletesOnceItWentOut) {
    Start();
    WaitForSession();
    const HDRVCALL call = ConnectedCallFromAlice(34);
    Pause();
    ASSERT_EQ(host_->Hold(35, call), 35);
    // A message for alice runs the hold's handler again; bob's call, rung after it, shows when
    // that pass is over.
    ASSERT_TRUE(machine_.Sessions().Send(StrayHangupOf("alice")));
    Server(model_->Ring("bob", "0309999", "Dave"));
    WaitForNewCallOn(1, 1);
    EXPECT_TRUE(host_->Events().CompletionResults(35).empty());
    EXPECT_FALSE(ReceivedAny(Member::kHold));

    Resume();
    EXPECT_EQ(WaitForCompletion(35), std::vector<LONG>{0});
    ASSERT_TRUE(machine_.Sessions().WaitFor(Member::kHold, kWatchdog));
    EXPECT_GT(PositionOf(Member::kHold), PositionOf(Member::kGetChannelListEventsRequest, 2));
}

// A make-call queued during a pause whose connection is then lost: the dial goes with the
// session, the make-call fails rather than succeeding with its call's first state, IDLE, and the
// next session does not place the call after all.
TEST_F(LoadedProviderPauseTest, AMakeCallQueuedWhenThePausedConnectionIsLostIsNeverPlaced) {
    Start();
    WaitForSession();
    Pause();
    const tapi::CallOutcome placed = host_->MakeCall(36, lines_[0], kOutgoing, u"201");
    ASSERT_EQ(placed.result, 36) << tapi::ResultName(placed.result);
    ASSERT_TRUE(machine_.Sessions().Disconnect());

    EXPECT_EQ(WaitForCompletion(36), std::vector<LONG>{LINEERR_OPERATIONFAILED});
    EXPECT_TRUE(host_->Events().CallStates(kOutgoing).empty());
    Resume();
    EXPECT_FALSE(ReceivedAny(Member::kDial));
    EXPECT_TRUE(model_->Channels().empty());
}

}  // namespace
}  // namespace vxtsptest
