// Undo on failure: every request type that makes calls or links before the telephone system
// confirms them fails once before its calls had a state and once after, and what remains of
// calls, links, counters, handles and TAPI's events is checked.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "framework/CTSPIConferenceCall.h"
#include "tests/framework/FullCallFixture.h"

namespace vxtest {
namespace {

// These are distinct handles TAPI would know the calls by, so an event's call field shows which
// call it came from.
const HTAPICALL kMadeCall = reinterpret_cast<HTAPICALL>(0xE100);
const HTAPICALL kSecondMadeCall = reinterpret_cast<HTAPICALL>(0xE200);
const HTAPICALL kUndoExistingCall = reinterpret_cast<HTAPICALL>(0xE300);
const HTAPICALL kPartnerCall = reinterpret_cast<HTAPICALL>(0xE400);

// What one row made: the request (with a reference of the test's own), the calls it made, and
// the calls that were there before it.
struct Scenario {
    // The test's own reference keeps the request readable after completion, once the queue has let
    // go of its reference.
    RefPtr<CTSPIRequest> request;
    // The calls the request made, in the same order as the handles the test collects for them.
    std::vector<RefPtr<CTSPICallAppearance>> made;
    // The call the request acted on. For CompleteTransfer, partner is the second call and stays
    // empty in every other row.
    RefPtr<CTSPICallAppearance> existing;
    RefPtr<CTSPICallAppearance> partner;
};

// The calls a request made, in order (RefPtr moves only, so no initializer list).
std::vector<RefPtr<CTSPICallAppearance>> Made(RefPtr<CTSPICallAppearance> first,
                                              RefPtr<CTSPICallAppearance> second = {}) {
    // A missing second call is skipped, so the list has one or two entries.
    std::vector<RefPtr<CTSPICallAppearance>> made;
    made.push_back(std::move(first));
    if (second) made.push_back(std::move(second));
    return made;
}

// Build and Check take the fixture by reference before it is defined, so it is declared here.
class RequestUndoTest;
using Build = std::function<Scenario(RequestUndoTest&)>;
// What remains after the failure; `hadState` says whether the made calls had a state first.
using Check = std::function<void(RequestUndoTest&, Scenario&, bool hadState)>;

// One row: a name for the test's title, the type the built request must have, how to build it, and
// what to check afterwards.
struct Row {
    const char* name;
    RequestType type;
    Build build;
    Check check;
};

// gtest prints a failing parameter through this, so a row shows as its name rather than as raw
// bytes of its functions.
void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

// Each case is one row together with whether the made calls got a state before the failure.
class RequestUndoTest : public FullCallTest,
                        public ::testing::WithParamInterface<std::tuple<Row, bool>> {
public:
    // Turning on the INUSEZERO and INUSEONE address-state messages lets the recorder see
    // LINE_ADDRESSSTATE INUSEZERO when the address falls out of use. A result of 0 means the call
    // succeeded.
    void SetUp() override {
        line_ = StartAndOpen();
        ASSERT_EQ(TSPI_lineSetStatusMessages(
                      line_, 0, LINEADDRESSSTATE_INUSEZERO | LINEADDRESSSTATE_INUSEONE),
                  0);
    }

    // The entry points hand back only a request id, so the test finds the request object on the
    // line's queue by its type.
    RefPtr<CTSPIRequest> Queued(RequestType type) { return Line()->FindRequest(nullptr, type); }
    RefPtr<CTSPICallAppearance> ByHandle(HDRVCALL handle) { return CheckCallHandle(handle); }
    // The number of calls on the address that keep it in use.
    DWORD NumInUse() { return Address()->GetAddressStatus().dwNumInUse; }
    // Only events recorded with INUSEZERO in param2 are counted.
    std::size_t InUseZeroEvents() {
        return recorder_.Count([](const tapi::HostEvent& event) {
            return event.message == LINE_ADDRESSSTATE && event.param2 == LINEADDRESSSTATE_INUSEZERO;
        });
    }
    // Whether TAPI's handle for the call is still taken.
    static bool HandleWorks(HDRVCALL handle) {
        // The buffer is exactly one LINECALLSTATUS, and dwTotalSize says so. The status call
        // returns 0 only while the driver still accepts the handle.
        std::vector<BYTE> bytes(sizeof(LINECALLSTATUS));
        auto* status = reinterpret_cast<LINECALLSTATUS*>(bytes.data());
        status->dwTotalSize = static_cast<DWORD>(bytes.size());
        return TSPI_lineGetCallStatus(handle, status) == 0;
    }

    // The made calls: gone (with their handles) when they never had a state, kept otherwise.
    void ExpectMadeCalls(const Scenario& scenario, bool hadState,
                         const std::vector<HDRVCALL>& handles) {
        // Each made call must be deleted exactly when it never had a state, and its handle must
        // fail at the same time.
        for (std::size_t i = 0; i < scenario.made.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "made call " << i);
            EXPECT_EQ(scenario.made[i]->IsDeleted(), !hadState);
            EXPECT_EQ(HandleWorks(handles[i]), hadState);
        }
    }

    // The line opened in SetUp, which every row's build uses.
    HDRVLINE line_ = nullptr;
};

// ---- The rows ----------------------------------------------------------------------------------

Scenario MakeCall(RequestUndoTest& t) {
    // On success the asynchronous entry point returns the request id it was given, here 11, and
    // fills in the new call's handle.
    HDRVCALL handle = nullptr;
    EXPECT_EQ(TSPI_lineMakeCall(11, t.line_, kMadeCall, &handle, u"200", 0, nullptr), 11);
    return {t.Queued(RequestType::kMakeCall), Made(t.ByHandle(handle)), {}, {}};
}

Scenario Pickup(RequestUndoTest& t) {
    HDRVCALL handle = nullptr;
    EXPECT_EQ(TSPI_linePickup(13, t.line_, 0, kMadeCall, &handle, u"201", nullptr), 13);
    return {t.Queued(RequestType::kPickup), Made(t.ByHandle(handle)), {}, {}};
}

Scenario Unpark(RequestUndoTest& t) {
    HDRVCALL handle = nullptr;
    const DialAddressList from{DIALADDRESS{u"7001", {}, {}, false}};
    EXPECT_EQ(t.Address()->Unpark(25, kMadeCall, &handle, from), 25);
    return {t.Queued(RequestType::kUnpark), Made(t.ByHandle(handle)), {}, {}};
}

// The FWDCONSULT capability makes forwarding create a consultation call. RecalcAddressFeatures is
// needed so the changed capability takes effect before Forward runs.
Scenario Forward(RequestUndoTest& t) {
    t.Address()->ChangeAddressCaps(
        [](LINEADDRESSCAPS& caps) { caps.dwAddrCapFlags |= LINEADDRCAPFLAGS_FWDCONSULT; });
    t.Address()->RecalcAddressFeatures();
    HDRVCALL handle = nullptr;
    EXPECT_EQ(t.Address()->Forward(9, std::nullopt, 0, kMadeCall, &handle, {}), 9);
    return {t.Queued(RequestType::kForward), Made(t.ByHandle(handle)), {}, {}};
}

// The consultation call is made against a connected call, which is what the link check in
// ExistingKeepsItsLinkOnlyWithAStatefulPartner looks at.
Scenario SetupTransfer(RequestUndoTest& t) {
    RefPtr<CTSPICallAppearance> existing = t.ConnectedCall(kUndoExistingCall);
    HDRVCALL handle = nullptr;
    EXPECT_EQ(t.Address()->SetupTransfer(21, existing.Get(), kMadeCall, &handle, {}), 21);
    return {
        t.Queued(RequestType::kSetupTransfer), Made(t.ByHandle(handle)), std::move(existing), {}};
}

Scenario PrepareAddToConference(RequestUndoTest& t) {
    // As the conference's own entry point makes it: a consultation call attached to the
    // conference, and the request.
    RefPtr<CTSPICallAppearance> conference =
        t.Share(t.Address()->CreateConferenceCall(kUndoExistingCall));
    // The conference is connected first, so only the consultation call is new for the undo to take
    // back.
    conference->SetCallState(LINECALLSTATE_CONNECTED);
    RefPtr<CTSPICallAppearance> consult = t.Share(t.Address()->CreateCallAppearance(
        kMadeCall, 0, LINECALLORIGIN_OUTBOUND, LINECALLREASON_DIRECT));
    conference->AttachCall(consult.Get());
    auto* request = new RTPrepareAddToConference(
        t.Line(), static_cast<CTSPIConferenceCall*>(conference.Get()), consult.Get(), 27, {});
    return {t.Queue(request), Made(std::move(consult)), std::move(conference), {}};
}

// Here the conference is the call the request made, and both connected calls must lose their owner
// when it fails.
Scenario CompleteTransfer(RequestUndoTest& t) {
    // As the address's entry point makes it in conference mode: a conference both calls join.
    RefPtr<CTSPICallAppearance> existing = t.ConnectedCall(kUndoExistingCall);
    RefPtr<CTSPICallAppearance> partner = t.ConnectedCall(kPartnerCall);
    CTSPIConferenceCall* conference = t.Address()->CreateConferenceCall(kMadeCall);
    existing->SetConferenceOwner(conference);
    partner->SetConferenceOwner(conference);
    auto* request = new RTCompleteTransfer(t.Line(), existing.Get(), 6, partner.Get(), conference,
                                           LINETRANSFERMODE_CONFERENCE);
    return {t.Queue(request), Made(t.Share(conference)), std::move(existing), std::move(partner)};
}

// Setting up a conference makes two calls, the conference and its consultation call, and both go
// into made.
Scenario SetupConference(RequestUndoTest& t) {
    RefPtr<CTSPICallAppearance> existing = t.ConnectedCall(kUndoExistingCall);
    HDRVCALL conference = nullptr;
    HDRVCALL consult = nullptr;
    EXPECT_EQ(t.Address()->SetupConference(20, existing.Get(), kMadeCall, &conference,
                                           kSecondMadeCall, &consult, 0, {}),
              20);
    return {t.Queued(RequestType::kSetupConference),
            Made(t.ByHandle(conference), t.ByHandle(consult)),
            std::move(existing),
            {}};
}

Scenario Drop(RequestUndoTest& t) {
    RefPtr<CTSPICallAppearance> existing = t.ConnectedCall(kUndoExistingCall);
    // With completeDrops cleared, the drop stays on the queue for the test to fail.
    t.Line()->completeDrops.store(false);
    EXPECT_EQ(TSPI_lineDrop(8, ToCallHandle(existing.Get()), nullptr, 0), 8);
    return {t.Queued(RequestType::kDropCall), {}, std::move(existing), {}};
}

Scenario GenerateDigits(RequestUndoTest& t) {
    RefPtr<CTSPICallAppearance> existing = t.ConnectedCall(kUndoExistingCall);
    // Generation is answered at once, so the entry point returns 0 while its request stays queued.
    // The id 0x28 comes back in the cancel event.
    EXPECT_EQ(existing->GenerateDigits(0x28, LINEDIGITMODE_DTMF, u"12#", 100), 0);
    return {t.Queued(RequestType::kGenerateDigits), {}, std::move(existing), {}};
}

Scenario GenerateTone(RequestUndoTest& t) {
    RefPtr<CTSPICallAppearance> existing = t.ConnectedCall(kUndoExistingCall);
    EXPECT_EQ(existing->GenerateTone(0x29, LINETONEMODE_BEEP, 100, 0, nullptr), 0);
    return {t.Queued(RequestType::kGenerateTone), {}, std::move(existing), {}};
}

// ---- What remains ------------------------------------------------------------------------------

void NothingLinked(RequestUndoTest&, Scenario& s, bool) {
    // The made call was alone on the address: with it gone nothing is in use.
    (void)s;
}

// The consultation call stays linked only if it had a state. The existing call stays CONNECTED in
// both cases.
void ExistingKeepsItsLinkOnlyWithAStatefulPartner(RequestUndoTest&, Scenario& s, bool hadState) {
    EXPECT_EQ(s.existing->GetAttachedCall() != nullptr, hadState);
    EXPECT_EQ(s.existing->GetCallState(), static_cast<DWORD>(LINECALLSTATE_CONNECTED));
}

void BothCallsLeaveTheConference(RequestUndoTest&, Scenario& s, bool) {
    EXPECT_EQ(s.existing->GetConferenceOwner(), nullptr);
    EXPECT_EQ(s.partner->GetConferenceOwner(), nullptr);
}

// A conference without a state is deleted, which ExpectMadeCalls already checks.
void ConferenceGoesIdleOrAway(RequestUndoTest&, Scenario& s, bool hadState) {
    EXPECT_EQ(s.existing->GetConferenceOwner(), nullptr);
    // The conference with a state is kept but IDLE (TAPI still holds its handle).
    if (hadState) {
        EXPECT_EQ(s.made[0]->GetCallState(), static_cast<DWORD>(LINECALLSTATE_IDLE));
    }
}

void DropCanBeAskedAgain(RequestUndoTest& t, Scenario& s, bool) {
    // The drop-pending flag must be cleared, or a second drop would be turned away. A new drop
    // with id 18 must be accepted and return 18.
    EXPECT_EQ(s.existing->GetCallFlags() & CTSPICallAppearance::kDropPending, 0u);
    EXPECT_EQ(TSPI_lineDrop(18, ToCallHandle(s.existing.Get()), nullptr, 0), 18);
    (void)t;
}

void TapiHearsTheGenerationCancelled(RequestUndoTest& t, Scenario& s, bool) {
    // Failing the request must send exactly one LINE_GENERATE to the existing call: terminated by
    // cancel, with the id given at the start and the fixture's start tick.
    const auto generated = t.LineEvents(LINE_GENERATE);
    ASSERT_EQ(generated.size(), 1u);
    EXPECT_EQ(generated[0].call, kUndoExistingCall);
    EXPECT_EQ(generated[0].param1, LINEGENERATETERM_CANCEL);
    const DWORD id = s.request->GetRequestType() == RequestType::kGenerateDigits ? 0x28 : 0x29;
    EXPECT_EQ(generated[0].param2, id);
    EXPECT_EQ(generated[0].param3, FullCallTest::kStartTick);
}

// 11 rows, each run with and without a state, make 22 cases.
const Row kRows[] = {
    {"MakeCall", RequestType::kMakeCall, MakeCall, NothingLinked},
    {"Pickup", RequestType::kPickup, Pickup, NothingLinked},
    {"Unpark", RequestType::kUnpark, Unpark, NothingLinked},
    {"Forward", RequestType::kForward, Forward, NothingLinked},
    {"SetupTransfer", RequestType::kSetupTransfer, SetupTransfer,
     ExistingKeepsItsLinkOnlyWithAStatefulPartner},
    {"PrepareAddToConference", RequestType::kPrepareAddToConference, PrepareAddToConference,
     ExistingKeepsItsLinkOnlyWithAStatefulPartner},
    {"CompleteTransfer", RequestType::kCompleteTransfer, CompleteTransfer,
     BothCallsLeaveTheConference},
    {"SetupConference", RequestType::kSetupConference, SetupConference, ConferenceGoesIdleOrAway},
    {"DropCall", RequestType::kDropCall, Drop, DropCanBeAskedAgain},
    {"GenerateDigits", RequestType::kGenerateDigits, GenerateDigits,
     TapiHearsTheGenerationCancelled},
    {"GenerateTone", RequestType::kGenerateTone, GenerateTone, TapiHearsTheGenerationCancelled},
};

TEST_P(RequestUndoTest, AFailedRequestTakesBackWhatItMadeUnlessItHadAState) {
    const auto& [row, hadState] = GetParam();
    Scenario scenario = row.build(*this);
    ASSERT_TRUE(scenario.request);
    ASSERT_EQ(scenario.request->GetRequestType(), row.type);
    std::vector<HDRVCALL> handles;
    for (const RefPtr<CTSPICallAppearance>& call : scenario.made) {
        ASSERT_TRUE(call);
        handles.push_back(ToCallHandle(call.Get()));
        // DIALING gives each made call a state before the failure. Without it the made calls never
        // had one.
        if (hadState) call->SetCallState(LINECALLSTATE_DIALING);
    }
    // Counted before the failure, so only an event the failure sends is counted.
    const std::size_t inUseZeroBefore = InUseZeroEvents();

    // Failing the request is what starts the undo.
    Line()->CompleteRequest(scenario.request.Get(), LINEERR_OPERATIONFAILED);

    EXPECT_EQ(scenario.request->GetResult(), LINEERR_OPERATIONFAILED);
    ExpectMadeCalls(scenario, hadState, handles);
    // Counters: only the calls that stayed keep the address in use.
    const bool anyLeft = hadState ? !scenario.made.empty() || scenario.existing
                                  : static_cast<bool>(scenario.existing);
    // Made calls remain only if they had a state, and an existing call always remains. For
    // example, MakeCall before a state leaves nothing: 0 in use and one new INUSEZERO event.
    EXPECT_EQ(NumInUse(), anyLeft ? 1u : 0u);
    EXPECT_EQ(InUseZeroEvents(), inUseZeroBefore + (anyLeft ? 0 : 1));
    // The row's own check runs last, after the shared checks on calls and counters.
    row.check(*this, scenario, hadState);
}

INSTANTIATE_TEST_SUITE_P(Types, RequestUndoTest,
                         ::testing::Combine(::testing::ValuesIn(kRows), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<Row, bool>>& info) {
                             // Each case is named after its row and its state flag, such as
                             // MakeCallBeforeAState or DropCallAfterAState.
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "AfterAState" : "BeforeAState");
                         });

}  // namespace
}  // namespace vxtest
