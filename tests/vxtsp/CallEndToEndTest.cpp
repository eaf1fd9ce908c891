// Calls placed, answered, held, picked up and dropped through the provider against the
// telephone-server simulator; the channel events come from the simulator's session.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tapi/TapiResults.h"
#include "tests/vxtsp/CallEndToEndFixture.h"

namespace vxtsptest {
namespace {

// The recorder keys LINE_CALLSTATE events by this TAPI call handle, so the tests look the outgoing
// call's states up by it.
const HTAPICALL kOutgoing = reinterpret_cast<HTAPICALL>(std::uintptr_t{0x5001});

// lineMakeCall on alice's line, waiting for the dial to reach the server.
HDRVCALL PlaceCall(CvxtspLine* line, DRV_REQUESTID requestId, HTAPICALL htCall,
                   const char16_t* number) {
    HDRVCALL hdCall = nullptr;
    // A result equal to the request id means the call is accepted and its completion will arrive
    // later through the async callback.
    EXPECT_EQ(line->MakeCall(requestId, htCall, &hdCall, number, 0, nullptr), requestId);
    return hdCall;
}

CvxtspCall* CallOf(CvxtspLine* line, std::size_t index = 0) {
    // The call appearances of address 0. dynamic_cast yields null for an appearance that is not a
    // CvxtspCall.
    return dynamic_cast<CvxtspCall*>(line->GetAddress(0)->GetCallAppearance(index));
}

TEST_F(CallEndToEndTest, OutgoingCallFromDialToIdle) {
    Start({u"alice"});
    CvxtspLine* line = Line();
    PlaceCall(line, 11, kOutgoing, u"201");
    // Received waits up to the watchdog for the first Dial message the simulator got.
    const auto dial = Received(Member::kDial);
    EXPECT_EQ(dial.dial().target(), "201");
    EXPECT_EQ(dial.dial().prefix(), "auto");
    EXPECT_EQ(dial.dial().username(), "alice");
    // No completion may have arrived yet: the request stays open until the server's first channel
    // event for the call.
    EXPECT_TRUE(recorder_.CompletionResults(11).empty()) << "completed before the server answered";

    ServerChannelEvent event = EventOf("ringing", "alice", /*outbound=*/true);
    // "200" is alice's extension, because Start writes "20" followed by the line index, which is
    // "200" for index 0.
    event.sourceNumber = "200";
    event.targetNumber = "201";
    Inject(event);
    // {0} means exactly one completion was heard, and it succeeded.
    EXPECT_EQ(WaitForCompletion(11), (std::vector<LONG>{0}));
    ASSERT_TRUE(WaitForCallState(kOutgoing, LINECALLSTATE_RINGBACK));
    // The single ringing event produces four states in TAPI, in this order.
    EXPECT_EQ(CallStates(kOutgoing),
              (std::vector<DWORD>{LINECALLSTATE_DIALTONE, LINECALLSTATE_DIALING,
                                  LINECALLSTATE_PROCEEDING, LINECALLSTATE_RINGBACK}));

    // Reusing the same event id, device and phone-call id keeps the event on this call. For an
    // outbound call, "busy" moves it to connected.
    event.eventType = "busy";
    Inject(event);
    ASSERT_TRUE(WaitForCallState(kOutgoing, LINECALLSTATE_CONNECTED));
    CvxtspCall* call = CallOf(line);
    ASSERT_NE(call, nullptr);

    // Hold and unhold each send `hold`; the server's events move the call.
    EXPECT_EQ(call->Hold(12), 12);
    // The hold request completes before the server's event arrives; only that event moves the call
    // to on hold.
    EXPECT_EQ(WaitForCompletion(12), (std::vector<LONG>{0}));
    // The device is the default of ServerChannelEvent, as it came in the channel events.
    EXPECT_EQ(Received(Member::kHold).hold().device(), "SIP/alice-1");
    event.eventType = "hold";
    Inject(event);
    ASSERT_TRUE(WaitForCallState(kOutgoing, LINECALLSTATE_ONHOLD));
    EXPECT_EQ(call->Unhold(13), 13);
    EXPECT_EQ(WaitForCompletion(13), (std::vector<LONG>{0}));
    // Unhold sends a second Hold message, so the test waits for the second occurrence.
    EXPECT_EQ(Received(Member::kHold, 2).hold().username(), "alice");
    event.eventType = "unhold";
    Inject(event);
    // WaitForCallState would match the CONNECTED heard earlier, so the test polls the latest state
    // instead.
    ASSERT_TRUE(WaitUntil([&] { return CallStates(kOutgoing).back() == LINECALLSTATE_CONNECTED; }));

    // The drop sends hangup with the phone-call id; the server's hangup ends the call.
    EXPECT_EQ(call->Drop(14, nullptr, 0), 14);
    // "4711" is the default phonecallId of ServerChannelEvent, sent as decimal text.
    EXPECT_EQ(Received(Member::kHangup).hangup().phonecall(), "4711");
    event.eventType = "hangup";
    Inject(event);
    EXPECT_EQ(WaitForCompletion(14), (std::vector<LONG>{0}));
    ASSERT_TRUE(WaitForCallState(kOutgoing, LINECALLSTATE_IDLE));
    const std::vector<DWORD> states = CallStates(kOutgoing);
    // DISCONNECTED is expected immediately before the final IDLE.
    EXPECT_EQ(states[states.size() - 2], LINECALLSTATE_DISCONNECTED);
}

TEST_F(CallEndToEndTest, MakeCallFailsOnTheServersFailureReply) {
    Start({u"alice"});
    PlaceCall(Line(), 21, kOutgoing, u"999");
    // ReceivedId returns 0 when no Dial arrives within the watchdog, which the assertion catches.
    const std::uint64_t dialId = ReceivedId(Member::kDial);
    ASSERT_NE(dialId, 0u);
    kx::proto::message::ServerMessage failure;
    // The failure reply is tied to the dial by carrying the dial message's id.
    failure.set_id(dialId);
    failure.mutable_failure()->set_message("no such number");
    ASSERT_TRUE(machine_.Sessions().Send(failure));
    EXPECT_EQ(WaitForCompletion(21), (std::vector<LONG>{LINEERR_OPERATIONFAILED}));
}

TEST_F(CallEndToEndTest, MakeCallTimesOutWithoutAnyEvent) {
    Start({u"alice"});
    PlaceCall(Line(), 31, kOutgoing, u"201");
    ASSERT_NE(ReceivedId(Member::kDial), 0u);
    // At the time-out exactly the request still waits, whatever the ticks.
    clock_.AdvanceMs(CvxtspLine::kRequestTimeoutMs);
    // OnTimer is called directly at exactly the time-out, to show that reaching the limit does not
    // yet fail the request.
    Line()->OnTimer();
    EXPECT_TRUE(recorder_.CompletionResults(31).empty());
    // One millisecond later the device's next interval tick fails it.
    clock_.AdvanceMs(1);
    // No OnTimer call here: the failure has to come from the device's own interval tick once the
    // limit is passed.
    EXPECT_EQ(WaitForCompletion(31), (std::vector<LONG>{LINEERR_OPERATIONFAILED}));
}

// The incoming call, with and without E.123 numbers.
TEST_F(CallEndToEndTest, IncomingCallIsOfferedAnsweredAndEndsRemotely) {
    struct Case {
        const char* name;
        DWORD doE123;
        std::u16string callerNumber;
    };
    const Case cases[] = {
        {"plain numbers", 0, u"0049301234"},
        {"E.123", 1, u"+49301234"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A non-null device_ means the previous case started the provider. Shutting it down and
        // clearing the recorder keeps LINE_NEWCALL and call states from leaking across cases.
        if (device_) {
            ASSERT_EQ(start_.Shutdown(), 0);
            recorder_.Clear();
        }
        Start({u"alice"}, c.doE123);
        CvxtspLine* line = Line();
        ServerChannelEvent event = EventOf("ringing", "alice", /*outbound=*/false);
        event.device = "SIP/alice-7";
        event.eventId = "in-1";
        event.phonecallId = 900;
        // The server always sends the national form. With doE123 set, the provider is expected to
        // report the caller as "+49301234", as the cases table shows.
        event.sourceNumber = "0049301234";
        event.sourceName = "Carol";
        event.targetNumber = "200";
        Inject(event);
        const auto newCall = recorder_.WaitFor(tapi::IsLineMessage(LINE_NEWCALL), kWait);
        ASSERT_TRUE(newCall);
        // The call's state is set on the provider's event thread, so the test polls until the call
        // exists and is accepted.
        ASSERT_TRUE(WaitUntil([&] {
            CvxtspCall* call = CallOf(line);
            return call != nullptr && call->GetCallState() == LINECALLSTATE_ACCEPTED;
        }));
        CvxtspCall* call = CallOf(line);
        // LINE_NEWCALL carries the TAPI handle that TAPI assigned to the provider's new call.
        const HTAPICALL htCall = newCall->new_call;
        ASSERT_TRUE(WaitForCallState(htCall, LINECALLSTATE_ACCEPTED));
        EXPECT_EQ(CallStates(htCall),
                  (std::vector<DWORD>{LINECALLSTATE_OFFERING, LINECALLSTATE_ACCEPTED}));
        // The parties and the origin are stored one after the other on the event thread.
        const DWORD inboundExternal = LINECALLORIGIN_INBOUND | LINECALLORIGIN_EXTERNAL;
        ASSERT_TRUE(WaitUntil([&] {
            return call->GetCallerIDInfo().name == u"Carol" &&
                   call->GetCallInfo().dwOrigin == inboundExternal;
        }));
        EXPECT_EQ(call->GetCallerIDInfo().number, c.callerNumber);

        // lineAnswer sends offhook; the "busy" that answers it at once still connects the call.
        const std::size_t offhooks = 1;
        EXPECT_EQ(call->Answer(41, nullptr, 0), 41);
        EXPECT_EQ(Received(Member::kOffhook, offhooks).offhook().username(), "alice");
        event.eventType = "busy";
        Inject(event);
        EXPECT_EQ(WaitForCompletion(41), (std::vector<LONG>{0}));
        ASSERT_TRUE(WaitUntil([&] { return call->GetCallState() == LINECALLSTATE_CONNECTED; }));

        event.eventType = "hangup";
        Inject(event);
        ASSERT_TRUE(WaitForCallState(htCall, LINECALLSTATE_IDLE));
        EXPECT_EQ(CallStates(htCall),
                  (std::vector<DWORD>{LINECALLSTATE_OFFERING, LINECALLSTATE_ACCEPTED,
                                      LINECALLSTATE_CONNECTED, LINECALLSTATE_DISCONNECTED,
                                      LINECALLSTATE_IDLE}));
        // Once the call is idle, no request may be left pending on the line.
        ASSERT_TRUE(WaitUntil([&] { return line->GetRequestCount() == 0; }));
    }
}

TEST_F(CallEndToEndTest, LinePickupSendsPickup) {
    Start({u"alice"});
    HDRVCALL hdCall = nullptr;
    // One dial address "207", which the Pickup message is expected to carry as its target.
    EXPECT_EQ(Line()->GetAddress(0)->Pickup(51, reinterpret_cast<HTAPICALL>(std::uintptr_t{0x5101}),
                                            &hdCall, {DIALADDRESS{u"207", u"", u"", false}}, u""),
              51);
    const auto pickup = Received(Member::kPickup);
    EXPECT_EQ(pickup.pickup().target(), "207");
    EXPECT_EQ(pickup.pickup().username(), "alice");
    // Unlike MakeCall, the pickup completes with success without any channel event being injected.
    EXPECT_EQ(WaitForCompletion(51), (std::vector<LONG>{0}));
}

}  // namespace
}  // namespace vxtsptest
