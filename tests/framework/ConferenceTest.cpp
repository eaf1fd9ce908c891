// Conference calls: members joining and leaving, TAPI's conference requests and their refusals,
// and the features a conference may offer.
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "framework/CTSPIConferenceCall.h"
#include "tests/framework/CallFixture.h"

namespace vxtest {
namespace {

// The call-test line, whose conference requests complete with success at once (or, with
// `failConferenceRequests`, with LINEERR_OPERATIONFAILED) and whose drops fail on demand.
class ConferenceTestLine : public CallTestLine {
public:
    // The name under which the factory below registers this class; SetUp passes it to
    // SetLineClassName before Start, so that the provider builds its lines as ConferenceTestLine.
    static constexpr const char* kClassName = "ConferenceTestLine";
    // Static, so a test can switch a handler's outcome without reaching the line object; TearDown
    // clears both flags, so a failure switched on in one test does not carry into the next.
    static inline std::atomic<bool> failConferenceRequests{false};
    static inline std::atomic<bool> failDrops{false};

    // Hands the provider kRequests, which sends the three conference request types and drops to
    // the two handlers below.
    const RequestMapEntry* GetRequestMap() const override { return kRequests; }

    // Completes the request on the spot only when MarkInProgress succeeds, so a request that
    // cannot be marked is left untouched. This is why AddToConference, RemoveFromConference and
    // PrepareAddToConference show their completion right after the call returns. The handler
    // returns false whatever the outcome.
    bool OnConferenceRequest(CTSPIRequest* request, const void* /*data*/) {
        if (request->MarkInProgress()) {
            CompleteRequest(request, failConferenceRequests.load() ? LINEERR_OPERATIONFAILED : 0);
        }
        return false;
    }
    // With failDrops clear the drop goes to OnDrop with its data, which in the last test leaves
    // the conference IDLE. With it set the request fails with LINEERR_OPERATIONFAILED and the call
    // is not touched, so a later drop can still succeed.
    bool OnDropRequest(CTSPIRequest* request, const void* data) {
        if (!failDrops.load()) return OnDrop(request, data);
        if (request->MarkInProgress()) CompleteRequest(request, LINEERR_OPERATIONFAILED);
        return false;
    }

private:
    // The three conference types share one handler. The kEndOfRequestMap entry with a null handler
    // ends the table.
    static constexpr RequestMapEntry kRequests[] = {
        {RequestType::kAddToConference,
         &Handler<ConferenceTestLine, &ConferenceTestLine::OnConferenceRequest>},
        {RequestType::kRemoveFromConference,
         &Handler<ConferenceTestLine, &ConferenceTestLine::OnConferenceRequest>},
        {RequestType::kPrepareAddToConference,
         &Handler<ConferenceTestLine, &ConferenceTestLine::OnConferenceRequest>},
        {RequestType::kDropCall, &Handler<ConferenceTestLine, &ConferenceTestLine::OnDropRequest>},
        {kEndOfRequestMap, nullptr},
    };
};

// Registers ConferenceTestLine under kClassName, so the name given to SetLineClassName can be
// resolved to this class.
const TDynamicCreate::TFactory<ConferenceTestLine> conferenceTestLineFactory(
    ConferenceTestLine::kClassName);

// TAPI handle of the first conference NewConference makes; later ones get 0xCF00 plus the counter.
const HTAPICALL kTapiConference = reinterpret_cast<HTAPICALL>(0xC0F0);
// TAPI handle given to every consultation call PrepareAddToConference creates in these tests.
const HTAPICALL kTapiConsult = reinterpret_cast<HTAPICALL>(0xC0F1);

// Each test gets a line opened as ConferenceTestLine, with an address whose caps allow
// conferences.
class ConferenceTest : public CallTest {
public:
    // The line class name and maxActiveCalls are set before Start and Open, so the line that opens
    // is built with them. Four leaves room for the conference plus the three members of the first
    // test.
    void SetUp() override {
        provider_.SetLineClassName(ConferenceTestLine::kClassName);
        CallTestLine::maxActiveCalls.store(4);
        Start();
        Open();
        // An address that offers every call feature and conferences of up to four parties.
        Address()->ChangeAddressCaps([](LINEADDRESSCAPS& caps) {
            // Every call-feature bit is allowed, so a feature a call lacks in these tests comes
            // from its state or its conference, not from the address caps.
            caps.dwCallFeatures = 0xFFFFFFFF;
            caps.dwAddrCapFlags |=
                LINEADDRCAPFLAGS_CONFERENCEMAKE | LINEADDRCAPFLAGS_CONFERENCEHELD;
            caps.dwMaxNumConference = 4;
            caps.dwRemoveFromConfCaps = LINEREMOVEFROMCONF_ANY;
            // With IDLE as the remove state, the last member left alone goes back to CONNECTED, as
            // the first row of the second test shows.
            caps.dwRemoveFromConfState = LINECALLSTATE_IDLE;
            caps.dwCallStates = 0xFFFFFF;
        });
    }
    // Only the two static flags need resetting here, because they outlive the fixture.
    void TearDown() override {
        ConferenceTestLine::failConferenceRequests.store(false);
        ConferenceTestLine::failDrops.store(false);
    }

    // A conference of the first address, in `state`; each with a TAPI handle of its own.
    RefPtr<CTSPIConferenceCall> NewConference(DWORD state) {
        // conferenceCount_++ is evaluated before either branch. The first call compares 0, gets
        // kTapiConference and leaves the count at 1. The second compares 1, leaves the count at 2
        // and gets 0xCF00 + 2 = 0xCF02. The third gets 0xCF03.
        const HTAPICALL handle = conferenceCount_++ == 0
                                     ? kTapiConference
                                     : reinterpret_cast<HTAPICALL>(0xCF00 + conferenceCount_);
        auto conference =
            RefPtr<CTSPIConferenceCall>::Share(Address()->CreateConferenceCall(handle));
        // EXPECT rather than ASSERT, because ASSERT_* only works in a function returning void. On
        // failure the pointer comes back empty and no state is set.
        EXPECT_TRUE(conference);
        if (conference) conference->SetCallState(state);
        return conference;
    }
    // A connected call of the first address that joins `conference` through lineAddToConference
    // and then reaches CONFERENCED, as the server side reports it.
    RefPtr<CTSPICallAppearance> JoinedMember(CTSPIConferenceCall& conference, DWORD handle,
                                             DRV_REQUESTID requestId) {
        // The call must be CONNECTED and offer ADDTOCONF before it may join. AddToConference
        // returns the request id once the request is queued, and the test line completes it with 0
        // at once. CONFERENCED is then set by hand, standing for the server's report.
        RefPtr<CTSPICallAppearance> call = IncomingCall(reinterpret_cast<HTAPICALL>(handle));
        call->SetCallState(LINECALLSTATE_CONNECTED, LINECONNECTEDMODE_ACTIVE);
        EXPECT_NE(call->GetCallFeatures() & LINECALLFEATURE_ADDTOCONF, 0u);
        EXPECT_EQ(conference.AddToConference(requestId, call.Get()), static_cast<LONG>(requestId));
        EXPECT_EQ(recorder_.CompletionResults(requestId), std::vector<LONG>{0});
        call->SetCallState(LINECALLSTATE_CONFERENCED);
        return call;
    }
    // Counts the conferences NewConference has made in this test, so that each one gets its own
    // TAPI handle.
    int conferenceCount_ = 0;

    // Copies the raw pointers out in list order, so they can be compared with an expected vector.
    // The copied RefPtrs are released on return, so the pointers stay valid only while the test
    // holds its own references.
    std::vector<CTSPICallAppearance*> Members(CTSPIConferenceCall& conference) {
        std::vector<CTSPICallAppearance*> members;
        for (const RefPtr<CTSPICallAppearance>& member : conference.GetConferenceMembers()) {
            members.push_back(member.Get());
        }
        return members;
    }
};

// Three members join, so removing one leaves two and the conference keeps going. Removing a second
// leaves one, which the conference then lets go as well.
TEST_F(ConferenceTest, ThreeMembersJoinThenLeaveUntilTheConferenceIsIdle) {
    const RefPtr<CTSPIConferenceCall> conference = NewConference(LINECALLSTATE_ONHOLDPENDCONF);
    const RefPtr<CTSPICallAppearance> a = JoinedMember(*conference, 0xA1, 11);
    const RefPtr<CTSPICallAppearance> b = JoinedMember(*conference, 0xA2, 12);
    const RefPtr<CTSPICallAppearance> c = JoinedMember(*conference, 0xA3, 13);
    conference->SetCallState(LINECALLSTATE_CONNECTED);
    EXPECT_EQ(Members(*conference), (std::vector<CTSPICallAppearance*>{a.Get(), b.Get(), c.Get()}));
    for (CTSPICallAppearance* member : {a.Get(), b.Get(), c.Get()}) {
        SCOPED_TRACE(member->GetCallState());
        EXPECT_EQ(member->GetConferenceOwner(), conference.Get());
        EXPECT_NE(member->GetCallFeatures() & LINECALLFEATURE_REMOVEFROMCONF, 0u);
    }

    // One leaves: two are left and the conference stays connected.
    EXPECT_EQ(conference->RemoveFromConference(21, b.Get()), 21);
    // Completed with 0 by OnConferenceRequest during RemoveFromConference itself.
    EXPECT_EQ(recorder_.CompletionResults(21), std::vector<LONG>{0});
    EXPECT_EQ(Members(*conference), (std::vector<CTSPICallAppearance*>{a.Get(), c.Get()}));
    EXPECT_EQ(b->GetConferenceOwner(), nullptr);
    EXPECT_EQ(conference->GetCallState(), static_cast<DWORD>(LINECALLSTATE_CONNECTED));

    // Another leaves: the last one leaves too, connected (the address's remove-from-conference
    // state is IDLE), and the conference goes IDLE.
    EXPECT_EQ(conference->RemoveFromConference(22, c.Get()), 22);
    // Removing c leaves a alone, so a is taken out too and the list is empty.
    EXPECT_EQ(conference->GetConferenceCount(), 0u);
    EXPECT_EQ(a->GetConferenceOwner(), nullptr);
    EXPECT_EQ(c->GetConferenceOwner(), nullptr);
    EXPECT_EQ(a->GetCallState(), static_cast<DWORD>(LINECALLSTATE_CONNECTED));
    // Removal clears c's owner but leaves its state as it was. Only a, the member left over, gets
    // the address's remove-from-conference state.
    EXPECT_EQ(c->GetCallState(), static_cast<DWORD>(LINECALLSTATE_CONFERENCED));
    EXPECT_EQ(conference->GetCallState(), static_cast<DWORD>(LINECALLSTATE_IDLE));
    // A member that is no longer listed is refused.
    EXPECT_EQ(conference->RemoveFromConference(23, c.Get()), LINEERR_OPERATIONUNAVAIL);
}

// Each row sets dwRemoveFromConfState and checks the state the remaining member gets. IDLE turns
// into CONNECTED; ONHOLD and CONNECTED are kept as they are.
TEST_F(ConferenceTest, TheLastMemberTakesTheAddressesRemoveFromConferenceState) {
    struct Row {
        DWORD removeState;
        DWORD expected;
    };
    const Row rows[] = {
        {LINECALLSTATE_IDLE, LINECALLSTATE_CONNECTED},
        {LINECALLSTATE_ONHOLD, LINECALLSTATE_ONHOLD},
        {LINECALLSTATE_CONNECTED, LINECALLSTATE_CONNECTED},
    };
    // Pre-incremented in each row, so the rows use call handles 0xB1 to 0xB6 and request ids 31 to
    // 36, and no two calls or requests share one.
    DWORD handle = 0xB0;
    DRV_REQUESTID id = 30;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.removeState);
        Address()->ChangeAddressCaps(
            [&](LINEADDRESSCAPS& caps) { caps.dwRemoveFromConfState = row.removeState; });
        const RefPtr<CTSPIConferenceCall> conference = NewConference(LINECALLSTATE_ONHOLDPENDCONF);
        const RefPtr<CTSPICallAppearance> first = JoinedMember(*conference, ++handle, ++id);
        const RefPtr<CTSPICallAppearance> second = JoinedMember(*conference, ++handle, ++id);
        // A member going IDLE leaves like a removed one.
        second->SetCallState(LINECALLSTATE_IDLE);
        EXPECT_EQ(first->GetCallState(), row.expected);
        EXPECT_EQ(conference->GetCallState(), static_cast<DWORD>(LINECALLSTATE_IDLE));
        // Ends the row's remaining call, so its state and that row's conference do not carry into
        // the next row.
        first->SetCallState(LINECALLSTATE_IDLE);
    }
}

// NONE lets no member leave, LAST only the last one to join, and ANY every member. A call that
// never joined is refused under every setting.
TEST_F(ConferenceTest, RemoveFromConferenceCapsDecideWhoMayLeave) {
    const RefPtr<CTSPIConferenceCall> conference = NewConference(LINECALLSTATE_ONHOLDPENDCONF);
    const RefPtr<CTSPICallAppearance> first = JoinedMember(*conference, 0xC1, 41);
    const RefPtr<CTSPICallAppearance> last = JoinedMember(*conference, 0xC2, 42);
    const RefPtr<CTSPICallAppearance> outsider = IncomingCall(reinterpret_cast<HTAPICALL>(0xC3));
    struct Row {
        DWORD caps;
        bool first;
        bool last;
    };
    const Row rows[] = {
        {LINEREMOVEFROMCONF_NONE, false, false},
        {LINEREMOVEFROMCONF_LAST, false, true},
        {LINEREMOVEFROMCONF_ANY, true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.caps);
        Address()->ChangeAddressCaps(
            [&](LINEADDRESSCAPS& caps) { caps.dwRemoveFromConfCaps = row.caps; });
        EXPECT_EQ(conference->CanRemoveFromConference(first.Get()), row.first);
        EXPECT_EQ(conference->CanRemoveFromConference(last.Get()), row.last);
        EXPECT_FALSE(conference->CanRemoveFromConference(outsider.Get()));
    }
}

TEST_F(ConferenceTest, AddToConferenceRefusesWhatTheAddressOrTheStateDoesNotAllow) {
    const RefPtr<CTSPIConferenceCall> conference = NewConference(LINECALLSTATE_ONHOLDPENDCONF);
    const RefPtr<CTSPICallAppearance> call = IncomingCall(reinterpret_cast<HTAPICALL>(0xD1));
    call->SetCallState(LINECALLSTATE_CONNECTED, LINECONNECTEDMODE_ACTIVE);
    const RefPtr<CTSPICallAppearance> ringing = IncomingCall(reinterpret_cast<HTAPICALL>(0xD2));
    ringing->SetCallState(LINECALLSTATE_OFFERING);

    // A ringing (OFFERING) call is refused with OPERATIONUNAVAIL, before the address caps come
    // into play.
    EXPECT_EQ(conference->AddToConference(51, ringing.Get()), LINEERR_OPERATIONUNAVAIL);
    Address()->ChangeAddressCaps(
        [](LINEADDRESSCAPS& caps) { caps.dwAddrCapFlags &= ~LINEADDRCAPFLAGS_CONFERENCEMAKE; });
    // Without CONFERENCEMAKE in the address flags, a connected call is refused with
    // LINEERR_INVALCONSULTCALLHANDLE.
    EXPECT_EQ(conference->AddToConference(52, call.Get()), LINEERR_INVALCONSULTCALLHANDLE);
    Address()->ChangeAddressCaps(
        [](LINEADDRESSCAPS& caps) { caps.dwAddrCapFlags |= LINEADDRCAPFLAGS_CONFERENCEMAKE; });
    // A conference that is connected takes no member.
    conference->SetCallState(LINECALLSTATE_CONNECTED);
    // The call's own state did not change, so its features are worked out again here to take in
    // the conference's new state.
    call->RecalcCallFeatures();
    EXPECT_EQ(conference->AddToConference(53, call.Get()), LINEERR_INVALCALLSTATE);
    // A refused request leaves the call without its owner.
    conference->SetCallState(LINECALLSTATE_ONHOLD);
    call->RecalcCallFeatures();
    // refuseRequests makes queueing fail, so AddToConference returns the failure itself rather
    // than a request id.
    Line()->refuseRequests.store(true);
    EXPECT_EQ(conference->AddToConference(54, call.Get()), LINEERR_OPERATIONFAILED);
    EXPECT_EQ(call->GetConferenceOwner(), nullptr);
    Line()->refuseRequests.store(false);
    // Held with CONFERENCEHELD is accepted.
    EXPECT_EQ(conference->AddToConference(55, call.Get()), 55);
    EXPECT_EQ(call->GetConferenceOwner(), conference.Get());
}

TEST_F(ConferenceTest, PrepareAddToConferenceMakesAnAttachedConsultationCallOrNothing) {
    const RefPtr<CTSPIConferenceCall> conference = NewConference(LINECALLSTATE_CONNECTED);
    ASSERT_NE(conference->GetCallFeatures() & LINECALLFEATURE_PREPAREADDCONF, 0u);
    const std::size_t callsBefore = Address()->GetCallCount();

    // Refused by the queue: the consultation call is gone again and no handle is handed out.
    Line()->refuseRequests.store(true);
    HDRVCALL consultHandle = nullptr;
    // Refused by the queue, so the id is never returned, no handle is written out and the call
    // count is back to callsBefore.
    EXPECT_EQ(conference->PrepareAddToConference(61, kTapiConsult, &consultHandle, nullptr),
              LINEERR_OPERATIONFAILED);
    EXPECT_EQ(consultHandle, nullptr);
    EXPECT_EQ(Address()->GetCallCount(), callsBefore);
    EXPECT_EQ(conference->GetAttachedCall(), nullptr);
    Line()->refuseRequests.store(false);

    // Accepted: an attached consultation call of the same address.
    EXPECT_EQ(conference->PrepareAddToConference(62, kTapiConsult, &consultHandle, nullptr), 62);
    const RefPtr<CTSPICallAppearance> consult = CallOf(consultHandle);
    ASSERT_TRUE(consult);
    EXPECT_EQ(consult->GetCallType(), CTSPICallAppearance::CallType::kConsultation);
    EXPECT_EQ(conference->GetAttachedCall(), consult.Get());
    EXPECT_EQ(consult->GetAttachedCall(), conference.Get());
    // Preparing the add marks the conference with kPlacedByMakeCall.
    EXPECT_NE(conference->GetFlags() & CTSPICallAppearance::kPlacedByMakeCall, 0u);

    // The consultation call reaching CONFERENCED joins as a normal call, detached.
    consult->SetCallState(LINECALLSTATE_CONFERENCED);
    EXPECT_TRUE(conference->IsConferenceMember(consult.Get()));
    EXPECT_EQ(consult->GetCallType(), CTSPICallAppearance::CallType::kNormal);
    EXPECT_EQ(conference->GetAttachedCall(), nullptr);

    // Full: the member count + 1 reaches the address's maximum.
    Address()->ChangeAddressCaps([](LINEADDRESSCAPS& caps) { caps.dwMaxNumConference = 2; });
    // One member plus the call about to be added makes 2, which reaches dwMaxNumConference = 2, so
    // the request is refused as full.
    EXPECT_EQ(conference->PrepareAddToConference(63, kTapiConsult, &consultHandle, nullptr),
              LINEERR_CONFERENCEFULL);
    // A conference object that no longer stands for a conference.
    Address()->ChangeAddressCaps([](LINEADDRESSCAPS& caps) { caps.dwMaxNumConference = 4; });
    // With its type set back to normal, the object is refused as a conference handle even though
    // it is still a CTSPIConferenceCall.
    conference->SetCallType(CTSPICallAppearance::CallType::kNormal);
    EXPECT_EQ(conference->PrepareAddToConference(64, kTapiConsult, &consultHandle, nullptr),
              LINEERR_INVALCONFCALLHANDLE);
}

TEST_F(ConferenceTest, AConferenceOffersOnlyItsOwnFeatures) {
    const RefPtr<CTSPIConferenceCall> conference = NewConference(LINECALLSTATE_ONHOLDPENDCONF);
    const RefPtr<CTSPICallAppearance> member = JoinedMember(*conference, 0xE1, 71);
    for (DWORD state : {LINECALLSTATE_CONNECTED, LINECALLSTATE_ONHOLD, LINECALLSTATE_PROCEEDING,
                        LINECALLSTATE_ONHOLDPENDCONF}) {
        SCOPED_TRACE(state);
        conference->SetCallState(state);
        const DWORD features = conference->GetCallFeatures();
        EXPECT_NE(features, 0u);
        // The conference's features may only include bits in kConferenceCallFeatures, whatever its
        // state. The status block reports the same value.
        EXPECT_EQ(features & ~CTSPIConferenceCall::kConferenceCallFeatures, 0u);
        EXPECT_EQ(conference->GetCallStatus().dwCallFeatures, features);
        // The member's features follow the conference's state.
        EXPECT_NE(member->GetCallFeatures() & LINECALLFEATURE_REMOVEFROMCONF, 0u);
    }
    // The loop ended in ONHOLDPENDCONF, and in that state the conference offers UNHOLD.
    EXPECT_NE(conference->GetCallFeatures() & LINECALLFEATURE_UNHOLD, 0u);
}

// Going IDLE clears each member's owner, but the conference's list still holds its own references
// to them.
TEST_F(ConferenceTest, AnIdleConferenceKeepsItsListAndTheMembersItNames) {
    const RefPtr<CTSPIConferenceCall> conference = NewConference(LINECALLSTATE_ONHOLDPENDCONF);
    RefPtr<CTSPICallAppearance> a = JoinedMember(*conference, 0xF1, 91);
    RefPtr<CTSPICallAppearance> b = JoinedMember(*conference, 0xF2, 92);
    conference->SetCallState(LINECALLSTATE_IDLE);
    EXPECT_EQ(conference->GetConferenceCount(), 2u);
    EXPECT_EQ(a->GetConferenceOwner(), nullptr);
    EXPECT_EQ(b->GetConferenceOwner(), nullptr);
    // The members leave their address (going IDLE no longer reaches the conference); the list
    // still holds them, so reading through it reads live calls.
    CTSPICallAppearance* first = a.Get();
    // Loops over pointers to the RefPtrs, so Reset drops the test's own references and leaves only
    // the list's.
    for (RefPtr<CTSPICallAppearance>* member : {&a, &b}) {
        (*member)->SetCallState(LINECALLSTATE_IDLE);
        (*member)->Close();
        member->Reset();
    }
    const std::vector<RefPtr<CTSPICallAppearance>> members = conference->GetConferenceMembers();
    ASSERT_EQ(members.size(), 2u);
    EXPECT_EQ(members[0].Get(), first);
    // The call is closed and marked deleted, yet it can still be read, because the list's
    // reference keeps it alive.
    EXPECT_TRUE(members[0]->IsDeleted());
    // At least two references: the one in the conference's list and the one in this copy of it.
    EXPECT_GE(members[0]->RefCount(), 2) << "the conference's reference and this copy's";
}

TEST_F(ConferenceTest, AConferenceWhoseDropFailedCanBeDroppedAgain) {
    const RefPtr<CTSPIConferenceCall> conference = NewConference(LINECALLSTATE_CONNECTED);
    const HDRVCALL handle = ToCallHandle(conference.Get());
    ConferenceTestLine::failDrops.store(true);
    // The drop is queued, so TSPI_lineDrop returns its id. The failure shows up only in the
    // completion, and the conference stays as it was for the second drop.
    EXPECT_EQ(TSPI_lineDrop(81, handle, nullptr, 0), 81);
    EXPECT_EQ(recorder_.CompletionResults(81), std::vector<LONG>{LINEERR_OPERATIONFAILED});
    ConferenceTestLine::failDrops.store(false);
    EXPECT_EQ(TSPI_lineDrop(82, handle, nullptr, 0), 82);
    EXPECT_EQ(recorder_.CompletionResults(82), std::vector<LONG>{0});
    EXPECT_EQ(conference->GetCallState(), static_cast<DWORD>(LINECALLSTATE_IDLE));
}

}  // namespace
}  // namespace vxtest
