/*
 * These tests drive the provider's line through ProviderLineTest. Start builds one line per test
 * user. Deliver hands a server message to a line and reports whether that line took it.
 * Completions, CallStates and LastNewCall read what TAPI was told. Tick advances a line's clock.
 * Sent and SentCount show the client envelopes the line sent, and Purges counts messages it
 * dropped unsent. The tests follow each request kind from queueing through its message to the
 * event or time-out that completes it, and check how incoming channels become calls and how party
 * ids are shaped.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "client/IncomingMessages.h"
#include "framework/CTSPIAddressInfo.h"
#include "framework/RequestPayloads.h"
#include "platform/WideText.h"
#include "tapi/TapiLineConstants.h"
#include "tapi/TapiMessages.h"
#include "tapi/TapiResults.h"
#include "tests/vxtsp/ProviderLineFixture.h"

namespace vxtest {
namespace {

// A fixed handle that identifies the outgoing call when reading the states reported to TAPI.
const HTAPICALL kTapiCall = reinterpret_cast<HTAPICALL>(std::uintptr_t{0x5001});

using Envelope = kx::proto::message::ClientMessage;

// ---- The line's set-up ----------------------------------------------------------------------

TEST_F(ProviderLineTest, InitLineReadsTheUserAndShapesTheAddress) {
    // Each user gives a name, a number and an optional display name. Bob has an empty number and
    // no display name.
    Start({{u"alice", u"2-01", u"Alice Example"}, {u"bob", u"", std::nullopt}});
    struct Case {
        std::size_t line;
        std::u16string userName;
        std::u16string name;
        std::u16string dialable;
    };
    // Alice's number loses its dash in the dialable form. Bob's missing display name reads as an
    // empty line name.
    const Case cases[] = {
        {0, u"alice", u"Alice Example", u"201"},
        {1, u"bob", u"", u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        SendRecordingLine* line = Line(c.line);
        EXPECT_EQ(line->GetUserName(), c.userName);
        EXPECT_EQ(line->GetName(), c.name);
        ASSERT_EQ(line->GetAddressCount(), 1u);
        CTSPIAddressInfo* address = line->GetAddress(0);
        EXPECT_EQ(address->GetDialableNumber(), c.dialable);

        const LINEDEVCAPS lineCaps = line->GetLineDevCaps();
        // The line offers voice only, with no device capability flags and no answer mode.
        EXPECT_EQ(lineCaps.dwDevCapFlags, 0u);
        EXPECT_EQ(lineCaps.dwMediaModes, LINEMEDIAMODE_INTERACTIVEVOICE);
        EXPECT_EQ(lineCaps.dwAnswerMode, LINEANSWERMODE_NONE);

        const LINEADDRESSCAPS caps = address->GetAddressCaps();
        EXPECT_EQ(caps.dwCallerIDFlags, LINECALLPARTYID_ADDRESS);
        // The address may not list ringback, busy or special-info among its call states.
        EXPECT_EQ(caps.dwCallStates &
                      (LINECALLSTATE_RINGBACK | LINECALLSTATE_BUSY | LINECALLSTATE_SPECIALINFO),
                  0u);
        EXPECT_EQ(caps.dwDisconnectModes & LINEDISCONNECTMODE_REJECT, 0u);
        // One active call and one call on hold per address.
        EXPECT_EQ(caps.dwMaxNumActiveCalls, 1u);
        EXPECT_EQ(caps.dwMaxNumOnHoldCalls, 1u);
        EXPECT_EQ(caps.dwAddrCapFlags, LINEADDRCAPFLAGS_DIALED);
        EXPECT_EQ(caps.dwCallFeatures & ~0x7FDFDFFFu, 0u);
        EXPECT_EQ(caps.dwMaxCallDataSize, 0u);
    }
}

// ---- Which line takes a message ------------------------------------------------------------

TEST_F(ProviderLineTest, LinesTakeTheirUsersEventsAndTheFailureOfTheirDial) {
    Start({{u"alice", u"201", u"Alice"}, {u"bob", u"202", u"Bob"}});
    // The make-call sends a dial, and the line records that message's id, here 100, as its pending
    // id.
    CvxtspCall* call = MakeCall(Line(0), u"300", 11, kTapiCall);
    ASSERT_NE(call, nullptr);
    ASSERT_EQ(Line(0)->GetPendingMessageId(), 100u);

    auto failure = korvex::Failure::Create();
    struct Case {
        const char* name;
        std::shared_ptr<korvex::Message> message;
        std::uint64_t envelopeId;
        bool aliceTakes;
        bool bobTakes;
    };
    // Events go only to the line whose user name matches exactly. A failure goes to no line unless
    // its envelope id is a line's pending id, so ids 0 and 99 are taken by neither.
    const Case cases[] = {
        {"bob's event", MakeChannelEvent(u"hold", u"bob", false), 0, false, true},
        {"event of an unknown user", MakeChannelEvent(u"hold", u"carol", false), 0, false, false},
        {"user names compare exactly", MakeChannelEvent(u"hold", u"Bob", false), 0, false, false},
        {"failure with id 0", failure, 0, false, false},
        {"failure of another message", failure, 99, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Deliver(Line(0), c.message, c.envelopeId), c.aliceTakes);
        EXPECT_EQ(Deliver(Line(1), c.message, c.envelopeId), c.bobTakes);
    }
    // None of the failures above touched alice's make-call.
    EXPECT_TRUE(Completions(11).empty());
    // A failure with alice's pending id is taken by her line and fails the make-call.
    EXPECT_TRUE(Deliver(Line(0), failure, 100));
    EXPECT_EQ(Completions(11), (std::vector<LONG>{LINEERR_OPERATIONFAILED}));
}

// ---- Make-call ----------------------------------------------------------------------------

TEST_F(ProviderLineTest, OutgoingCallRingsConnectsHoldsAndDrops) {
    Start({{u"alice", u"200", u"Alice"}});
    SendRecordingLine* line = Line();
    CvxtspCall* call = MakeCall(line, u"201", 11, kTapiCall);

    // The make-call sends exactly one dial, with the number as target, the prefix "auto" and the
    // line's user.
    ASSERT_EQ(line->SentCount(), 1u);
    const Envelope dial = line->Sent()[0];
    ASSERT_TRUE(dial.has_dial());
    EXPECT_EQ(dial.dial().target(), "201");
    EXPECT_EQ(dial.dial().prefix(), "auto");
    EXPECT_EQ(dial.dial().username(), "alice");

    // The trailing arguments give the channel device, an id string and the phone-call id 4711.
    auto ringing = MakeChannelEvent(u"ringing", u"alice", true, u"SIP/alice-1", u"ev-9", 4711);
    ringing->targetNumber = u"201";
    ringing->sourceNumber = u"200";
    ASSERT_TRUE(Deliver(line, ringing));
    // Ringing completes the make-call with 0, moves the call to RINGBACK and stores the event's
    // device and phone-call id as text.
    EXPECT_EQ(Completions(11), (std::vector<LONG>{0}));
    EXPECT_EQ(line->GetRequestCount(), 1u);  // the make-call still blocks the queue
    EXPECT_EQ(call->GetCallState(), LINECALLSTATE_RINGBACK);
    EXPECT_EQ(call->GetPhonecallId(), u"4711");
    EXPECT_EQ(call->GetDevice(), u"SIP/alice-1");

    // Busy on the same channel connects the call and lets the make-call leave the queue without a
    // second completion.
    ASSERT_TRUE(Deliver(line, MakeChannelEvent(u"busy", u"alice", true, u"SIP/alice-1", u"ev-9")));
    EXPECT_EQ(call->GetCallState(), LINECALLSTATE_CONNECTED);
    EXPECT_EQ(line->GetRequestCount(), 0u);
    EXPECT_EQ(Completions(11), (std::vector<LONG>{0}));  // TAPI heard once

    // Hold and unhold both send `hold` with the call's channel and complete at once.
    ASSERT_TRUE(line->QueueRequest(MakeRefPtr<RTHold>(line, call, 12)));
    ASSERT_TRUE(line->QueueRequest(MakeRefPtr<RTUnhold>(line, call, 13)));
    EXPECT_EQ(Completions(12), (std::vector<LONG>{0}));
    EXPECT_EQ(Completions(13), (std::vector<LONG>{0}));
    ASSERT_EQ(line->SentCount(), 3u);
    // Both messages carry the channel stored from the ringing event, not a phone-call id.
    for (std::size_t index : {1u, 2u}) {
        const Envelope hold = line->Sent()[index];
        ASSERT_TRUE(hold.has_hold());
        EXPECT_EQ(hold.hold().device(), "SIP/alice-1");
        EXPECT_EQ(hold.hold().username(), "alice");
    }

    // The drop sends hangup with the phone-call id and completes with the next event.
    ASSERT_TRUE(line->QueueRequest(MakeRefPtr<RTDropCall>(line, call, 14, nullptr, 0)));
    ASSERT_EQ(line->SentCount(), 4u);
    ASSERT_TRUE(line->Sent()[3].has_hangup());
    EXPECT_EQ(line->Sent()[3].hangup().phonecall(), "4711");
    // The drop waits for the server's hangup event before completing.
    EXPECT_TRUE(Completions(14).empty());
    ASSERT_TRUE(
        Deliver(line, MakeChannelEvent(u"hangup", u"alice", true, u"SIP/alice-1", u"ev-9")));
    EXPECT_EQ(Completions(14), (std::vector<LONG>{0}));
    EXPECT_EQ(call->GetCallState(), LINECALLSTATE_IDLE);
    // TAPI must see DISCONNECTED and then IDLE as the call's last two states.
    const std::vector<DWORD> states = CallStates(kTapiCall);
    ASSERT_GE(states.size(), 2u);
    EXPECT_EQ(states[states.size() - 2], LINECALLSTATE_DISCONNECTED);
    EXPECT_EQ(states.back(), LINECALLSTATE_IDLE);
}

// Each row: what reaches the make-call after its dial went out.
TEST_F(ProviderLineTest, MakeCallEndsByAnswerFailureOrTimeOut) {
    struct Case {
        const char* name;
        std::vector<std::u16string> events;  // channel events of alice, in order
        bool failure;                        // then the dial's failure
        DWORD waitMs;                        // then a tick after this long
        // Results reported for the make-call, in order; empty means none yet.
        std::vector<LONG> completions;
        // Requests still queued on the line at the end of the row.
        std::size_t queuedAfter;
        // How many of the line's messages were purged unsent.
        int purges;
    };
    // Ringing completes the make-call but keeps it queued, and later ticks neither fail nor purge
    // it. Busy or hangup lets it leave the queue. A failure after ringing adds no second result.
    // With no event at all, exactly kRequestTimeoutMs still waits, and one millisecond more fails
    // the request and purges its dial.
    const std::vector<Case> cases = {
        {"ringing only", {u"ringing"}, false, 0, {0}, 1, 0},
        {"ringing, a tick later", {u"ringing"}, false, kRequestTimeoutMs + 1, {0}, 1, 0},
        {"ringing, busy", {u"ringing", u"busy"}, false, 0, {0}, 0, 0},
        {"ringing, hangup", {u"ringing", u"hangup"}, false, 0, {0}, 0, 0},
        {"busy at once", {u"busy"}, false, 0, {0}, 0, 0},
        {"an unknown word waits", {u"answered"}, false, 0, {}, 1, 0},
        {"failure", {}, true, 0, {LINEERR_OPERATIONFAILED}, 0, 0},
        {"failure after ringing", {u"ringing"}, true, 0, {0}, 0, 0},
        {"no answer, at the time-out", {}, false, kRequestTimeoutMs, {}, 1, 0},
        {"no answer, past the time-out",
         {},
         false,
         kRequestTimeoutMs + 1,
         {LINEERR_OPERATIONFAILED},
         0,
         1},
    };
    // One line (and user) per row.
    std::vector<TestUser> users;
    // Each row gets its own user, named "usera", "userb" and so on, so no row's events or failure
    // reach another row's line.
    for (std::size_t index = 0; index < cases.size(); ++index) {
        users.push_back({u"user" + std::u16string(1, static_cast<char16_t>(u'a' + index)), u"200",
                         std::nullopt});
    }
    Start(users);
    for (std::size_t index = 0; index < cases.size(); ++index) {
        const Case& c = cases[index];
        SCOPED_TRACE(c.name);
        SendRecordingLine* line = Line(index);
        // Request ids 100 and up keep each row's completions apart.
        const auto requestId = static_cast<DRV_REQUESTID>(100 + index);
        MakeCall(line, u"201", requestId,
                 reinterpret_cast<HTAPICALL>(std::uintptr_t{0x6000} + index));
        for (const std::u16string& word : c.events) {
            Deliver(line, MakeChannelEvent(word, line->GetUserName(), true, u"SIP/a", u"ev-1"));
        }
        // The failure carries the line's pending id, so it matches the row's dial.
        if (c.failure) Deliver(line, korvex::Failure::Create(), line->GetPendingMessageId());
        // A waitMs of 0 means no tick at all.
        if (c.waitMs != 0) Tick(line, c.waitMs);
        EXPECT_EQ(Completions(requestId), c.completions);
        EXPECT_EQ(line->GetRequestCount(), c.queuedAfter);
        EXPECT_EQ(line->Purges(), c.purges);
    }
}

// A message that stays queued (no session is up) never lets its request report success: the
// request fails when its call ends first, or at the time-out, and its message is purged.
TEST_F(ProviderLineTest, AHoldOrPickupWhoseMessageStaysQueuedNeverSucceeds) {
    struct Case {
        const char* name;
        bool pickup;    // else a hold of a connected call
        bool callEnds;  // else the time-out passes
    };
    const Case cases[] = {
        {"a hold, its call ends", false, true},
        {"a hold, past the time-out", false, false},
        {"a pickup, past the time-out", true, false},
    };
    std::vector<TestUser> users;
    for (std::size_t index = 0; index < std::size(cases); ++index) {
        users.push_back({u"user" + std::u16string(1, static_cast<char16_t>(u'a' + index)), u"200",
                         std::nullopt});
    }
    Start(users);
    for (std::size_t index = 0; index < std::size(cases); ++index) {
        const Case& c = cases[index];
        SCOPED_TRACE(c.name);
        SendRecordingLine* line = Line(index);
        const auto htCall = reinterpret_cast<HTAPICALL>(std::uintptr_t{0x6000} + index);
        const auto requestId = static_cast<DRV_REQUESTID>(200 + index);
        CTSPICallAppearance* call = nullptr;
        if (c.pickup) {
            call = line->GetAddress(0)->CreateCallAppearance(htCall, 0, LINECALLORIGIN_OUTBOUND,
                                                             LINECALLREASON_DIRECT);
            // This makes the recording line keep outgoing messages queued, as when no session is
            // up, before the request starts.
            line->queueing = true;
            ASSERT_TRUE(line->QueueRequest(MakeRefPtr<RTPickup>(
                line, call, requestId, DialAddressList{DIALADDRESS{u"205", u"", u"", false}},
                nullptr)));
        } else {
            call = MakeCall(line, u"201", 100 + index, htCall);
            // Ringing and then busy connect the outgoing call so that it can be held.
            for (const char16_t* word : {u"ringing", u"busy"}) {
                Deliver(line, MakeChannelEvent(word, line->GetUserName(), true, u"SIP/a", u"ev-1"));
            }
            ASSERT_EQ(call->GetCallState(), LINECALLSTATE_CONNECTED);
            line->queueing = true;
            ASSERT_TRUE(line->QueueRequest(MakeRefPtr<RTHold>(line, call, requestId)));
        }
        // One second in, the request has not completed.
        Tick(line, 1000);
        EXPECT_TRUE(Completions(requestId).empty());
        if (c.callEnds) {
            // Ending the call directly lets the next tick fail the request that still waits on it.
            call->SetCallState(LINECALLSTATE_IDLE, 0, 0, true);
            Tick(line, 1000);
        } else {
            // Together with the earlier second, this passes the request time-out.
            Tick(line, kRequestTimeoutMs);
        }
        EXPECT_EQ(Completions(requestId), std::vector<LONG>{LINEERR_OPERATIONFAILED});
        // The queued message is purged once and never sent.
        EXPECT_EQ(line->Purges(), 1);
    }
}

// A drop queued behind a running make-call waits until the make-call's next pass ends it.
TEST_F(ProviderLineTest, DropWhileMakeCallRunsCompletesTheMakeCallFirst) {
    Start({{u"alice", u"200", u"Alice"}});
    SendRecordingLine* line = Line();
    CvxtspCall* call = MakeCall(line, u"201", 11, kTapiCall);
    ASSERT_TRUE(Deliver(line, MakeChannelEvent(u"ringing", u"alice", true, u"SIP/a", u"ev-1", 77)));
    // The drop is queued while the make-call, completed by ringing, still holds the queue.
    ASSERT_TRUE(line->QueueRequest(MakeRefPtr<RTDropCall>(line, call, 12, nullptr, 0)));
    // The make-call sees the queued drop at its next pass and ends with 0; the drop then starts.
    Tick(line, 1000);
    EXPECT_EQ(Completions(11), (std::vector<LONG>{0}));
    ASSERT_EQ(line->SentCount(), 2u);
    ASSERT_TRUE(line->Sent()[1].has_hangup());
    // The drop's hangup carries the phone-call id 77 from the ringing event, as text.
    EXPECT_EQ(line->Sent()[1].hangup().phonecall(), "77");
    // Without any event the drop fails after the time-out.
    Tick(line, kRequestTimeoutMs);
    EXPECT_TRUE(Completions(12).empty());
    Tick(line, 1);
    EXPECT_EQ(Completions(12), (std::vector<LONG>{LINEERR_OPERATIONFAILED}));
}

TEST_F(ProviderLineTest, RequestsWithoutServerWorkCompleteAtOnce) {
    Start({{u"alice", u"200", u"Alice"}});
    SendRecordingLine* line = Line();
    CvxtspCall* call = MakeCall(line, u"201", 11, kTapiCall);
    // Busy connects the call and empties the queue, so each request below starts as soon as it is
    // queued.
    ASSERT_TRUE(Deliver(line, MakeChannelEvent(u"busy", u"alice", true)));
    ASSERT_EQ(line->GetRequestCount(), 0u);
    const std::size_t sentBefore = line->SentCount();
    struct Case {
        const char* name;
        CTSPIRequest* request;
        LONG result;
    };
    // Dial and set-call-data complete with 0 without any message. A request type the line has no
    // row for fails.
    const Case cases[] = {
        {"lineDial", new RTDial(line, call, 31, {DIALADDRESS{u"5", u"", u"", false}}, 0), 0},
        {"lineSetCallData", new RTSetCallData(line, call, 32, {}), 0},
        {"a type without a row", new RTSecureCall(line, call, 33), LINEERR_OPERATIONFAILED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The id is read while the raw pointer is still held, before the queue adopts the request.
        const DRV_REQUESTID id = c.request->GetAsynchRequestId();
        ASSERT_TRUE(line->QueueRequest(RefPtr<CTSPIRequest>::Adopt(c.request)));
        EXPECT_EQ(Completions(id), (std::vector<LONG>{c.result}));
    }
    // None of these requests sent anything to the server.
    EXPECT_EQ(line->SentCount(), sentBefore);
}

TEST_F(ProviderLineTest, PickupSendsItsTargetAndFailsWithoutOne) {
    Start({{u"alice", u"200", u"Alice"}});
    SendRecordingLine* line = Line();
    CTSPIAddressInfo* address = line->GetAddress(0);
    struct Case {
        const char* name;
        DialAddressList destination;
        LONG result;
        std::string target;  // of the pickup sent; empty: none sent
    };
    // A pickup sends its first destination as target and completes with 0. With no destination, or
    // an empty one, it fails and sends nothing.
    const Case cases[] = {
        {"a destination", {DIALADDRESS{u"205", u"", u"", false}}, 0, "205"},
        {"no destination", {}, LINEERR_OPERATIONFAILED, ""},
        {"an empty destination", {DIALADDRESS{u"", u"", u"", false}}, LINEERR_OPERATIONFAILED, ""},
    };
    // Each row uses its own id, which also gives its call appearance a distinct handle.
    DRV_REQUESTID requestId = 40;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ++requestId;
        CTSPICallAppearance* call = address->CreateCallAppearance(
            reinterpret_cast<HTAPICALL>(std::uintptr_t{0x7000} + requestId), 0,
            LINECALLORIGIN_OUTBOUND, LINECALLREASON_DIRECT);
        const std::size_t sentBefore = line->SentCount();
        ASSERT_TRUE(
            line->QueueRequest(MakeRefPtr<RTPickup>(line, call, requestId, c.destination, nullptr)));
        EXPECT_EQ(Completions(requestId), (std::vector<LONG>{c.result}));
        // An empty expected target means the row expects no message.
        if (c.target.empty()) {
            EXPECT_EQ(line->SentCount(), sentBefore);
            continue;
        }
        ASSERT_EQ(line->SentCount(), sentBefore + 1);
        const Envelope pickup = line->Sent().back();
        ASSERT_TRUE(pickup.has_pickup());
        EXPECT_EQ(pickup.pickup().target(), c.target);
        EXPECT_EQ(pickup.pickup().username(), "alice");
    }
}

// ---- Incoming calls ---------------------------------------------------------------------------

TEST_F(ProviderLineTest, IncomingCallIsOfferedAnsweredConnectedAndEnds) {
    Start({{u"alice", u"200", u"Alice"}});
    SendRecordingLine* line = Line();
    // An inbound ringing event on a line with no call creates one.
    auto ringing = MakeChannelEvent(u"ringing", u"alice", false, u"SIP/alice-7", u"in-1", 900);
    ringing->sourceNumber = u"0049301234";
    ringing->sourceName = u"Carol";
    ringing->targetNumber = u"200";
    ASSERT_TRUE(Deliver(line, ringing));
    CTSPIAddressInfo* address = line->GetAddress(0);
    ASSERT_EQ(address->GetCallCount(), 1u);
    auto* call = dynamic_cast<CvxtspCall*>(address->GetCallAppearance(0));
    ASSERT_NE(call, nullptr);
    // TAPI was told of a new call, and the call stands at ACCEPTED.
    EXPECT_NE(LastNewCall(recorder_), nullptr);
    EXPECT_EQ(call->GetCallState(), LINECALLSTATE_ACCEPTED);
    EXPECT_EQ(call->GetCallerIDInfo().number, u"0049301234");  // doE123 is off
    EXPECT_EQ(call->GetCallerIDInfo().name, u"Carol");
    // The origin combines the inbound and external origin flags.
    EXPECT_EQ(call->GetCallInfo().dwOrigin, LINECALLORIGIN_INBOUND | LINECALLORIGIN_EXTERNAL);
    EXPECT_EQ(call->GetCallInfo().dwReason, LINECALLREASON_DIRECT);

    // The answer sends offhook; the "busy" that follows at once completes it and still reaches
    // the call.
    ASSERT_TRUE(line->QueueRequest(MakeRefPtr<RTAnswer>(line, call, 51, nullptr, 0)));
    ASSERT_EQ(line->SentCount(), 1u);
    ASSERT_TRUE(line->Sent()[0].has_offhook());
    EXPECT_EQ(line->Sent()[0].offhook().username(), "alice");
    ASSERT_TRUE(Deliver(line, MakeChannelEvent(u"busy", u"alice", false, u"SIP/alice-7", u"in-1")));
    EXPECT_EQ(Completions(51), (std::vector<LONG>{0}));
    EXPECT_EQ(call->GetCallState(), LINECALLSTATE_CONNECTED);

    // The remote hangup ends the call; the line drops it through its queue.
    ASSERT_TRUE(
        Deliver(line, MakeChannelEvent(u"hangup", u"alice", false, u"SIP/alice-7", u"in-1")));
    EXPECT_EQ(call->GetCallState(), LINECALLSTATE_IDLE);
    EXPECT_EQ(line->GetRequestCount(), 0u);
    EXPECT_EQ(line->SentCount(), 1u);  // the drop of an IDLE call sends nothing
}

// The queue starts a newly queued request after leaving its lock; a channel event delivered in
// that gap runs the request's first pass. That pass sends the request's message but does not use
// the event, which goes on to its call: a hangup that arrives so still ends the connected call.
TEST_F(ProviderLineTest, AnEventThatStartsARequestStillReachesItsCall) {
    Start({{u"alice", u"200", u"Alice"}});
    SendRecordingLine* line = Line();
    CTSPIAddressInfo* address = line->GetAddress(0);
    struct Case {
        const char* name;
        // Each row builds its request for the connected call, except the pickup, which builds a
        // call of its own.
        CTSPIRequest* (*make)(SendRecordingLine* line, CvxtspCall* call, CTSPIAddressInfo* address,
                              DRV_REQUESTID id);
        // The envelope test that the request's message must pass: an unhold sends a hold message
        // too.
        bool (Envelope::*sent)() const;
    };
    const Case cases[] = {
        {"answer",
         [](SendRecordingLine* l, CvxtspCall* c, CTSPIAddressInfo*, DRV_REQUESTID id)
             -> CTSPIRequest* { return new RTAnswer(l, c, id, nullptr, 0); },
         &Envelope::has_offhook},
        {"hold",
         [](SendRecordingLine* l, CvxtspCall* c, CTSPIAddressInfo*, DRV_REQUESTID id)
             -> CTSPIRequest* { return new RTHold(l, c, id); },
         &Envelope::has_hold},
        {"unhold",
         [](SendRecordingLine* l, CvxtspCall* c, CTSPIAddressInfo*, DRV_REQUESTID id)
             -> CTSPIRequest* { return new RTUnhold(l, c, id); },
         &Envelope::has_hold},
        {"pickup",
         [](SendRecordingLine* l, CvxtspCall*, CTSPIAddressInfo* a, DRV_REQUESTID id)
             -> CTSPIRequest* {
             // A pickup needs its own outbound call appearance, with a handle made distinct by the
             // request id.
             CTSPICallAppearance* picking = a->CreateCallAppearance(
                 reinterpret_cast<HTAPICALL>(std::uintptr_t{0x7100} + id), 0,
                 LINECALLORIGIN_OUTBOUND, LINECALLREASON_DIRECT);
             return new RTPickup(l, picking, id, {DIALADDRESS{u"205", u"", u"", false}}, nullptr);
         },
         &Envelope::has_pickup},
    };
    DRV_REQUESTID requestId = 60;
    // A new phone-call id per row gives each row its own channel and call.
    std::int32_t phonecall = 900;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ++requestId;
        ++phonecall;
        const std::u16string channel = u"SIP/alice-" + platform::WidenLatin1(std::to_string(phonecall));
        ASSERT_TRUE(Deliver(line, MakeChannelEvent(u"ringing", u"alice", false, channel, u"in",
                                                   phonecall)));
        ASSERT_TRUE(
            Deliver(line, MakeChannelEvent(u"busy", u"alice", false, channel, u"in", phonecall)));
        // Calls from earlier rows remain on the address, so the newest appearance is this row's
        // call.
        auto* call = dynamic_cast<CvxtspCall*>(
            address->GetCallAppearance(address->GetCallCount() - 1));
        ASSERT_NE(call, nullptr);
        ASSERT_EQ(call->GetCallState(), LINECALLSTATE_CONNECTED);
        const std::size_t sentBefore = line->SentCount();

        // Queued and unstarted: the event comes first.
        ASSERT_TRUE(line->InsertRequest(c.make(line, call, address, requestId), 0));
        EXPECT_TRUE(Deliver(line, MakeChannelEvent(u"hangup", u"alice", false, channel, u"in",
                                                   phonecall)));
        // The hangup still reached the call, and the request's pass sent exactly one message, of
        // the request's kind.
        EXPECT_EQ(call->GetCallState(), LINECALLSTATE_IDLE);
        ASSERT_EQ(line->SentCount(), sentBefore + 1);
        EXPECT_TRUE((line->Sent().back().*c.sent)());
        // The request and the drop of the ended call complete; nothing is left queued.
        Tick(line, 1000);
        EXPECT_EQ(Completions(requestId), (std::vector<LONG>{0}));
        EXPECT_EQ(line->GetRequestCount(), 0u);
    }
}

// While a make-call blocks the queue, a call ringing in on another channel of the same user is
// offered to TAPI as a new call; the outgoing call keeps its own state.
TEST_F(ProviderLineTest, AnIncomingCallRingingDuringAMakeCallIsOffered) {
    Start({{u"alice", u"200", u"Alice"}});
    SendRecordingLine* line = Line();
    // The make-call stays queued after ringing, and it is still there while the second channel
    // rings.
    CvxtspCall* outgoing = MakeCall(line, u"201", 11, kTapiCall);
    ASSERT_TRUE(Deliver(line, MakeChannelEvent(u"ringing", u"alice", true, u"SIP/alice-1", u"ev-9",
                                               4711)));
    ASSERT_EQ(outgoing->GetCallState(), LINECALLSTATE_RINGBACK);

    // RingInOnSecondChannel returns the call offered for the other channel, or null.
    CvxtspCall* offered = RingInOnSecondChannel(line);
    ASSERT_NE(offered, nullptr);
    EXPECT_EQ(outgoing->GetCallState(), LINECALLSTATE_RINGBACK);
    EXPECT_EQ(outgoing->GetDevice(), u"SIP/alice-1");
    EXPECT_EQ(outgoing->GetPhonecallId(), u"4711");

    // The incoming call's hangup ends it alone; the outgoing call's own events still reach it.
    auto hangup = MakeChannelEvent(u"hangup", u"alice", false, u"SIP/alice-2", u"in-5", 4800);
    hangup->sourceNumber = u"0301234";
    hangup->targetNumber = u"200";
    ASSERT_TRUE(Deliver(line, hangup));
    EXPECT_EQ(offered->GetCallState(), LINECALLSTATE_IDLE);
    // Busy on the outgoing channel connects it and completes the make-call once, with 0.
    ASSERT_TRUE(Deliver(line, MakeChannelEvent(u"busy", u"alice", true, u"SIP/alice-1", u"ev-9",
                                               4711)));
    EXPECT_EQ(outgoing->GetCallState(), LINECALLSTATE_CONNECTED);
    EXPECT_EQ(Completions(11), (std::vector<LONG>{0}));
}

// While a drop waits for its call's hangup, a call ringing in on another channel of the same
// user is offered as a new call; only the dropped call's own event completes the drop.
TEST_F(ProviderLineTest, AnIncomingCallRingingDuringADropIsOffered) {
    Start({{u"alice", u"200", u"Alice"}});
    SendRecordingLine* line = Line();
    CvxtspCall* outgoing = MakeCall(line, u"201", 11, kTapiCall);
    ASSERT_TRUE(
        Deliver(line, MakeChannelEvent(u"ringing", u"alice", true, u"SIP/alice-1", u"ev-9", 4711)));
    ASSERT_TRUE(
        Deliver(line, MakeChannelEvent(u"busy", u"alice", true, u"SIP/alice-1", u"ev-9", 4711)));
    ASSERT_EQ(outgoing->GetCallState(), LINECALLSTATE_CONNECTED);
    // The drop has sent its hangup and now waits for the call's own hangup event.
    ASSERT_TRUE(line->QueueRequest(MakeRefPtr<RTDropCall>(line, outgoing, 12, nullptr, 0)));
    ASSERT_TRUE(line->Sent().back().has_hangup());

    CvxtspCall* offered = RingInOnSecondChannel(line);
    ASSERT_NE(offered, nullptr);
    // Neither the drop nor the outgoing call was affected by the other channel's ringing.
    EXPECT_TRUE(Completions(12).empty());
    EXPECT_EQ(outgoing->GetCallState(), LINECALLSTATE_CONNECTED);

    // The dropped call's own hangup completes the drop; the offered call rings on.
    ASSERT_TRUE(
        Deliver(line, MakeChannelEvent(u"hangup", u"alice", true, u"SIP/alice-1", u"ev-9", 4711)));
    EXPECT_EQ(Completions(12), (std::vector<LONG>{0}));
    EXPECT_EQ(outgoing->GetCallState(), LINECALLSTATE_IDLE);
    EXPECT_EQ(offered->GetCallState(), LINECALLSTATE_ACCEPTED);
}

// The channel a pickup brings to the picker becomes the pickup's own call: no second call is
// offered. A pickup that brings none leaves its call IDLE after the request time-out.
TEST_F(ProviderLineTest, APickedUpChannelBecomesThePickupsCall) {
    Start({{u"alice", u"200", u"Alice"}});
    SendRecordingLine* line = Line();
    CTSPIAddressInfo* address = line->GetAddress(0);
    const HTAPICALL picked = reinterpret_cast<HTAPICALL>(std::uintptr_t{0x7201});
    CTSPICallAppearance* call =
        address->CreateCallAppearance(picked, 0, LINECALLORIGIN_OUTBOUND, LINECALLREASON_DIRECT);
    ASSERT_TRUE(line->QueueRequest(
        MakeRefPtr<RTPickup>(line, call, 71, DialAddressList{DIALADDRESS{u"201", u"", u"", false}}, nullptr)));
    // The pickup completes with 0 as soon as its message is sent. The channel it brings arrives
    // later.
    ASSERT_EQ(Completions(71), (std::vector<LONG>{0}));
    // This busy event arrives with no ringing before it and a device no call has seen.
    ASSERT_TRUE(Deliver(line, MakeChannelEvent(u"busy", u"alice", false, u"SIP/alice-4", u"in-8",
                                               5100)));
    // The event joined the pickup's call instead of creating and reporting a second one.
    EXPECT_EQ(address->GetCallCount(), 1u);
    EXPECT_EQ(LastNewCall(recorder_), nullptr);
    EXPECT_EQ(call->GetCallState(), LINECALLSTATE_CONNECTED);
    ASSERT_TRUE(Deliver(line, MakeChannelEvent(u"hangup", u"alice", false, u"SIP/alice-4",
                                               u"in-8", 5100)));
    EXPECT_EQ(call->GetCallState(), LINECALLSTATE_IDLE);
    ASSERT_FALSE(CallStates(picked).empty());
    EXPECT_EQ(CallStates(picked).back(), LINECALLSTATE_IDLE);

    const HTAPICALL unanswered = reinterpret_cast<HTAPICALL>(std::uintptr_t{0x7202});
    CTSPICallAppearance* waiting = address->CreateCallAppearance(
        unanswered, 0, LINECALLORIGIN_OUTBOUND, LINECALLREASON_DIRECT);
    ASSERT_TRUE(line->QueueRequest(
        MakeRefPtr<RTPickup>(line, waiting, 72, DialAddressList{DIALADDRESS{u"201", u"", u"", false}}, nullptr)));
    // At exactly the time-out the waiting pickup call is not yet IDLE; one millisecond more ends
    // it.
    Tick(line, kRequestTimeoutMs);
    EXPECT_NE(waiting->GetCallState(), LINECALLSTATE_IDLE);
    Tick(line, 1);
    EXPECT_EQ(waiting->GetCallState(), LINECALLSTATE_IDLE);
    ASSERT_FALSE(CallStates(unanswered).empty());
    EXPECT_EQ(CallStates(unanswered).back(), LINECALLSTATE_IDLE);
}

TEST_F(ProviderLineTest, EventsWithoutACallCreateOneOnlyWhenRingingOrBusy) {
    Start({{u"alice", u"200", u"Alice"}});
    SendRecordingLine* line = Line();
    CTSPIAddressInfo* address = line->GetAddress(0);
    struct Case {
        std::u16string word;
        std::size_t callsAfter;
    };
    // All rows share one line and one call list. Hold, unhold, hangup and an unknown word create
    // no call, and busy, checked last, creates the first one.
    const Case cases[] = {
        {u"hold", 0}, {u"unhold", 0}, {u"hangup", 0}, {u"Ringing", 0}, {u"busy", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(platform::Utf16ToUtf8(c.word));
        ASSERT_TRUE(Deliver(line, MakeChannelEvent(c.word, u"alice", false)));
        EXPECT_EQ(address->GetCallCount(), c.callsAfter);
    }
}

TEST_F(ProviderLineTest, CallerAndCalledIdsFollowDirectionAndE123) {
    // The last argument turns on E.123 number shaping for these lines.
    Start({{u"alice", u"200", u"Alice"}, {u"bob", u"300", u"Bob"}}, /*doE123=*/1);
    struct Case {
        const char* name;
        std::size_t line;
        bool outbound;
        bool internal;
        std::u16string sourceNumber;
        std::u16string sourceName;
        std::u16string targetNumber;
        PartyIdInfo caller;
        DWORD callerFlags;
        PartyIdInfo called;
        DWORD origin;
    };
    // In both rows only the remote party's number is shaped, with the leading 00 becoming +. That
    // is the source on the inbound call and the target on the outbound one, even though the
    // outbound call is internal. The caller's name flag is set only when a source name is given.
    const Case cases[] = {
        {"inbound external",
         0,
         false,
         false,
         u"0012345678",
         u"",
         u"0087654321",
         {u"+12345678", u""},
         LINECALLPARTYID_ADDRESS,
         {u"0087654321", u""},
         0x84},
        {"outbound internal",
         1,
         true,
         true,
         u"0012345678",
         u"Bob",
         u"0087654321",
         {u"0012345678", u"Bob"},
         LINECALLPARTYID_NAME | LINECALLPARTYID_ADDRESS,
         {u"+87654321", u""},
         0x3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SendRecordingLine* line = Line(c.line);
        CvxtspCall* call = nullptr;
        auto event = MakeChannelEvent(u"ringing", line->GetUserName(), c.outbound);
        event->internal = c.internal;
        event->sourceNumber = c.sourceNumber;
        event->sourceName = c.sourceName;
        event->targetNumber = c.targetNumber;
        // An outbound event attaches to a running make-call, so the call is made first. An inbound
        // event creates its own call, which is fetched after delivery.
        if (c.outbound) {
            call = MakeCall(line, u"5", static_cast<DRV_REQUESTID>(60 + c.line),
                            reinterpret_cast<HTAPICALL>(std::uintptr_t{0x8000} + c.line));
        }
        ASSERT_TRUE(Deliver(line, event));
        if (!c.outbound)
            call = dynamic_cast<CvxtspCall*>(line->GetAddress(0)->GetCallAppearance(0));
        ASSERT_NE(call, nullptr);
        EXPECT_EQ(call->GetCallerIDInfo().number, c.caller.number);
        EXPECT_EQ(call->GetCallerIDInfo().name, c.caller.name);
        EXPECT_EQ(call->GetCallInfo().dwCallerIDFlags, c.callerFlags);
        EXPECT_EQ(call->GetCalledIDInfo().number, c.called.number);
        EXPECT_EQ(call->GetCallInfo().dwOrigin, c.origin);
    }
}

}  // namespace
}  // namespace vxtest
