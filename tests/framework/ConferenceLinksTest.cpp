// A conference's links to other calls, and the requests that name it, stay safe once it is
// gone: the calls that pointed at it forget it when it goes IDLE, and a request that names it
// keeps it alive until the request itself goes. Run under AddressSanitizer, a use of the freed
// conference stops the test.
#include <gtest/gtest.h>

#include <vector>

#include "framework/CTSPIConferenceCall.h"
#include "tests/framework/FullCallFixture.h"

namespace vxtest {
namespace {

const HTAPICALL kCall = reinterpret_cast<HTAPICALL>(0xE100);
const HTAPICALL kMember = reinterpret_cast<HTAPICALL>(0xE200);
const HTAPICALL kConsult = reinterpret_cast<HTAPICALL>(0xE300);
const HTAPICALL kConference = reinterpret_cast<HTAPICALL>(0xE400);
// Past the longest delay after which the library timer deletes a released call.
constexpr DWORD kPastDeleteDelayMs = 5001;

class ConferenceLinksTest : public FullCallTest {
public:
    void SetUp() override { StartAndOpen(); }

    // Completes the queued request of `type` (the one at the head of the line's queue) with
    // `result`, as the telephone system would.
    void CompleteQueued(RequestType type, LONG result) {
        const RefPtr<CTSPIRequest> request = Line()->FindRequest(nullptr, type);
        ASSERT_TRUE(request);
        Line()->CompleteRequest(request.Get(), result);
    }
    // The state of the call behind a driver handle; the test keeps no reference of its own.
    static void SetState(HDRVCALL handle, DWORD state) {
        CheckCallHandle(handle)->SetCallState(state);
    }
    // Lets the library timer delete every released call; true when none is left waiting.
    bool DeleteReleasedCalls() {
        clock_.AdvanceMs(kPastDeleteDelayMs);
        RunTimerPass();
        return provider_.GetLibraryTimer().DeletedCallCount() == 0;
    }
};

TEST_F(ConferenceLinksTest, TheCallAConferenceIsSetUpFromForgetsItWhenTheConferenceGoesIdle) {
    const RefPtr<CTSPICallAppearance> call = ConnectedCall(kCall);
    HDRVCALL conference = nullptr;
    HDRVCALL consult = nullptr;
    ASSERT_EQ(TSPI_lineSetupConference(20, ToCallHandle(call.Get()), nullptr, kConference,
                                       &conference, kConsult, &consult, 0, nullptr),
              20);
    CompleteQueued(RequestType::kSetupConference, 0);
    ASSERT_EQ(recorder_.CompletionResults(20), std::vector<LONG>{0});
    EXPECT_NE(call->GetConferenceOwner(), nullptr);

    // The consultation is abandoned and the conference ends, without the call ever joining.
    SetState(conference, LINECALLSTATE_ONHOLDPENDCONF);
    SetState(consult, LINECALLSTATE_DIALTONE);
    SetState(consult, LINECALLSTATE_IDLE);
    SetState(conference, LINECALLSTATE_IDLE);
    EXPECT_EQ(call->GetConferenceOwner(), nullptr);

    ASSERT_EQ(TSPI_lineCloseCall(consult), 0);
    ASSERT_EQ(TSPI_lineCloseCall(conference), 0);
    ASSERT_TRUE(DeleteReleasedCalls());

    // The call's features are worked out again without the conference.
    call->SetCallState(LINECALLSTATE_ONHOLD);
    EXPECT_EQ(call->GetCallState(), static_cast<DWORD>(LINECALLSTATE_ONHOLD));
    EXPECT_NE(call->GetCallFeatures() & LINECALLFEATURE_UNHOLD, 0u);
}

TEST_F(ConferenceLinksTest, ARemovalCompletedAfterItsConferenceWentIdleAndWasClosedChangesNothing) {
    Address()->ChangeAddressCaps(
        [](LINEADDRESSCAPS& caps) { caps.dwAddrCapFlags |= LINEADDRCAPFLAGS_CONFERENCEMAKE; });
    CTSPIConferenceCall* conference = Address()->CreateConferenceCall(kConference);
    ASSERT_NE(conference, nullptr);
    const HDRVCALL conferenceHandle = ToCallHandle(conference);
    conference->SetCallState(LINECALLSTATE_ONHOLDPENDCONF);
    const RefPtr<CTSPICallAppearance> member = ConnectedCall(kMember);
    const RefPtr<CTSPICallAppearance> other = ConnectedCall(kCall);
    DRV_REQUESTID add = 30;
    for (CTSPICallAppearance* call : {member.Get(), other.Get()}) {
        ++add;
        ASSERT_EQ(conference->AddToConference(add, call), static_cast<LONG>(add));
        CompleteQueued(RequestType::kAddToConference, 0);
        call->SetCallState(LINECALLSTATE_CONFERENCED);
        ASSERT_TRUE(conference->IsConferenceMember(call));
    }

    // The removal waits at the head of the queue while the conference ends and TAPI closes it.
    // The test keeps no reference to it: only the queue holds the request.
    static_cast<void>(Queue(new RTRemoveFromConference(Line(), member.Get(), 39, conference)));
    conference = nullptr;  // from here on only the request may hold it
    SetState(conferenceHandle, LINECALLSTATE_IDLE);
    ASSERT_EQ(TSPI_lineCloseCall(conferenceHandle), 0);
    DeleteReleasedCalls();

    CompleteQueued(RequestType::kRemoveFromConference, 0);
    EXPECT_EQ(recorder_.CompletionResults(39), std::vector<LONG>{0});
    // Neither the member nor the one that would be left alone is moved out of CONFERENCED.
    for (CTSPICallAppearance* call : {member.Get(), other.Get()}) {
        EXPECT_EQ(call->GetCallState(), static_cast<DWORD>(LINECALLSTATE_CONFERENCED));
        EXPECT_EQ(call->GetConferenceOwner(), nullptr);
    }
    // Once the request is gone, so is the conference.
    EXPECT_TRUE(DeleteReleasedCalls());
}

}  // namespace
}  // namespace vxtest
