// The connection's request queue: placement, the passes that run the head request, dispatch
// through the line's handler table, and completion as TAPI sees it through its completion
// callback.
#include <gtest/gtest.h>

#include <array>
#include <optional>

#include "tests/framework/RequestQueueFixture.h"

namespace {

using vxtest::QueueTestLine;
using vxtest::RequestQueueTest;
using vxtest::TestRequest;

// Requests are placed with InsertRequest and marked started by hand so that no pass runs; a queued
// drop then lands after the last started request. For "[A, B started, C, D waiting]" it goes to
// index 2, between B and C.
TEST_F(RequestQueueTest, DropGoesAfterTheStartedRequestsAndBeforeTheWaitingOnes) {
    struct Case {
        const char* name;
        int started;  // requests at the head that have started
        int waiting;  // requests after them that have not
        std::size_t dropIndex;
    };
    const Case cases[] = {
        {"[A started, B waiting]", 1, 1, 1},
        {"[B waiting]", 0, 1, 0},
        {"[A started]", 1, 0, 1},
        {"[A, B started, C, D waiting]", 2, 2, 2},
        {"[]", 0, 0, 0},
    };
    // Ids keep rising across cases, so no two requests share an id in the recorder.
    DRV_REQUESTID nextId = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<RefPtr<TestRequest>> requests;
        for (int i = 0; i < c.started + c.waiting; ++i) {
            requests.push_back(NewRequest(RequestType::kHold, nextId++));
            // InsertRequest takes a raw pointer; this extra reference is the one the queue holds,
            // as Queue does through Share.
            requests.back()->AddRef();
            line_->InsertRequest(requests.back().Get(), CTSPIConnection::kQueueEnd);
            if (i < c.started) requests.back()->SetState(REQSTATE_STARTED);
        }
        const RefPtr<TestRequest> drop = NewRequest(RequestType::kDropCall, nextId++);
        ASSERT_TRUE(Queue(drop));

        const std::vector<CTSPIRequest*> queued = QueuedRequests();
        ASSERT_EQ(queued.size(), requests.size() + 1);
        EXPECT_EQ(queued[c.dropIndex], drop.Get());
        // Placed at the head, the drop starts before QueueRequest returns.
        EXPECT_EQ(drop->GetState() == REQSTATE_STARTED, c.dropIndex == 0);
        // Requests behind the drop stay unstarted even when the drop itself started at the head.
        for (std::size_t i = c.started; i < requests.size(); ++i) {
            EXPECT_EQ(requests[i]->GetState(), REQSTATE_NOTSTARTED);
        }
        // Emptying the queue gives the next case a fresh, empty queue.
        line_->CompleteAllRequestsOnClose();
        EXPECT_EQ(line_->GetRequestCount(), 0u);
    }
}

// `passes` counts handler passes: queueing into an empty queue runs one, queueing behind a busy
// head runs none, offered data runs one, and the head's completion runs one for the next request.
TEST_F(RequestQueueTest, HeadStartsAtOnceAndTheNextStartsWhenTheHeadCompletes) {
    const RefPtr<TestRequest> first = NewRequest(RequestType::kHold, 201);
    const RefPtr<TestRequest> second = NewRequest(RequestType::kHold, 202);
    ASSERT_TRUE(Queue(first));
    EXPECT_EQ(first->GetState(), REQSTATE_STARTED) << "an empty queue starts the request at once";
    EXPECT_EQ(line_->passes.load(), 1);
    ASSERT_TRUE(Queue(second));
    EXPECT_EQ(second->GetState(), REQSTATE_NOTSTARTED);
    EXPECT_EQ(line_->passes.load(), 1);

    // A server message reaches the head's handler, which consumes it.
    const int message = 0;
    EXPECT_TRUE(line_->ReceiveData(&message));
    EXPECT_EQ(line_->passes.load(), 2);

    line_->CompleteRequest(first.Get(), 0);
    EXPECT_EQ(first->GetState(), REQSTATE_COMPLETED);
    EXPECT_EQ(second->GetState(), REQSTATE_STARTED);
    EXPECT_EQ(line_->passes.load(), 3);
    EXPECT_EQ(CompletionsOf(201), std::vector<LONG>{0});
    // The only reference left is the test's own.
    EXPECT_EQ(first->RefCount(), 1) << "the queue gave its reference back";
    line_->CompleteAllRequestsOnClose();
}

// Only the head's completion starts the next request; completing one from the middle removes it,
// calls its OnFailure once, and leaves the rest waiting.
TEST_F(RequestQueueTest, CompletingARequestBehindTheHeadStartsNothing) {
    const RefPtr<TestRequest> head = NewRequest(RequestType::kHold, 211);
    const RefPtr<TestRequest> middle = NewRequest(RequestType::kHold, 212);
    const RefPtr<TestRequest> last = NewRequest(RequestType::kHold, 213);
    ASSERT_TRUE(Queue(head));
    ASSERT_TRUE(Queue(middle));
    ASSERT_TRUE(Queue(last));
    line_->CompleteRequest(middle.Get(), LINEERR_OPERATIONFAILED);
    EXPECT_EQ(last->GetState(), REQSTATE_NOTSTARTED);
    EXPECT_EQ(line_->GetRequestCount(), 2u);
    EXPECT_EQ(middle->failures.load(), 1);
    EXPECT_EQ(middle->lastFailure.load(), LINEERR_OPERATIONFAILED);
    EXPECT_EQ(CompletionsOf(212), std::vector<LONG>{LINEERR_OPERATIONFAILED});
    line_->CompleteAllRequestsOnClose();
}

// Both the map and the table must give the same outcome. A waiting handler leaves the request
// started after one pass; a handler that completes, or a row without a handler, completes it with
// 0 and no counted pass; a type with no row fails it.
TEST_F(RequestQueueTest, DispatchFollowsTheHandlerTable) {
    struct Case {
        RequestType type;
        std::optional<LONG> result;  // what TAPI hears; nothing while the request waits
        int passes;                  // handler passes
    };
    const Case cases[] = {
        {RequestType::kHold, std::nullopt, 1},                 // handler waits
        {RequestType::kAnswer, 0, 0},                          // handler completes at once
        {RequestType::kUnhold, 0, 0},                          // row without a handler
        {RequestType::kMakeCall, LINEERR_OPERATIONFAILED, 0},  // no row
    };
    DRV_REQUESTID id = 300;
    for (const bool useHandlerMap : {true, false}) {
        line_->useHandlerMap = useHandlerMap;
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "type " << static_cast<int>(c.type)
                                            << (useHandlerMap ? " by map" : " by table"));
            const int passesBefore = line_->passes.load();
            // The id is incremented before use, so `id` below names this request.
            const RefPtr<TestRequest> request = NewRequest(c.type, ++id);
            ASSERT_TRUE(Queue(request));
            EXPECT_EQ(line_->passes.load() - passesBefore, c.passes);
            if (c.result) {
                EXPECT_EQ(request->GetState(), REQSTATE_COMPLETED);
                EXPECT_EQ(CompletionsOf(id), std::vector<LONG>{*c.result});
            } else {
                EXPECT_EQ(request->GetState(), REQSTATE_STARTED);
                EXPECT_EQ(CompletionCount(), 0u);
            }
            line_->CompleteAllRequestsOnClose();
            // Clearing the recorder keeps CompletionCount's zero check about the current request
            // only.
            recorder_.Clear();
        }
    }
}

// Data no request takes returns false and goes to the unsolicited handler, but a null tick does
// not, so the count is 1.
TEST_F(RequestQueueTest, DataNoRequestTakesIsUnsolicited) {
    const int message = 0;
    EXPECT_FALSE(line_->ReceiveData(&message));
    EXPECT_FALSE(line_->ReceiveData(nullptr));
    EXPECT_EQ(line_->unsolicited.load(), 1) << "only data, not a tick, is offered";
}

// Only the first completion counts: the later CompleteRequest and the close-time match are
// ignored, so the result, the report, the hook and the failure are each from the first call.
TEST_F(RequestQueueTest, ARequestIsCompletedAndReportedOnce) {
    const RefPtr<TestRequest> request = NewRequest(RequestType::kHold, 401);
    ASSERT_TRUE(Queue(request));
    line_->CompleteRequest(request.Get(), LINEERR_OPERATIONFAILED);
    line_->CompleteRequest(request.Get(), 0);
    line_->CompleteMatchingRequests(nullptr, kAnyRequestType, CTSPIConnection::kQueueClosedResult,
                                    false, nullptr);
    EXPECT_EQ(request->GetResult(), LINEERR_OPERATIONFAILED);
    EXPECT_EQ(CompletionsOf(401), std::vector<LONG>{LINEERR_OPERATIONFAILED});
    EXPECT_EQ(line_->completionHooks.load(), 1);
    EXPECT_EQ(request->failures.load(), 1);
    EXPECT_EQ(request->RefCount(), 1);
}

// An id of 0 counts as answered from construction, so no completion callback is made, though the
// completion hook still runs for both requests.
TEST_F(RequestQueueTest, RequestWithIdZeroIsNeverReportedToTapi) {
    const RefPtr<TestRequest> internal = NewRequest(RequestType::kHold, 0);
    EXPECT_TRUE(internal->HaveSentResponse());
    ASSERT_TRUE(Queue(internal));
    line_->CompleteRequest(internal.Get(), 0, /*tellTapi=*/true);
    const RefPtr<TestRequest> closing = NewRequest(RequestType::kHold, 0);
    ASSERT_TRUE(Queue(closing));
    line_->CompleteAllRequestsOnClose();
    EXPECT_EQ(closing->GetResult(), CTSPIConnection::kQueueClosedResult);
    EXPECT_EQ(CompletionCount(), 0u);
    EXPECT_EQ(line_->completionHooks.load(), 2);
}

// With tellTapi and no removal, TAPI hears the result while the request stays started and queued;
// the final completion finds the response sent and reports nothing more.
TEST_F(RequestQueueTest, ReportWithoutRemovalLeavesTheRequestQueuedAndTellsTapiOnce) {
    const RefPtr<TestRequest> request = NewRequest(RequestType::kHold, 411);
    ASSERT_TRUE(Queue(request));
    line_->CompleteRequest(request.Get(), 0, /*tellTapi=*/true, /*remove=*/false);
    EXPECT_EQ(request->GetState(), REQSTATE_STARTED);
    EXPECT_EQ(line_->GetRequestCount(), 1u);
    EXPECT_TRUE(request->HaveSentResponse());
    line_->CompleteRequest(request.Get(), 0);
    EXPECT_EQ(request->GetState(), REQSTATE_COMPLETED);
    EXPECT_EQ(CompletionsOf(411), std::vector<LONG>{0});
}

// Only the two requests with non-zero ids reach TAPI; the id-0 drop is completed silently. The
// waiting request and the id-0 drop were never started, hence two cancellations.
TEST_F(RequestQueueTest, CloseCompletesEveryQueuedRequestWithMinus17) {
    const RefPtr<TestRequest> started = NewRequest(RequestType::kHold, 501);
    const RefPtr<TestRequest> waiting = NewRequest(RequestType::kHold, 502);
    const RefPtr<TestRequest> internal = NewRequest(RequestType::kDropCall, 0);
    ASSERT_TRUE(Queue(started));
    ASSERT_TRUE(Queue(waiting));
    ASSERT_TRUE(Queue(internal));
    line_->CompleteAllRequestsOnClose();

    EXPECT_EQ(line_->GetRequestCount(), 0u);
    for (const RefPtr<TestRequest>* request : {&started, &waiting, &internal}) {
        EXPECT_EQ((*request)->GetResult(), CTSPIConnection::kQueueClosedResult);
        EXPECT_EQ((*request)->GetState(), REQSTATE_COMPLETED);
        EXPECT_EQ((*request)->failures.load(), 1);
        EXPECT_EQ((*request)->RefCount(), 1);
    }
    EXPECT_EQ(CompletionsOf(501), std::vector<LONG>{CTSPIConnection::kQueueClosedResult});
    EXPECT_EQ(CompletionsOf(502), std::vector<LONG>{CTSPIConnection::kQueueClosedResult});
    EXPECT_EQ(CompletionCount(), 2u);
    // The device hears of the cancellation of the requests not in the started state.
    EXPECT_EQ(line_->cancellations.load(), 2);
}

// Filters by call, type, not-started state and a skipped request: onCall is excluded as started,
// otherType by type and call, skipped by pointer, so only waitingOnCall (604) completes and three
// remain.
TEST_F(RequestQueueTest, MatchingSelectsByCallTypeAndStartAndSkips) {
    vxtest::TestCall* call = new vxtest::TestCall;
    call->Init(7);
    const auto onCall = RefPtr<TestRequest>::Adopt(
        new TestRequest(RequestType::kHold, line_, 601, call));
    const RefPtr<TestRequest> otherType = NewRequest(RequestType::kDropCall, 602);
    const auto skipped = RefPtr<TestRequest>::Adopt(
        new TestRequest(RequestType::kHold, line_, 603, call));
    const auto waitingOnCall = RefPtr<TestRequest>::Adopt(
        new TestRequest(RequestType::kHold, line_, 604, call));
    for (const auto* request : {&onCall, &otherType, &skipped, &waitingOnCall}) {
        ASSERT_TRUE(Queue(*request));
    }
    // onCall started at once (it was the head); only the waiting ones match onlyNotStarted.
    line_->CompleteMatchingRequests(call, static_cast<std::int32_t>(RequestType::kHold),
                                    LINEERR_INVALCALLSTATE, /*onlyNotStarted=*/true,
                                    skipped.Get());
    EXPECT_EQ(CompletionsOf(604), std::vector<LONG>{LINEERR_INVALCALLSTATE});
    EXPECT_EQ(line_->GetRequestCount(), 3u);
    EXPECT_EQ(onCall->GetResult(), CTSPIRequest::kPending);
    EXPECT_EQ(skipped->GetResult(), CTSPIRequest::kPending);

    // FindRequest returns the first match in queue order, which is onCall; the drop was built with
    // no call, so it is not found for `call`.
    EXPECT_EQ(line_->FindRequest(call, RequestType::kHold).Get(), onCall.Get());
    EXPECT_EQ(line_->FindRequest(nullptr, RequestType::kDropCall).Get(), otherType.Get());
    EXPECT_FALSE(line_->FindRequest(call, RequestType::kDropCall));
    line_->CompleteAllRequestsOnClose();
    call->Release();
}

// Each id-0 kAnswer request completes as soon as it reaches the head; completing the first one
// must drain all 20000 in a loop.
TEST_F(RequestQueueTest, RequestsThatCompleteAtOnceRunAsALoopNotARecursion) {
    // Deep enough that one stack frame chain per request would overflow the stack.
    constexpr int kRequests = 20000;
    const RefPtr<TestRequest> head = NewRequest(RequestType::kHold, 701);
    ASSERT_TRUE(Queue(head));
    std::vector<RefPtr<TestRequest>> behind;
    for (int i = 0; i < kRequests; ++i) {
        behind.push_back(NewRequest(RequestType::kAnswer, 0));
        ASSERT_TRUE(Queue(behind.back()));
    }
    line_->CompleteRequest(head.Get(), 0);
    EXPECT_EQ(line_->GetRequestCount(), 0u);
    EXPECT_EQ(behind.back()->GetResult(), 0);
}

// The first wait returns at once because the queued drop has no call; the second returns because
// the drop of `call` has completed, otherwise the test would hang.
TEST_F(RequestQueueTest, PendingDropsOfOtherCallsDoNotHoldTheWait) {
    vxtest::TestCall* call = new vxtest::TestCall;
    call->Init(8);
    const RefPtr<TestRequest> otherDrop = NewRequest(RequestType::kDropCall, 801);
    ASSERT_TRUE(Queue(otherDrop));
    line_->WaitForPendingDrops(call);  // returns at once: no drop of this call is queued
    const auto drop = RefPtr<TestRequest>::Adopt(
        new TestRequest(RequestType::kDropCall, line_, 802, call));
    ASSERT_TRUE(Queue(drop));
    line_->CompleteRequest(drop.Get(), 0);
    line_->WaitForPendingDrops(call);
    EXPECT_EQ(CompletionsOf(802), std::vector<LONG>{0});
    line_->CompleteAllRequestsOnClose();
    call->Release();
}

// A device whose CanAddRequest returns false makes QueueRequest return false and release the
// shared reference, leaving only the test's.
TEST_F(RequestQueueTest, DeviceMayRefuseARequest) {
    class RefusingDevice : public CTSPIDevice {
    public:
        bool CanAddRequest(CTSPIConnection*, CTSPIRequest*, DWORD*) override { return false; }
    };
    RefusingDevice device;
    auto* line = static_cast<QueueTestLine*>(
        TDynamicCreate::CreateObjectByName(QueueTestLine::kClassName));
    // A line id other than the fixture's line is used for this second line.
    line->Init(&device, kLineId + 1);
    const auto request = RefPtr<TestRequest>::Adopt(new TestRequest(RequestType::kHold, line, 901));
    EXPECT_FALSE(line->QueueRequest(RefPtr<CTSPIRequest>::Share(request.Get())));
    EXPECT_EQ(request->RefCount(), 1) << "the refused request's reference was released";
    EXPECT_EQ(line->GetRequestCount(), 0u);
    line->Release();
}

// Until SetExtensionVersionInfo, both calls answer unavailable; afterwards the supported range is
// 0x10000 to 0x30000 and the result is the highest supported version not above the offered high.
TEST_F(RequestQueueTest, ExtensionVersionsNegotiateWithinTheOfferedRange) {
    DWORD version = 0;
    EXPECT_EQ(line_->NegotiateExtVersion(TAPI_CURRENT_VERSION, 1, 5, &version),
              LINEERR_OPERATIONUNAVAIL)
        << "no extensions offered";
    EXPECT_EQ(line_->SelectExtVersion(0), LINEERR_OPERATIONUNAVAIL);
    line_->SetExtensionVersionInfo(0x10000, 0x30000, {1, 2, 3, 4});

    struct Case {
        DWORD tspiVersion;
        DWORD low;
        DWORD high;
        LONG result;
        DWORD version;
    };
    const Case cases[] = {
        {TAPI_CURRENT_VERSION, 0x10000, 0x40000, 0, 0x30000},  // highest supported
        {TAPI_CURRENT_VERSION, 0x10000, 0x20000, 0, 0x20000},  // capped at high
        {TAPI_CURRENT_VERSION, 0x40000, 0x50000, LINEERR_INCOMPATIBLEAPIVERSION, 0},
        {TAPI_CURRENT_VERSION, 0x1000, 0x2000, LINEERR_INCOMPATIBLEAPIVERSION, 0},
        {TAPI_CURRENT_VERSION, 0x30000, 0x10000, LINEERR_INCOMPATIBLEEXTVERSION, 0},
        {0x00020000, 0x10000, 0x30000, LINEERR_INCOMPATIBLEAPIVERSION, 0},  // not negotiated
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.low);
        // The output is preset so the failing cases show that the call writes 0.
        version = 0xDEAD;
        EXPECT_EQ(line_->NegotiateExtVersion(c.tspiVersion, c.low, c.high, &version), c.result);
        EXPECT_EQ(version, c.version);
    }

    // Both values lie outside 0x10000 to 0x30000 and are rejected.
    EXPECT_EQ(line_->SelectExtVersion(0x40000), LINEERR_INCOMPATIBLEEXTVERSION);
    EXPECT_EQ(line_->SelectExtVersion(0x100), LINEERR_INCOMPATIBLEEXTVERSION);
    ASSERT_EQ(line_->SelectExtVersion(0x20000), 0);
    // Once 0x20000 is selected, negotiation returns it even though 0x30000 is in range, and a
    // range that excludes it fails.
    EXPECT_EQ(line_->NegotiateExtVersion(TAPI_CURRENT_VERSION, 0x10000, 0x40000, &version), 0);
    EXPECT_EQ(version, 0x20000u) << "the selected version wins";
    EXPECT_EQ(line_->NegotiateExtVersion(TAPI_CURRENT_VERSION, 0x30000, 0x40000, &version),
              LINEERR_INCOMPATIBLEEXTVERSION);
    EXPECT_EQ(line_->SelectExtVersion(0), 0) << "0 deselects";
    EXPECT_EQ(line_->GetSelectedExtVersion(), 0u);

    std::array<DWORD, 4> id{};
    // The four DWORDs given to SetExtensionVersionInfo come back as the extension ID.
    EXPECT_EQ(line_->GetExtensionID(TAPI_CURRENT_VERSION, &id), 0);
    EXPECT_EQ(id, (std::array<DWORD, 4>{1, 2, 3, 4}));
}

}  // namespace
