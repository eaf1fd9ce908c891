// Calls through the built provider library as the TAPI host loads it, against the simulator
// carrying the calls on its channel model: what ships is what is tested.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <vector>

#include "tests/vxtsp/LoadedProviderFixture.h"
#include "vxtsp/CallChannels.h"

namespace vxtsptest {
namespace {

// The longest delay of an api error's random reconnection (20 s), with the watchdog on top.
constexpr auto kApiErrorReconnectWait = std::chrono::seconds(20) + kWatchdog;

TEST_F(LoadedProviderCallTest, AnOutgoingCallRingsConnectsAndIsDropped) {
    Start();
    WaitForSession();
    const tapi::CallOutcome placed = host_->MakeCall(11, lines_[0], kOutgoing, u"0301234");
    ASSERT_EQ(placed.result, 11);
    const auto dial = machine_.Sessions().WaitFor(Member::kDial, kWatchdog);
    ASSERT_TRUE(dial);
    EXPECT_EQ(dial->message.dial().target(), "0301234");
    EXPECT_EQ(dial->message.dial().username(), "alice");
    EXPECT_EQ(WaitForCompletion(11), std::vector<LONG>{0});
    ASSERT_TRUE(WaitForCallState(kOutgoing, LINECALLSTATE_RINGBACK));

    Server(model_->Answer("alice"));
    ASSERT_TRUE(WaitForCallState(kOutgoing, LINECALLSTATE_CONNECTED));
    ASSERT_EQ(host_->Drop(12, placed.call), 12);
    EXPECT_EQ(WaitForCompletion(12), std::vector<LONG>{0});
    ASSERT_TRUE(WaitForCallState(kOutgoing, LINECALLSTATE_IDLE));
    EXPECT_EQ(host_->Events().CallStates(kOutgoing),
              (std::vector<DWORD>{LINECALLSTATE_DIALTONE, LINECALLSTATE_DIALING,
                                  LINECALLSTATE_PROCEEDING, LINECALLSTATE_RINGBACK,
                                  LINECALLSTATE_CONNECTED, LINECALLSTATE_DISCONNECTED,
                                  LINECALLSTATE_IDLE}));
    EXPECT_EQ(NewCalls(), 0u);
}

TEST_F(LoadedProviderCallTest, AnIncomingCallIsOfferedAnsweredAndEndsRemotely) {
    Start();
    WaitForSession();
    Server(model_->Ring("alice", "0301234", "Carol"));
    const auto offered = host_->Events().WaitFor(tapi::IsLineMessage(LINE_NEWCALL), kWatchdog);
    ASSERT_TRUE(offered);
    EXPECT_EQ(offered->line, LineHandle(0));
    const HTAPICALL call = offered->new_call;
    const auto hdCall = reinterpret_cast<HDRVCALL>(offered->param1);
    ASSERT_TRUE(WaitForCallState(call, LINECALLSTATE_ACCEPTED));

    ASSERT_EQ(host_->Answer(21, hdCall), 21);
    EXPECT_EQ(WaitForCompletion(21), std::vector<LONG>{0});
    ASSERT_TRUE(WaitForCallState(call, LINECALLSTATE_CONNECTED));
    Server(model_->HangupChannel("alice"));
    ASSERT_TRUE(WaitForCallState(call, LINECALLSTATE_IDLE));
    EXPECT_EQ(host_->Events().CallStates(call),
              (std::vector<DWORD>{LINECALLSTATE_OFFERING, LINECALLSTATE_ACCEPTED,
                                  LINECALLSTATE_CONNECTED, LINECALLSTATE_DISCONNECTED,
                                  LINECALLSTATE_IDLE}));
    EXPECT_EQ(NewCalls(), 1u);
}

// The lines are in service from the start: a call made while the server still refuses the
// upgrade is queued, and its dial is the first request of the session that follows.
TEST_F(LoadedProviderCallTest, AMakeCallBeforeTheSessionGoesOutFirstInIt) {
    std::atomic<bool> accept{false};
    machine_.Sessions().SetTokenCheck([&](const std::string& token) {
        return accept.load() && machine_.Simulator().Auth().HasIssued(token);
    });
    Start();
    ASSERT_FALSE(machine_.Sessions().Upgrades().empty());
    EXPECT_FALSE(machine_.Sessions().Upgrades().front().accepted);
    EXPECT_EQ(LineStatusFlags(0), LINEDEVSTATUSFLAGS_CONNECTED | LINEDEVSTATUSFLAGS_INSERVICE);

    const tapi::CallOutcome placed = host_->MakeCall(31, lines_[0], kOutgoing, u"201");
    ASSERT_EQ(placed.result, 31);
    EXPECT_TRUE(host_->Events().CompletionResults(31).empty());

    accept = true;
    WaitForSession();
    const std::vector<vxsim::RecordedClientMessage> received = machine_.Sessions().Received();
    ASSERT_GE(received.size(), 3u);
    EXPECT_EQ(received[0].member, Member::kCreateSessionRequest);
    EXPECT_EQ(received[1].member, Member::kDial);
    EXPECT_EQ(received[1].message.dial().target(), "201");
    EXPECT_EQ(received[2].member, Member::kGetChannelListEventsRequest);
    EXPECT_EQ(WaitForCompletion(31), std::vector<LONG>{0});
    ASSERT_TRUE(WaitForCallState(kOutgoing, LINECALLSTATE_RINGBACK));
}

// An api error that asks for a later attempt only resets the connection: the lines stay in
// service, the connected call keeps its handle and state, and the channel list of the next
// session updates that call instead of offering a new one.
TEST_F(LoadedProviderCallTest, AConnectedCallKeepsItsHandleAndStateAcrossApiError3) {
    Start();
    WaitForSession();
    const HDRVCALL call = ConnectedCallFromAlice(41);
    const std::size_t newCallsBefore = NewCalls();  // bob's side of the call

    kx::proto::message::ServerMessage apiError;
    apiError.mutable_apierror()->set_outcome(
        static_cast<kx::proto::api::ApiError::Outcome>(3));
    ASSERT_TRUE(machine_.Sessions().Send(apiError));
    ASSERT_TRUE(machine_.Sessions().WaitForLatestEnded(kWatchdog));
    EXPECT_EQ(CallStateNow(call), LINECALLSTATE_CONNECTED);
    EXPECT_EQ(LineStatusFlags(0), LINEDEVSTATUSFLAGS_CONNECTED | LINEDEVSTATUSFLAGS_INSERVICE);

    ASSERT_TRUE(machine_.Sessions().WaitFor(Member::kGetChannelListEventsRequest,
                                            std::chrono::duration_cast<std::chrono::milliseconds>(
                                                kApiErrorReconnectWait),
                                            2));
    // The replayed channels reached their calls: a hangup now ends the same call.
    Server(model_->HangupChannel("alice"));
    ASSERT_TRUE(WaitForCallState(kOutgoing, LINECALLSTATE_IDLE));
    EXPECT_EQ(NewCalls(), newCallsBefore);
    const std::vector<DWORD> states = host_->Events().CallStates(kOutgoing);
    EXPECT_EQ(std::count(states.begin(), states.end(), DWORD{LINECALLSTATE_IDLE}), 1);
    EXPECT_EQ(LineStatusFlags(0), LINEDEVSTATUSFLAGS_CONNECTED | LINEDEVSTATUSFLAGS_INSERVICE);
}

// linePickup of the call ringing at bob: alice's pickup call itself becomes the conversation.
TEST_F(LoadedProviderCallTest, APickedUpCallIsThePickupsOwnCall) {
    Start();
    WaitForSession();
    Server(model_->Ring("bob", "0301234", "Carol"));
    ASSERT_TRUE(host_->Events().WaitFor(tapi::IsLineMessage(LINE_NEWCALL), kWatchdog));

    const HTAPICALL picking = reinterpret_cast<HTAPICALL>(std::uintptr_t{0x6101});
    const tapi::CallOutcome pickup = host_->Pickup(51, lines_[0], 0, picking, u"201", u"");
    ASSERT_EQ(pickup.result, 51);
    EXPECT_EQ(WaitForCompletion(51), std::vector<LONG>{0});
    ASSERT_TRUE(WaitForCallState(picking, LINECALLSTATE_CONNECTED));
    EXPECT_EQ(CallStateNow(pickup.call), LINECALLSTATE_CONNECTED);

    Server(model_->HangupChannel("alice"));
    ASSERT_TRUE(WaitForCallState(picking, LINECALLSTATE_IDLE));
    // bob's ringing call was the only one offered.
    EXPECT_EQ(NewCalls(), 1u);
}

// alice's inbound call rings on two channels of two phone calls (every inbound channel of a
// user joins the user's inbound call). The drop hangs up the phone call the call names, and its
// hangup ends the call although the other channel still rings; that channel, ringing again after
// its hangup, is a new call.
TEST_F(LoadedProviderCallTest, ADropEndsItsCallWhateverOtherChannelsItKept) {
    Start();
    WaitForSession();
    const kx::proto::legacy::ChannelEvent first = RingAlice();
    const OfferedCall call = WaitForOffered(1);
    ASSERT_TRUE(WaitForCallState(call.call, LINECALLSTATE_ACCEPTED));
    const kx::proto::legacy::ChannelEvent second = RingAlice();
    ASSERT_TRUE(WaitForCallerIds(call.call, 2));

    ASSERT_EQ(host_->Drop(61, call.hdCall), 61);
    const auto hangup = machine_.Sessions().WaitFor(Member::kHangup, kWatchdog);
    ASSERT_TRUE(hangup);
    EXPECT_EQ(WaitForCompletion(61), std::vector<LONG>{0});
    EXPECT_TRUE(WaitForCallState(call.call, LINECALLSTATE_IDLE));
    EXPECT_EQ(NewCalls(), 1u);

    const bool secondHungUp =
        hangup->message.hangup().phonecall() == std::to_string(second.phonecallid());
    Resend(secondHungUp ? second : first);
    const OfferedCall again = WaitForOffered(2);
    ASSERT_TRUE(WaitForCallState(again.call, LINECALLSTATE_ACCEPTED));
    EXPECT_EQ(CallStateNow(call.hdCall), LINECALLSTATE_IDLE);
}

// A channel that hung up on a call that lives on (its other channel still rings) and then rings
// again is a new call, not the old one back.
TEST_F(LoadedProviderCallTest, AChannelRingingAgainAfterItsHangupIsANewCall) {
    Start();
    WaitForSession();
    const kx::proto::legacy::ChannelEvent first = RingAlice();
    const OfferedCall call = WaitForOffered(1);
    RingAlice();
    Server(model_->HangupChannel(first.device()));
    Resend(first);

    const OfferedCall again = WaitForOffered(2);
    ASSERT_TRUE(WaitForCallState(again.call, LINECALLSTATE_ACCEPTED));
    EXPECT_EQ(CallStateNow(call.hdCall), LINECALLSTATE_ACCEPTED);
}

// Calls flooding in at alice all join her one inbound call, which keeps a bounded number of
// channels: it ends when the channels it keeps hang up, or when it is dropped, while the server
// still rings the rest.
TEST_F(LoadedProviderCallTest, ACallFloodedWithChannelsStaysBoundedAndDroppable) {
    Start();
    WaitForSession();
    constexpr std::size_t kFlood = 3 * vxtsp::LiveChannels::kMaxChannels;
    enum class Ending { kKeptChannelsHangUp, kDropped };
    std::size_t offered = 0;
    for (const Ending ending : {Ending::kKeptChannelsHangUp, Ending::kDropped}) {
        SCOPED_TRACE(ending == Ending::kDropped ? "dropped" : "kept channels hang up");
        std::vector<kx::proto::legacy::ChannelEvent> rung;
        for (std::size_t ring = 0; ring < kFlood; ++ring) rung.push_back(RingAlice());
        const OfferedCall call = WaitForOffered(++offered);
        ASSERT_TRUE(WaitForCallState(call.call, LINECALLSTATE_ACCEPTED));
        if (ending == Ending::kKeptChannelsHangUp) {
            for (std::size_t ring = 0; ring < vxtsp::LiveChannels::kMaxChannels; ++ring) {
                Server(model_->HangupChannel(rung[ring].device()));
            }
        } else {
            ASSERT_TRUE(WaitForCallerIds(call.call, kFlood));
            const DRV_REQUESTID drop = 70;
            ASSERT_EQ(host_->Drop(drop, call.hdCall), static_cast<LONG>(drop));
            EXPECT_EQ(WaitForCompletion(drop), std::vector<LONG>{0});
        }
        EXPECT_TRUE(WaitForCallState(call.call, LINECALLSTATE_IDLE));
        EXPECT_EQ(NewCalls(), offered);
    }
}

}  // namespace
}  // namespace vxtsptest
