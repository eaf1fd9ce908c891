// A call's states as TAPI hears of them: the make-call completion before the first
// LINE_CALLSTATE, what each change reports, LINE_CALLSTATE's second parameter by version, the
// call features of each state, hub peers, and the drop-pending flag.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "framework/CTSPICallHub.h"
#include "framework/CallStateRules.h"
#include "tapi/host/TapiHost.h"
#include "tests/framework/CallFixture.h"

namespace vxtest {
namespace {

// TAPI's handle for calls made through MakeCall unless a test passes another one.
const HTAPICALL kStateCall = reinterpret_cast<HTAPICALL>(0x9100);

class CallStateTest : public CallTest {
protected:
    // SetUp only starts the provider; each test opens its own line, some at a chosen TAPI version.
    void SetUp() override { Start(); }

    // A call placed through lineMakeCall with request id `requestId`.
    RefPtr<CTSPICallAppearance> MakeCall(HDRVLINE line, DRV_REQUESTID requestId,
                                         HTAPICALL htCall = kStateCall) {
        HDRVCALL handle = nullptr;
        // An accepted lineMakeCall returns the request id, and its result arrives later as a
        // completion; CallOf maps the driver handle it filled in back to the call.
        EXPECT_EQ(TSPI_lineMakeCall(requestId, line, htCall, &handle, u"200", 0, nullptr),
                  static_cast<LONG>(requestId));
        return CallOf(handle);
    }
};

TEST_F(CallStateTest, AnOutgoingCallReportsEachChangeOnceAfterItsCompletion) {
    const HDRVLINE line = Open();
    constexpr DRV_REQUESTID kRequest = 41;
    RefPtr<CTSPICallAppearance> call = MakeCall(line, kRequest);
    ASSERT_TRUE(call);
    // Making the call alone sends no LINE_CALLSTATE; the first one comes with the first
    // SetCallState.
    ASSERT_TRUE(CallStateEvents().empty());

    struct Row {
        DWORD state;
        DWORD mode;
        bool reported;
    };
    // The sequence the provider uses for an outgoing call, with repeats that must stay silent.
    const Row rows[] = {
        {LINECALLSTATE_DIALTONE, LINEDIALTONEMODE_NORMAL, true},
        {LINECALLSTATE_DIALTONE, 0, false},  // mode 0 keeps the state and mode it has
        {LINECALLSTATE_DIALING, 0, true},
        {LINECALLSTATE_PROCEEDING, 0, true},
        {LINECALLSTATE_RINGBACK, 0, true},
        {LINECALLSTATE_CONNECTED, LINECONNECTEDMODE_ACTIVE, true},
        {LINECALLSTATE_CONNECTED, LINECONNECTEDMODE_ACTIVE, false},  // the same mode again
        {LINECALLSTATE_ONHOLD, 0, true},
        {LINECALLSTATE_CONNECTED, LINECONNECTEDMODE_ACTIVE, true},
        {LINECALLSTATE_CONNECTED, LINECONNECTEDMODE_ACTIVEHELD, true},  // a new mode
        {LINECALLSTATE_DISCONNECTED, LINEDISCONNECTMODE_NORMAL, true},
        {LINECALLSTATE_IDLE, 0, true},
        {LINECALLSTATE_CONNECTED, LINECONNECTEDMODE_ACTIVE, false},  // IDLE is final
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "state 0x" << std::hex << row.state << " mode 0x"
                                        << row.mode);
        const std::size_t before = CallStateEvents().size();
        // Each row is measured against the count from before it, so a silent row must add no event
        // and a reported row exactly one.
        call->SetCallState(row.state, row.mode);
        const std::vector<tapi::HostEvent> events = CallStateEvents();
        ASSERT_EQ(events.size(), before + (row.reported ? 1 : 0));
        if (!row.reported) continue;
        EXPECT_EQ(events.back().call, kStateCall);
        EXPECT_EQ(events.back().param1, row.state);
        // The third parameter carries the call's media mode; for these calls that is interactive
        // voice.
        EXPECT_EQ(events.back().param3, LINEMEDIAMODE_INTERACTIVEVOICE);
    }
    EXPECT_EQ(call->GetCallState(), LINECALLSTATE_IDLE);

    // The completion came once, before the first LINE_CALLSTATE.
    const std::vector<tapi::HostEvent> all = recorder_.Events();
    std::vector<std::uint64_t> completions;
    // Collects every completion for the make-call request by its sequence number; exactly one is
    // expected, with result 0.
    for (const tapi::HostEvent& event : all) {
        if (event.kind == tapi::CallbackKind::AsyncCompletion && event.request_id == kRequest) {
            EXPECT_EQ(event.result, 0);
            completions.push_back(event.sequence);
        }
    }
    ASSERT_EQ(completions.size(), 1u);
    // The completion's sequence number is lower than that of the first LINE_CALLSTATE, so TAPI
    // learns the call was made before it hears any state of it.
    EXPECT_LT(completions.front(), CallStateEvents().front().sequence);
}

TEST_F(CallStateTest, CallStateParameterFollowsTheNegotiatedVersion) {
    struct Row {
        DWORD state;
        DWORD mode;
        DWORD_PTR at1_0;  // 0x10003
        DWORD_PTR at1_4;  // 0x10004
        DWORD_PTR at2_0;  // 0x20000
    };
    // Each row gives the second parameter expected at 1.0, 1.4 and 2.0. For example,
    // CONNECTED/ACTIVEHELD reports 0 at 1.0, ACTIVE at 1.4 and ACTIVEHELD at 2.0.
    // DISCONNECTED/CANCELLED reports UNKNOWN until 2.0, while BUSY reports BUSY at every version.
    const Row rows[] = {
        {LINECALLSTATE_DIALTONE, LINEDIALTONEMODE_SPECIAL, LINEDIALTONEMODE_SPECIAL,
         LINEDIALTONEMODE_SPECIAL, LINEDIALTONEMODE_SPECIAL},
        {LINECALLSTATE_CONNECTED, LINECONNECTEDMODE_ACTIVE, 0, LINECONNECTEDMODE_ACTIVE,
         LINECONNECTEDMODE_ACTIVE},
        {LINECALLSTATE_CONNECTED, LINECONNECTEDMODE_ACTIVEHELD, 0, LINECONNECTEDMODE_ACTIVE,
         LINECONNECTEDMODE_ACTIVEHELD},
        {LINECALLSTATE_CONNECTED, LINECONNECTEDMODE_INACTIVE, 0, LINECONNECTEDMODE_INACTIVE,
         LINECONNECTEDMODE_INACTIVE},
        {LINECALLSTATE_ONHOLD, 0, 0, 0, 0},
        {LINECALLSTATE_DISCONNECTED, LINEDISCONNECTMODE_NODIALTONE, LINEDISCONNECTMODE_UNKNOWN,
         LINEDISCONNECTMODE_NODIALTONE, LINEDISCONNECTMODE_NODIALTONE},
        {LINECALLSTATE_DISCONNECTED, LINEDISCONNECTMODE_CANCELLED, LINEDISCONNECTMODE_UNKNOWN,
         LINEDISCONNECTMODE_UNKNOWN, LINEDISCONNECTMODE_CANCELLED},
        {LINECALLSTATE_DISCONNECTED, LINEDISCONNECTMODE_BUSY, LINEDISCONNECTMODE_BUSY,
         LINEDISCONNECTMODE_BUSY, LINEDISCONNECTMODE_BUSY},
    };
    const DWORD versions[] = {TAPI_VERSION1_0, TAPI_VERSION1_4, TAPI_VERSION2_0};
    // Each version gets its own line and its own call handle (0x9200, 0x9210, 0x9220), so events
    // from one pass never match another.
    for (std::size_t v = 0; v < std::size(versions); ++v) {
        SCOPED_TRACE(testing::Message() << "version 0x" << std::hex << versions[v]);
        const HDRVLINE line = Open(versions[v]);
        const auto htCall = reinterpret_cast<HTAPICALL>(0x9200 + v * 0x10);
        RefPtr<CTSPICallAppearance> call = IncomingCall(htCall);
        ASSERT_TRUE(call);
        for (const Row& row : rows) {
            SCOPED_TRACE(testing::Message() << "state 0x" << std::hex << row.state << " mode 0x"
                                            << row.mode);
            const std::size_t before = CallStateEvents().size();
            call->SetCallState(row.state, row.mode);
            const std::vector<tapi::HostEvent> events = CallStateEvents();
            // At least one new event is required, and events[before] is the first one sent after
            // this change.
            ASSERT_GT(events.size(), before);
            const DWORD_PTR expected[] = {row.at1_0, row.at1_4, row.at2_0};
            // The expected values are indexed by v, so they must stay in the same order as
            // `versions`.
            EXPECT_EQ(events[before].param2, expected[v]);
        }
        // The call is ended and closed, and the line closed, before the next version opens a new
        // line.
        call->SetCallState(LINECALLSTATE_IDLE);
        EXPECT_EQ(TSPI_lineCloseCall(ToCallHandle(call.Get())), 0);
        EXPECT_EQ(TSPI_lineClose(line), 0);
    }
}

TEST_F(CallStateTest, EachStateOffersTheFeaturesOfTheAddress) {
    Open();
    // The framework's address under the built library's exports, before any provider narrows
    // it: SETCALLDATA, UNHOLD, SETCALLPARAMS, MONITORMEDIA, HOLD, DROP, ANSWER.
    ASSERT_EQ(Address()->GetAddressCaps().dwCallFeatures, 0x88202884u);
    RefPtr<CTSPICallAppearance> call = IncomingCall(kStateCall);
    ASSERT_TRUE(call);
    EXPECT_EQ(call->GetCallFeatures(), 0u);  // UNKNOWN offers nothing

    struct Row {
        DWORD state;
        DWORD features;
    };
    // Apart from DISCONNECTED, UNKNOWN and IDLE, each state's features are this base plus at most
    // one of ANSWER, HOLD or UNHOLD.
    constexpr DWORD kBase = 0x80202080;  // SETCALLDATA, SETCALLPARAMS, MONITORMEDIA, DROP
    const Row rows[] = {
        {LINECALLSTATE_OFFERING, kBase | LINECALLFEATURE_ANSWER},
        {LINECALLSTATE_ACCEPTED, kBase | LINECALLFEATURE_ANSWER},
        {LINECALLSTATE_DIALTONE, kBase},
        {LINECALLSTATE_DIALING, kBase},
        {LINECALLSTATE_RINGBACK, kBase},
        {LINECALLSTATE_BUSY, kBase},
        {LINECALLSTATE_SPECIALINFO, kBase},
        {LINECALLSTATE_PROCEEDING, kBase | LINECALLFEATURE_HOLD},
        {LINECALLSTATE_CONNECTED, kBase | LINECALLFEATURE_HOLD},
        {LINECALLSTATE_ONHOLD, kBase | LINECALLFEATURE_UNHOLD},
        {LINECALLSTATE_CONFERENCED, kBase},
        {LINECALLSTATE_ONHOLDPENDCONF, kBase | LINECALLFEATURE_UNHOLD},
        {LINECALLSTATE_ONHOLDPENDTRANSFER, kBase | LINECALLFEATURE_UNHOLD},
        {LINECALLSTATE_DISCONNECTED, LINECALLFEATURE_DROP},
        {LINECALLSTATE_UNKNOWN, 0},
        {LINECALLSTATE_IDLE, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(CallStateName(*ToCallState(row.state)));
        call->SetCallState(row.state);
        EXPECT_EQ(call->GetCallFeatures(), row.features);
        // lineGetCallStatus must report the same features and state that GetCallFeatures gives;
        // dwTotalSize is set to the structure's size so the fixed part can be filled.
        LINECALLSTATUS status{};
        status.dwTotalSize = sizeof(status);
        ASSERT_EQ(TSPI_lineGetCallStatus(ToCallHandle(call.Get()), &status), 0);
        EXPECT_EQ(status.dwCallFeatures, row.features);
        EXPECT_EQ(status.dwCallState, row.state);
    }
}

TEST_F(CallStateTest, ACallOfATwoCallHubFollowsItsPeerToIdle) {
    Open();
    struct Row {
        bool otherKnownToTapi;
        DWORD otherEndsIn;
    };
    // When TAPI holds the peer, it stops at DISCONNECTED/NORMAL and waits for TAPI to close it;
    // when nobody holds it, it follows straight to IDLE.
    const Row rows[] = {
        {true, LINECALLSTATE_DISCONNECTED},  // TAPI still holds it: it waits for lineCloseCall
        {false, LINECALLSTATE_IDLE},         // nobody holds it: it follows to IDLE
    };
    DWORD callId = 0x70;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.otherKnownToTapi ? "known to TAPI" : "unknown to TAPI");
        RefPtr<CTSPICallAppearance> first = IncomingCall(reinterpret_cast<HTAPICALL>(0x9301));
        // Whether TAPI takes the second call decides whether it gets a TAPI handle. Answering is
        // turned back on at once so that later calls are taken.
        tapi::CallbackRouter::SetAnswerNewCalls(row.otherKnownToTapi);
        RefPtr<CTSPICallAppearance> other = IncomingCall(nullptr);
        tapi::CallbackRouter::SetAnswerNewCalls(true);
        ASSERT_TRUE(first && other);
        ASSERT_EQ(other->GetCallHandle() != nullptr, row.otherKnownToTapi);
        // A new call id for each row keeps the two rows' calls out of each other's hub.
        ++callId;
        first->SetCallID(callId);
        other->SetCallID(callId);
        ASSERT_EQ(first->GetCallHub(), other->GetCallHub());
        ASSERT_EQ(first->GetCallHub()->GetCallCount(), 2u);
        first->SetCallState(LINECALLSTATE_CONNECTED, LINECONNECTEDMODE_ACTIVE);
        other->SetCallState(LINECALLSTATE_CONNECTED, LINECONNECTEDMODE_ACTIVE);

        first->SetCallState(LINECALLSTATE_IDLE);
        EXPECT_EQ(other->GetCallState(), row.otherEndsIn);
        if (row.otherEndsIn == LINECALLSTATE_DISCONNECTED) {
            EXPECT_EQ(other->GetCallStateMode(), LINEDISCONNECTMODE_NORMAL);
            other->SetCallState(LINECALLSTATE_IDLE);
            EXPECT_EQ(TSPI_lineCloseCall(ToCallHandle(other.Get())), 0);
        }
        EXPECT_EQ(TSPI_lineCloseCall(ToCallHandle(first.Get())), 0);
        // Both left the hub: the id's next call gets a new hub.
        RefPtr<CTSPICallHub> next = device_->AcquireCallHub(callId);
        EXPECT_EQ(next->GetCallCount(), 0u);
    }
}

TEST_F(CallStateTest, APeerReactsToAChangeBeforeTapiHearsOfTheChange) {
    Open();
    const HTAPICALL firstHandle = reinterpret_cast<HTAPICALL>(0x9351);
    const HTAPICALL otherHandle = reinterpret_cast<HTAPICALL>(0x9352);
    RefPtr<CTSPICallAppearance> first = IncomingCall(firstHandle);
    RefPtr<CTSPICallAppearance> other = IncomingCall(otherHandle);
    first->SetCallID(0x80);
    other->SetCallID(0x80);
    first->SetCallState(LINECALLSTATE_CONNECTED, LINECONNECTEDMODE_ACTIVE);
    other->SetCallState(LINECALLSTATE_CONNECTED, LINECONNECTEDMODE_ACTIVE);
    // Clearing the recorder leaves only the events caused by the IDLE below.
    recorder_.Clear();

    first->SetCallState(LINECALLSTATE_IDLE);

    // The peer's DISCONNECTED reaches TAPI before the IDLE that caused it.
    std::vector<std::pair<HTAPICALL, DWORD_PTR>> heard;
    for (const tapi::HostEvent& event : CallStateEvents()) {
        heard.emplace_back(event.call, event.param1);
    }
    // The peer's DISCONNECTED is recorded before the IDLE of the call that caused it.
    EXPECT_EQ(heard, (std::vector<std::pair<HTAPICALL, DWORD_PTR>>{
                         {otherHandle, LINECALLSTATE_DISCONNECTED},
                         {firstHandle, LINECALLSTATE_IDLE}}));
    other->SetCallState(LINECALLSTATE_IDLE);
    EXPECT_EQ(TSPI_lineCloseCall(ToCallHandle(other.Get())), 0);
    EXPECT_EQ(TSPI_lineCloseCall(ToCallHandle(first.Get())), 0);
}

TEST_F(CallStateTest, AHubOfThreeCallsPropagatesNothing) {
    Open();
    std::vector<RefPtr<CTSPICallAppearance>> calls;
    for (int i = 0; i < 3; ++i) {
        calls.push_back(IncomingCall(reinterpret_cast<HTAPICALL>(0x9400 + i * 0x10)));
        calls.back()->SetCallID(0x99);
        calls.back()->SetCallState(LINECALLSTATE_CONNECTED, LINECONNECTEDMODE_ACTIVE);
    }
    // With three calls in the hub, one call going IDLE leaves the other two CONNECTED.
    calls[0]->SetCallState(LINECALLSTATE_IDLE);
    EXPECT_EQ(calls[1]->GetCallState(), LINECALLSTATE_CONNECTED);
    EXPECT_EQ(calls[2]->GetCallState(), LINECALLSTATE_CONNECTED);
}

TEST_F(CallStateTest, ADropAfterACompletedDropIsQueuedAgain) {
    const HDRVLINE line = Open();
    RefPtr<CTSPICallAppearance> call = MakeCall(line, 51);
    call->SetCallState(LINECALLSTATE_CONNECTED, LINECONNECTEDMODE_ACTIVE);
    const HDRVCALL handle = ToCallHandle(call.Get());

    // The first drop stays queued: a second one answers at once and queues nothing.
    Line()->completeDrops.store(false);
    EXPECT_EQ(TSPI_lineDrop(52, handle, nullptr, 0), 52);
    // While drop 52 is pending, drop 53 returns 0 at once and queues nothing, so it never gets a
    // completion, as the last check confirms.
    EXPECT_EQ(TSPI_lineDrop(53, handle, nullptr, 0), 0);
    RefPtr<CTSPIRequest> drop = Line()->FindRequest(call.Get(), RequestType::kDropCall);
    ASSERT_TRUE(drop);
    // The drop fails; the call is still up and TAPI drops it again: that drop is queued.
    Line()->CompleteRequest(drop.Get(), LINEERR_OPERATIONFAILED);
    EXPECT_EQ(call->GetCallState(), LINECALLSTATE_CONNECTED);
    Line()->completeDrops.store(true);
    // This time the drop is queued again and returns its id, 54, instead of 0.
    EXPECT_EQ(TSPI_lineDrop(54, handle, nullptr, 0), 54);
    // The drop waits behind the make-call request the server side is working on.
    RefPtr<CTSPIRequest> makeCall = Line()->FindRequest(call.Get(), RequestType::kMakeCall);
    ASSERT_TRUE(makeCall);
    Line()->CompleteRequest(makeCall.Get(), 0);
    EXPECT_EQ(recorder_.CompletionResults(54), std::vector<LONG>{0});
    EXPECT_EQ(call->GetCallState(), LINECALLSTATE_IDLE);
    EXPECT_EQ(recorder_.CompletionResults(53), std::vector<LONG>{});
}

TEST_F(CallStateTest, SuccessfulDropClearsThePendingFlag) {
    // A drop that succeeded while the call stays up (the server refused to end it) must not
    // swallow the next drop.
    const HDRVLINE line = Open();
    RefPtr<CTSPICallAppearance> call = MakeCall(line, 61);
    call->SetCallState(LINECALLSTATE_CONNECTED, LINECONNECTEDMODE_ACTIVE);
    const HDRVCALL handle = ToCallHandle(call.Get());
    Line()->completeDrops.store(false);
    ASSERT_EQ(TSPI_lineDrop(62, handle, nullptr, 0), 62);
    RefPtr<CTSPIRequest> drop = Line()->FindRequest(call.Get(), RequestType::kDropCall);
    ASSERT_TRUE(drop);
    // The drop completes with success while the call stays CONNECTED; the pending-drop flag must
    // still clear.
    Line()->CompleteRequest(drop.Get(), 0);
    EXPECT_EQ(call->GetCallFlags() & CTSPICallAppearance::kDropPending, 0u);
    // With the flag cleared, the next drop is queued and returns its id, 63, instead of the
    // immediate 0 that a pending drop would give.
    EXPECT_EQ(TSPI_lineDrop(63, handle, nullptr, 0), 63);
}

}  // namespace
}  // namespace vxtest
