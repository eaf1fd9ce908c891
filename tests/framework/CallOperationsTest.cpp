// The call's remaining operations: park (directed, and non-directed with the parked address in
// TAPI's VARSTRING), the field setters and their LINE_CALLINFO, the terminal modes, a late offer
// of the call itself, and the device-specific hook.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/framework/FullCallFixture.h"
#include "tests/support/CanaryBuffer.h"

namespace vxtest {
namespace {

// TAPI's handle for the connected call that each test here works on; the recorder filters match
// events to this call by it.
const HTAPICALL kOperationsCall = reinterpret_cast<HTAPICALL>(0xD400);

// Each test starts with an opened line that holds one call already in CONNECTED, built by
// ConnectedCall under kOperationsCall.
class CallOperationsTest : public FullCallTest {
public:
    void SetUp() override {
        StartAndOpen();
        call_ = ConnectedCall(kOperationsCall);
    }
    // Counts LINE_CALLINFO events whose first parameter equals `bit` exactly, so an event that
    // carries several bits ORed together is not counted for any one of them.
    std::size_t CallInfoEvents(DWORD bit) const {
        return recorder_.Count([bit](const tapi::HostEvent& event) {
            return event.message == LINE_CALLINFO && event.param1 == bit;
        });
    }

    RefPtr<CTSPICallAppearance> call_;
};

TEST_F(CallOperationsTest, ADirectedParkTakesTheFirstAddressAndANonDirectedOneReturnsWhere) {
    // One destination, "7002"; the directed park is expected to use this first address, as
    // LastPark shows below.
    const DialAddressList to{DIALADDRESS{u"7002", {}, {}, false}};
    DRV_REQUESTID id = 12;
    // An accepted park returns its request id, and the result comes later as a completion, here 0.
    ASSERT_EQ(call_->Park(id, LINEPARKMODE_DIRECTED, &to, nullptr), static_cast<LONG>(id));
    EXPECT_EQ(recorder_.CompletionResults(id), std::vector<LONG>{0});
    EXPECT_EQ(FullLine()->LastPark(),
              (std::pair<DWORD, std::u16string>{LINEPARKMODE_DIRECTED, u"7002"}));

    // The parked address "7001" with its NUL takes 10 bytes after the 24-byte fixed part.
    struct Row {
        DWORD total;
        LONG result;   // of linePark
        DWORD needed;  // dwNeededSize afterwards (0: not written)
        std::u16string text;
        std::size_t untouchedFrom;
    };
    // Worked sizes: 24 + 10 = 34 needed. With 64 or 34 bytes the whole string fits. With 33 bytes,
    // one short, only the fixed part is filled: dwNeededSize is 34 and dwStringSize is 0. With 23
    // bytes the fixed part itself does not fit, so the park is refused and nothing from byte 4 on
    // may change.
    const Row rows[] = {
        {64, 0, 34, std::u16string(u"7001\0", 5), 64},
        {34, 0, 34, std::u16string(u"7001\0", 5), 34},
        {33, 0, 34, u"", 24},  // the fixed part only, and the size it needs
        {23, LINEERR_STRUCTURETOOSMALL, 0, u"", 4},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.total);
        CanaryBuffer buffer(row.total);
        auto* address = buffer.As<VARSTRING>();
        // A fresh request id for each row, so CompletionResults sees only this row's park.
        ++id;
        const LONG result = call_->Park(id, LINEPARKMODE_NONDIRECTED, nullptr, address);
        // A refused park answers at once with the error; it has no request id and no completion to
        // check.
        if (row.result != 0) {
            EXPECT_EQ(result, row.result);
            EXPECT_TRUE(buffer.UntouchedFrom(row.untouchedFrom));
            continue;
        }
        ASSERT_EQ(result, static_cast<LONG>(id));
        EXPECT_EQ(recorder_.CompletionResults(id), std::vector<LONG>{0});
        EXPECT_EQ(address->dwNeededSize, row.needed);
        EXPECT_EQ(address->dwStringFormat, STRINGFORMAT_UNICODE);
        // dwStringSize counts bytes: five UTF-16 units, "7001" and its NUL, take 10.
        EXPECT_EQ(address->dwStringSize, row.text.size() * 2);
        if (!row.text.empty()) {
            EXPECT_EQ(buffer.Text(address->dwStringOffset, address->dwStringSize), row.text);
        }
        EXPECT_TRUE(buffer.UntouchedFrom(row.untouchedFrom));
    }
}

TEST_F(CallOperationsTest, AParkIsRefusedWithoutItsFeatureModeOrAddress) {
    VARSTRING address{sizeof(VARSTRING), 0, 0, 0, 0, 0};
    const DialAddressList none;
    // A call still in OFFERING lacks the park feature, so it is refused before its mode or buffer
    // is looked at.
    RefPtr<CTSPICallAppearance> offered = IncomingCall(reinterpret_cast<HTAPICALL>(0xD401));
    offered->SetCallState(LINECALLSTATE_OFFERING);
    struct Row {
        const char* name;
        std::function<LONG()> park;
        LONG result;
    };
    const Row rows[] = {
        {"a call that cannot park",
         [&] { return offered->Park(1, LINEPARKMODE_NONDIRECTED, nullptr, &address); },
         LINEERR_OPERATIONUNAVAIL},
        {"no mode", [&] { return call_->Park(2, 0, nullptr, &address); }, LINEERR_INVALPARKMODE},
        {"a mode the address lacks", [&] { return call_->Park(3, 0x4, nullptr, &address); },
         LINEERR_INVALPARKMODE},
        {"an empty list", [&] { return call_->Park(4, LINEPARKMODE_DIRECTED, &none, nullptr); },
         LINEERR_INVALADDRESS},
        {"non-directed without a buffer",
         [&] { return call_->Park(5, LINEPARKMODE_NONDIRECTED, nullptr, nullptr); },
         LINEERR_INVALPOINTER},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.park(), row.result);
    }
    // No refusal left a request queued on the line.
    EXPECT_EQ(Line()->GetRequestCount(), 0u);
}

TEST_F(CallOperationsTest, SettersTellTapiOnAChangeOrAlwaysAsEachOneSays) {
    const BYTE flow[] = {1, 2, 3};
    struct Row {
        const char* name;
        std::function<void()> set;
        DWORD bit;
        std::size_t told;
    };
    // Treatment is reported only when it changes, while flow specifications are reported even when
    // they are the same. Setting terminal modes on a terminal the call does not have is still
    // reported, and releasing user-user information when none is held reports nothing.
    const Row rows[] = {
        {"treatment", [&] { call_->SetTreatment(5); }, LINECALLINFOSTATE_TREATMENT, 1},
        {"the same treatment", [&] { call_->SetTreatment(5); }, LINECALLINFOSTATE_TREATMENT, 0},
        {"monitored media", [&] { call_->SetMonitorMediaModes(LINEMEDIAMODE_UNKNOWN); },
         LINECALLINFOSTATE_MONITORMODES, 1},
        {"flow specifications", [&] { call_->SetFlowSpecs(flow, 3, nullptr, 0); },
         LINECALLINFOSTATE_QOS, 1},
        {"the same flow specifications", [&] { call_->SetFlowSpecs(flow, 3, nullptr, 0); },
         LINECALLINFOSTATE_QOS, 1},
        {"a terminal comes", [&] { call_->OnTerminalCountChange(true, 0, 0x3); },
         LINECALLINFOSTATE_TERMINAL, 1},
        {"its modes grow", [&] { call_->SetTerminalModes(0, 0x4, true); },
         LINECALLINFOSTATE_TERMINAL, 1},
        {"and shrink", [&] { call_->SetTerminalModes(0, 0x1, false); }, LINECALLINFOSTATE_TERMINAL,
         1},
        {"a terminal the call lacks", [&] { call_->SetTerminalModes(5, 0x1, true); },
         LINECALLINFOSTATE_TERMINAL, 1},
        {"user-user information to release, none held", [&] { call_->ReleaseUserUserInfo(); },
         LINECALLINFOSTATE_USERUSERINFO, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Counting before and after each setter keeps events from earlier rows out of each row's
        // check.
        const std::size_t before = CallInfoEvents(row.bit);
        row.set();
        EXPECT_EQ(CallInfoEvents(row.bit), before + row.told);
    }
    const LINECALLINFO info = call_->GetCallInfo();
    EXPECT_EQ(info.dwCallTreatment, 5u);
    EXPECT_EQ(info.dwMonitorMediaModes, LINEMEDIAMODE_UNKNOWN);
    EXPECT_EQ(call_->GetBlock(CTSPICallAppearance::Block::kSendingFlowspec).GetSize(), 3u);
    // Terminal 0 came with modes 0x3, grew by 0x4 to 0x7, then lost 0x1, which leaves 0x6.
    EXPECT_EQ(call_->GetTerminalModes(), std::vector<DWORD>{0x6});
    // A completed lineSetTerminal of the call sets the call's modes.
    auto* terminal = new RTSetTerminal(Line(), Address(), call_.Get(), 19, 0x1, 0, true);
    Line()->CompleteRequest(terminal, 0, false, false);
    terminal->Release();
    EXPECT_EQ(call_->GetTerminalModes(), std::vector<DWORD>{0x7});
    // With the terminal gone, the call's list of terminal modes is empty.
    call_->OnTerminalCountChange(false, 0, 0);
    EXPECT_TRUE(call_->GetTerminalModes().empty());
    EXPECT_EQ(call_->DevSpecific(1, nullptr, 0), LINEERR_OPERATIONUNAVAIL);
}

TEST_F(CallOperationsTest, ACallOffersItselfWithItsHandleUntilTapiTakesIt) {
    tapi::CallbackRouter::SetAnswerNewCalls(false);
    RefPtr<CTSPICallAppearance> call = IncomingCall(nullptr);
    call->SetCallState(LINECALLSTATE_OFFERING);
    // SendNewCall returns false while TAPI refuses the call, and true once TAPI takes it.
    EXPECT_FALSE(call->SendNewCall());
    tapi::CallbackRouter::SetAnswerNewCalls(true);
    EXPECT_TRUE(call->SendNewCall());
    const auto offers = recorder_.Filter([](const tapi::HostEvent& event) {
        return event.message == LINE_NEWCALL && event.new_call != nullptr;
    });
    ASSERT_EQ(offers.size(), 1u);
    EXPECT_EQ(call->GetCallHandle(), offers[0].new_call);
    // LINE_NEWCALL carries the driver's call handle in its first parameter, and TAPI's handle
    // comes back as new_call.
    EXPECT_EQ(reinterpret_cast<HDRVCALL>(offers[0].param1), ToCallHandle(call.Get()));
    EXPECT_NE(call->GetCallFeatures() & LINECALLFEATURE_ANSWER, 0u);
    // Known to TAPI, or IDLE: nothing to offer.
    const std::size_t newCalls = recorder_.Count(tapi::IsLineMessage(LINE_NEWCALL));
    // Once TAPI holds the call, SendNewCall still returns true but sends no second LINE_NEWCALL.
    EXPECT_TRUE(call->SendNewCall());
    EXPECT_EQ(recorder_.Count(tapi::IsLineMessage(LINE_NEWCALL)), newCalls);
}

}  // namespace
}  // namespace vxtest
