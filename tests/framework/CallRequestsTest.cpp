// The call's request entry points as TAPI reaches them, and the party-id setters' LINE_CALLINFO.
#include <gtest/gtest.h>

#include <functional>

#include "framework/CTSPICallHub.h"
#include "tests/framework/CallFixture.h"
#include "tests/framework/LineGetIdValue.h"

namespace vxtest {
namespace {

const HTAPICALL kRequestsCall = reinterpret_cast<HTAPICALL>(0xD100);

// Every test starts with an incoming call in CONNECTED/ACTIVE; handle_ is the driver handle that
// the TSPI_ exports take.
class CallRequestsTest : public CallTest {
public:
    void SetUp() override {
        Start();
        Open();
        call_ = IncomingCall(kRequestsCall);
        call_->SetCallState(LINECALLSTATE_CONNECTED, LINECONNECTEDMODE_ACTIVE);
        handle_ = ToCallHandle(call_.Get());
    }
    // Exact match on the first parameter, so only events that carry this single LINE_CALLINFO bit
    // are counted.
    std::size_t CallInfoEvents(DWORD bit) const {
        return recorder_.Count([bit](const tapi::HostEvent& event) {
            return event.message == LINE_CALLINFO && event.param1 == bit;
        });
    }

    RefPtr<CTSPICallAppearance> call_;
    HDRVCALL handle_ = nullptr;
};

TEST_F(CallRequestsTest, EntryPointsCheckFeatureThenOneAtATimeThenArguments) {
    // A connected call of this address offers SETCALLDATA, SETCALLPARAMS, MONITORMEDIA, DROP
    // and HOLD; the line's requests wait.
    Line()->completeRequests.store(false);
    // With both flags cleared, hold, call-parameter and drop requests stay pending, which lets the
    // one-at-a-time rules show.
    Line()->completeDrops.store(false);
    const DWORD data = 7;
    struct Row {
        const char* name;
        std::function<LONG()> request;
        LONG expected;
    };
    // Worked outcomes: the first hold is queued and returns its id 1, while a second hold is
    // refused while the first is pending. Unhold and answer do not fit a connected call. Call
    // parameters may queue twice (ids 5 and 6). Four bytes of call data exceed the address's
    // maximum. The first drop queues as id 10, and the second drop answers 0 at once.
    const Row rows[] = {
        {"hold", [&] { return TSPI_lineHold(1, handle_); }, 1},
        {"a second hold while the first waits", [&] { return TSPI_lineHold(2, handle_); },
         LINEERR_OPERATIONUNAVAIL},
        {"unhold of a call not held", [&] { return TSPI_lineUnhold(3, handle_); },
         LINEERR_OPERATIONUNAVAIL},
        {"answer of a connected call", [&] { return TSPI_lineAnswer(4, handle_, nullptr, 0); },
         LINEERR_OPERATIONUNAVAIL},
        {"call parameters", [&] { return TSPI_lineSetCallParams(5, handle_, 1, 0, 0, nullptr); },
         5},
        {"call parameters again (any number at once)",
         [&] { return TSPI_lineSetCallParams(6, handle_, 1, 0, 0, nullptr); }, 6},
        {"call data above the address's maximum",
         [&] { return TSPI_lineSetCallData(7, handle_, const_cast<DWORD*>(&data), 4); },
         LINEERR_INVALPARAM},
        {"secure call without the feature", [&] { return call_->SecureCall(8); },
         LINEERR_OPERATIONUNAVAIL},
        {"dial without the feature", [&] { return call_->Dial(9, {}, 0); },
         LINEERR_OPERATIONUNAVAIL},
        {"drop", [&] { return TSPI_lineDrop(10, handle_, nullptr, 0); }, 10},
        {"a second drop while the first waits", [&] { return TSPI_lineDrop(11, handle_, nullptr, 0); },
         0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.request(), row.expected);
    }
    // Going IDLE fails what has not started; TAPI hears of each once.
    call_->SetCallState(LINECALLSTATE_IDLE);
    // Each request that was still pending when the call went IDLE gets exactly one completion,
    // LINEERR_INVALCALLSTATE.
    for (DRV_REQUESTID id : {5, 6, 10}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(recorder_.CompletionResults(id), std::vector<LONG>{LINEERR_INVALCALLSTATE});
    }
}

TEST_F(CallRequestsTest, PartyIdsTellTapiOnlyOfAChange) {
    struct Row {
        DWORD flags;
        const char16_t* number;
        const char16_t* name;
        DWORD storedFlags;
        bool told;
    };
    constexpr DWORD kAddress = LINECALLPARTYID_ADDRESS;
    constexpr DWORD kName = LINECALLPARTYID_NAME;
    // The stored flags are what the call reports back: an empty name drops NAME, so asking for
    // ADDRESS|NAME with "" is reported each time, because the request differs from what was
    // stored. A repeat of exactly what was stored reports nothing.
    const Row rows[] = {
        {kAddress | kName, u"200", u"", kAddress, true},  // an empty name drops NAME
        {kAddress | kName, u"200", u"", kAddress, true},  // the stored flags differ: told again
        {kAddress, u"200", u"", kAddress, false},         // nothing changed
        {kAddress, u"201", u"", kAddress, true},
        {kAddress | kName, u"201", u"Bob", kAddress | kName, true},
        {kAddress | kName, u"201", u"Bob", kAddress | kName, false},
    };
    for (const Row& row : rows) {
        // The trace prints the number's length, because a std::u16string cannot be streamed into
        // the message.
        SCOPED_TRACE(testing::Message() << "flags " << row.flags << " number "
                                        << std::u16string(row.number).size());
        const std::size_t before = CallInfoEvents(LINECALLINFOSTATE_CALLERID);
        call_->SetCallerID(row.flags, row.number, row.name);
        EXPECT_EQ(CallInfoEvents(LINECALLINFOSTATE_CALLERID), before + (row.told ? 1 : 0));
        EXPECT_EQ(call_->GetCallInfo().dwCallerIDFlags, row.storedFlags);
        EXPECT_EQ(call_->GetCallerIDInfo().number, row.number);
    }
}

TEST_F(CallRequestsTest, ACallMovesBetweenHubsWithItsCallId) {
    call_->SetCallID(0x31);
    CTSPICallHub* first = call_->GetCallHub();
    ASSERT_NE(first, nullptr);
    const std::size_t told = CallInfoEvents(LINECALLINFOSTATE_CALLID);
    // Setting the same id again changes nothing, so no LINE_CALLINFO is sent.
    call_->SetCallID(0x31);  // the same id: nothing
    EXPECT_EQ(CallInfoEvents(LINECALLINFOSTATE_CALLID), told);
    call_->SetCallID(0x32);
    EXPECT_NE(call_->GetCallHub(), first);
    EXPECT_EQ(CallInfoEvents(LINECALLINFOSTATE_CALLID), told + 1);
    // The emptied hub left the device's map: the old id gets a new hub.
    EXPECT_EQ(device_->AcquireCallHub(0x31)->GetCallCount(), 0u);
    // Call id 0 leaves the call in no hub.
    call_->SetCallID(0);
    EXPECT_EQ(call_->GetCallHub(), nullptr);
}

TEST_F(CallRequestsTest, LineGetIdForACallAsksTheCallThenItsAddressThenItsLine) {
    const BYTE callData[] = {0x77, 0, 0, 0};
    // The four bytes registered for the call read back as the DWORD 0x77 in the first case.
    ASSERT_TRUE(GetSP()->AddDeviceClass(call_->DeviceClasses(), u"vx/call", callData));
    ASSERT_TRUE(Address()->AddDeviceClass(u"vx/address", 0x1234));
    struct Case {
        const char16_t* deviceClass;
        LONG result;
        DWORD value;
    };
    // The lookup falls through from the call to its address and then to its line. An unknown class
    // fails with LINEERR_INVALDEVICECLASS, and its value is not checked.
    const Case cases[] = {
        {u"vx/call", 0, 0x77},
        {u"vx/address", 0, 0x1234},     // the address's
        {u"TAPI/Line", 0, kLineBase},   // the line's, its name in lower case
        {u"vx/none", LINEERR_INVALDEVICECLASS, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::u16string(c.deviceClass).size());
        DWORD value = 0;
        ASSERT_EQ(LineGetIdValue(nullptr, 0, handle_, LINECALLSELECT_CALL, c.deviceClass, &value),
                  c.result);
        if (c.result == 0) {
            EXPECT_EQ(value, c.value);
        }
    }
}

}  // namespace
}  // namespace vxtest
