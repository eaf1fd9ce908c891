// Conference and transfer requests answer for their partner calls: completing a call's requests
// (here through its successful drop, which fails every other request of the call) also completes
// the requests that name it as their second call, with the side effects the partner rules ask
// for.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/CTSPIConferenceCall.h"
#include "tests/framework/FullCallFixture.h"

namespace vxtest {
namespace {

const HTAPICALL kPartnersExistingCall = reinterpret_cast<HTAPICALL>(0xF100);
const HTAPICALL kConsultCall = reinterpret_cast<HTAPICALL>(0xF200);
const HTAPICALL kConferenceCall = reinterpret_cast<HTAPICALL>(0xF300);

class RequestPartnersTest : public FullCallTest {
public:
    void SetUp() override {
        line_ = StartAndOpen();
        Line()->completeDrops.store(false);
    }
    // Drops `call` and completes the drop with success, as the telephone system confirms it.
    void DropAndConfirm(CTSPICallAppearance* call, DRV_REQUESTID id) {
        ASSERT_EQ(TSPI_lineDrop(id, ToCallHandle(call), nullptr, 0), static_cast<LONG>(id));
        RefPtr<CTSPIRequest> drop = Line()->FindRequest(call, RequestType::kDropCall);
        ASSERT_TRUE(drop);
        Line()->CompleteRequest(drop.Get(), 0);
    }

    HDRVLINE line_ = nullptr;
};

TEST_F(RequestPartnersTest, ATransferIsFoundAndCompletedThroughItsConsultationCall) {
    RefPtr<CTSPICallAppearance> transferred = ConnectedCall(kPartnersExistingCall);
    RefPtr<CTSPICallAppearance> consult = ConnectedCall(kConsultCall);
    RefPtr<CTSPIRequest> transfer = Queue(new RTCompleteTransfer(
        Line(), transferred.Get(), 6, consult.Get(), nullptr, LINETRANSFERMODE_TRANSFER));
    ASSERT_EQ(Line()->GetRequestCount(), 1u);

    DropAndConfirm(consult.Get(), 8);

    EXPECT_EQ(transfer->GetState(), REQSTATE_COMPLETED);
    EXPECT_EQ(recorder_.CompletionResults(6), std::vector<LONG>{LINEERR_OPERATIONFAILED});
    EXPECT_EQ(recorder_.CompletionResults(8), std::vector<LONG>{0});
    EXPECT_EQ(Line()->GetRequestCount(), 0u);
    // The call being transferred is not touched.
    EXPECT_EQ(transferred->GetCallState(), static_cast<DWORD>(LINECALLSTATE_CONNECTED));
}

TEST_F(RequestPartnersTest, AConferenceIsFoundThroughTheCallItIsSetUpFromAndItsCallsGoIdle) {
    RefPtr<CTSPICallAppearance> existing = ConnectedCall(kPartnersExistingCall);
    HDRVCALL conferenceHandle = nullptr;
    HDRVCALL consultHandle = nullptr;
    ASSERT_EQ(Address()->SetupConference(20, existing.Get(), kConferenceCall, &conferenceHandle,
                                         kConsultCall, &consultHandle, 0, {}),
              20);
    RefPtr<CTSPICallAppearance> conference = CheckCallHandle(conferenceHandle);
    RefPtr<CTSPICallAppearance> consult = CheckCallHandle(consultHandle);
    conference->SetCallState(LINECALLSTATE_ONHOLDPENDCONF);
    consult->SetCallState(LINECALLSTATE_DIALTONE);

    DropAndConfirm(existing.Get(), 8);

    EXPECT_EQ(recorder_.CompletionResults(20), std::vector<LONG>{LINEERR_OPERATIONFAILED});
    for (const auto& [name, call, htCall] :
         {std::tuple{"conference", conference.Get(), kConferenceCall},
          std::tuple{"consultation", consult.Get(), kConsultCall}}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(call->GetCallState(), static_cast<DWORD>(LINECALLSTATE_IDLE));
        // TAPI was told of the IDLE state.
        EXPECT_EQ(recorder_.CallStates(htCall).back(), static_cast<DWORD>(LINECALLSTATE_IDLE));
    }
    EXPECT_EQ(existing->GetConferenceOwner(), nullptr);
}

TEST_F(RequestPartnersTest, AConsultationCallOnlyMakesItsSetUpRequestForgetIt) {
    // Completing the consultation call's requests leaves the set-up request queued, but the
    // request no longer names the call: its later failure leaves the call alone.
    struct Row {
        const char* name;
        RequestType type;
    };
    for (const Row& row : {Row{"lineSetupTransfer", RequestType::kSetupTransfer},
                           Row{"lineSetupConference", RequestType::kSetupConference}}) {
        SCOPED_TRACE(row.name);
        RefPtr<CTSPICallAppearance> existing = ConnectedCall(kPartnersExistingCall);
        HDRVCALL consultHandle = nullptr;
        HDRVCALL conferenceHandle = nullptr;
        const LONG queued =
            row.type == RequestType::kSetupTransfer
                ? Address()->SetupTransfer(21, existing.Get(), kConsultCall, &consultHandle, {})
                : Address()->SetupConference(20, existing.Get(), kConferenceCall, &conferenceHandle,
                                             kConsultCall, &consultHandle, 0, {});
        ASSERT_GT(queued, 0);
        RefPtr<CTSPICallAppearance> consult = CheckCallHandle(consultHandle);
        RefPtr<CTSPIRequest> setUp = Line()->FindRequest(nullptr, row.type);
        ASSERT_TRUE(setUp);

        Line()->CompleteMatchingRequests(consult.Get(), kAnyRequestType, LINEERR_OPERATIONFAILED,
                                         false, nullptr);

        EXPECT_NE(setUp->GetState(), REQSTATE_COMPLETED);
        if (row.type == RequestType::kSetupConference) {
            // The conference and the consultation call no longer point at each other.
            EXPECT_EQ(consult->GetAttachedCall(), nullptr);
            EXPECT_EQ(CheckCallHandle(conferenceHandle)->GetAttachedCall(), nullptr);
        }
        Line()->CompleteRequest(setUp.Get(), LINEERR_OPERATIONFAILED);
        EXPECT_FALSE(consult->IsDeleted());

        // Clean up for the next row: every call of the address goes.
        for (const RefPtr<CTSPICallAppearance>& call : Line()->GetCalls()) {
            Address()->RemoveCallAppearance(call.Get());
        }
    }
}

}  // namespace
}  // namespace vxtest
