// The request object on its own: states, marking as in progress, waiting, and what a copy
// keeps.
#include "framework/CTSPIRequest.h"

#include <gtest/gtest.h>

#include <set>

#include "tests/framework/RequestQueueFixture.h"

namespace {

using vxtest::RequestQueueTest;
using vxtest::TestRequest;
using RequestTest = RequestQueueTest;

// A request takes its name from its type through the shared type table, and a new one, not yet
// queued, is NOTSTARTED with a pending result and a state time of 0.
TEST_F(RequestTest, TakesItsNameFromItsType) {
    const RefPtr<TestRequest> request = NewRequest(RequestType::kMakeCall, 1);
    EXPECT_EQ(request->GetName(), u"lineMakeCall");
    EXPECT_EQ(RequestTypeName(RequestType::kAgentSpecific), u"lineSetAgentSpecific");
    EXPECT_EQ(RequestTypeName(RequestType::kSetRing), u"phoneSetRing");
    // Numbers 0 and 48 lie just outside the table's 1 to 47, so they have an empty name rather
    // than a wrong one.
    EXPECT_EQ(RequestTypeName(RequestType{0}), u"");
    EXPECT_EQ(RequestTypeName(RequestType{48}), u"");
    EXPECT_EQ(request->GetLineOwner(), line_);
    EXPECT_EQ(request->GetState(), REQSTATE_NOTSTARTED);
    EXPECT_EQ(request->GetResult(), CTSPIRequest::kPending);
    EXPECT_EQ(request->GetStateTime(), 0u);
}

// Queuing starts only the head of the queue, so the second request is still NOTSTARTED and cannot
// be marked. The head can be marked once, and never again once it is INPROGRESS or completed.
TEST_F(RequestTest, MarkInProgressIsTrueOnceAndOnlyForAStartedRequest) {
    const RefPtr<TestRequest> head = NewRequest(RequestType::kHold, 11);
    const RefPtr<TestRequest> second = NewRequest(RequestType::kHold, 12);
    ASSERT_TRUE(Queue(head));
    ASSERT_TRUE(Queue(second));
    EXPECT_FALSE(second->MarkInProgress()) << "not started by the queue yet";
    EXPECT_TRUE(head->MarkInProgress());
    EXPECT_EQ(head->GetState(), REQSTATE_INPROGRESS);
    EXPECT_FALSE(head->MarkInProgress());
    line_->CompleteRequest(head.Get(), 0);
    EXPECT_FALSE(head->MarkInProgress()) << "completed";
    // Setting a state after completion leaves the request completed.
    head->SetState(3);
    EXPECT_EQ(head->GetState(), REQSTATE_COMPLETED) << "a completed request stays completed";
    // Closing completes the second request, which is still queued, so the test ends with an empty
    // queue.
    line_->CompleteAllRequestsOnClose();
}

// A zero wait returns at once: kPending while the request is open, leaving it STARTED. After
// completion it returns the stored result, and the line's own wait gives the same result.
TEST_F(RequestTest, WaitWithoutTimeReturnsPendingThenTheStoredResult) {
    const RefPtr<TestRequest> request = NewRequest(RequestType::kHold, 21);
    ASSERT_TRUE(Queue(request));
    EXPECT_EQ(request->WaitForCompletion(0), CTSPIRequest::kPending);
    EXPECT_EQ(request->GetState(), REQSTATE_STARTED);
    EXPECT_EQ(request->GetResult(), CTSPIRequest::kPending);
    line_->CompleteRequest(request.Get(), LINEERR_OPERATIONFAILED);
    EXPECT_EQ(request->WaitForCompletion(0), LINEERR_OPERATIONFAILED);
    EXPECT_EQ(line_->WaitForRequest(request.Get(), 0), LINEERR_OPERATIONFAILED);
}

// These types are answered to TAPI at once, so the id 51 passed in is dropped to 0 and the
// response counts as already sent. An agent type keeps its id, here 52.
TEST_F(RequestTest, TypesTapiAnswersAtOnceNeverCarryARequestId) {
    for (const RequestType type : {RequestType::kSetMediaControl, RequestType::kGenerateDigits,
                                   RequestType::kGenerateTone, RequestType::kGetPhoneData}) {
        SCOPED_TRACE(static_cast<int>(type));
        const RefPtr<TestRequest> request = NewRequest(type, 51);
        EXPECT_EQ(request->GetAsynchRequestId(), 0u);
        EXPECT_TRUE(request->HaveSentResponse());
    }
    EXPECT_EQ(NewRequest(RequestType::kSetAgentState, 52)->GetAsynchRequestId(), 52u);
}

// Id 0 marks an internal request, which counts as answered from the start. Completing with
// tellTapi false leaves the response unsent and records no completion.
TEST_F(RequestTest, ResponseIsSentOnlyForANonZeroIdThatTapiHeardOf) {
    const RefPtr<TestRequest> internal = NewRequest(RequestType::kDropCall, 0);
    const RefPtr<TestRequest> silent = NewRequest(RequestType::kHold, 31);
    EXPECT_TRUE(internal->HaveSentResponse());
    EXPECT_FALSE(silent->HaveSentResponse());
    ASSERT_TRUE(Queue(silent));
    line_->CompleteRequest(silent.Get(), 0, /*tellTapi=*/false);
    EXPECT_FALSE(silent->HaveSentResponse());
    EXPECT_EQ(CompletionCount(), 0u);
}

// A copy keeps the name, id, result, state, response flag and call of a completed request. It
// starts with one reference of its own and takes its own reference on the call.
TEST_F(RequestTest, CopyKeepsEverythingButTheWaitersAndHoldsTheCall) {
    auto* call = new vxtest::TestCall;
    call->Init(9);
    const auto original =
        RefPtr<TestRequest>::Adopt(new TestRequest(RequestType::kHold, line_, 41, call));
    ASSERT_TRUE(Queue(original));
    line_->CompleteRequest(original.Get(), 0);
    // The call's count is read after completion, so only the copy's own reference changes it.
    const LONG callReferences = call->RefCount();
    {
        const CTSPIRequest copy(*original);
        EXPECT_EQ(copy.GetName(), u"lineHold");
        EXPECT_EQ(copy.GetAsynchRequestId(), 41u);
        EXPECT_EQ(copy.GetResult(), 0);
        EXPECT_EQ(copy.GetState(), REQSTATE_COMPLETED);
        EXPECT_TRUE(copy.HaveSentResponse());
        EXPECT_EQ(copy.GetCallInfo(), call);
        EXPECT_EQ(copy.RefCount(), 1);
        EXPECT_EQ(call->RefCount(), callReferences + 1);
    }
    // The copy's reference on the call is given back when the copy leaves its scope.
    EXPECT_EQ(call->RefCount(), callReferences);
    // This gives back the reference the test has held since it created the call.
    call->Release();
}

// Each of 1000 ids must be non-zero, and a repeat would make the set's insert return false.
TEST(CompletionId, IsNeverZeroAndNeverRepeats) {
    std::set<DWORD> seen;
    for (int i = 0; i < 1000; ++i) {
        const DWORD id = CTSPIRequest::NextCompletionId();
        EXPECT_NE(id, 0u);
        EXPECT_TRUE(seen.insert(id).second);
    }
}

}  // namespace
