// Offering calls TAPI has not been told of: lineSetDefaultMediaDetection, the offer thread's
// retries, and a provider shut down while the offer thread still retries.
#include <gtest/gtest.h>

#include <chrono>

#include "tests/framework/CallFixture.h"
#include "tests/framework/Watchdog.h"

namespace vxtest {
namespace {

class CallOfferTest : public CallTest {
protected:
    void SetUp() override {
        Start();
        line_ = Open();
    }
    // A ringing call the server side made while TAPI would not take it.
    RefPtr<CTSPICallAppearance> UnofferedCall() {
        tapi::CallbackRouter::SetAnswerNewCalls(false);
        RefPtr<CTSPICallAppearance> call = IncomingCall(nullptr);
        call->SetCallState(LINECALLSTATE_OFFERING);
        return call;
    }
    std::size_t NewCalls() const {
        return recorder_.Count(tapi::IsLineMessage(LINE_NEWCALL));
    }

    HDRVLINE line_ = nullptr;
};

TEST_F(CallOfferTest, MediaModesOutsideTheLineAreRefusedAndZeroOffersNothing) {
    RefPtr<CTSPICallAppearance> call = UnofferedCall();
    const std::size_t offered = NewCalls();
    EXPECT_EQ(TSPI_lineSetDefaultMediaDetection(line_, LINEMEDIAMODE_VIDEO),
              LINEERR_INVALMEDIAMODE);
    EXPECT_EQ(TSPI_lineSetDefaultMediaDetection(line_, 0), 0);
    EXPECT_EQ(Line()->GetDefaultMediaDetection(), 0u);
    EXPECT_EQ(NewCalls(), offered);
    EXPECT_EQ(Line()->GetOfferThreadCount(), 0u);
}

TEST_F(CallOfferTest, APendingCallIsOfferedUntilTapiTakesIt) {
    Watchdog watchdog("offering a pending call");
    RefPtr<CTSPICallAppearance> call = UnofferedCall();
    ASSERT_EQ(call->GetCallHandle(), nullptr);
    const std::size_t offered = NewCalls();
    // TAPI refuses the first offer on its own thread; the offer thread retries (its first try
    // may already have run).
    EXPECT_EQ(TSPI_lineSetDefaultMediaDetection(line_, LINEMEDIAMODE_INTERACTIVEVOICE), 0);
    EXPECT_GE(NewCalls(), offered + 1);
    EXPECT_EQ(Line()->GetOfferThreadCount(), 1u);
    tapi::CallbackRouter::SetAnswerNewCalls(true);
    const auto taken = recorder_.WaitFor(
        [](const tapi::HostEvent& event) {
            return event.message == LINE_NEWCALL && event.new_call != nullptr;
        },
        std::chrono::seconds(60));
    ASSERT_TRUE(taken);
    Line()->StopOfferingCalls();
    EXPECT_EQ(call->GetCallHandle(), taken->new_call);
    // Once TAPI holds it, the call is not offered again.
    EXPECT_TRUE(Line()->OfferPendingCalls());
}

TEST_F(CallOfferTest, ACallOfferedLateGetsAHandleTapiCanUse) {
    // The call rang while TAPI refused it; media detection set afterwards offers it again on
    // TAPI's own thread, and the driver handle in LINE_NEWCALL must work in every call export.
    RefPtr<CTSPICallAppearance> call = UnofferedCall();
    tapi::CallbackRouter::SetAnswerNewCalls(true);
    ASSERT_EQ(TSPI_lineSetDefaultMediaDetection(line_, LINEMEDIAMODE_INTERACTIVEVOICE), 0);
    const auto offers = recorder_.Filter([](const tapi::HostEvent& event) {
        return event.message == LINE_NEWCALL && event.new_call != nullptr;
    });
    ASSERT_EQ(offers.size(), 1u);
    const auto handle = reinterpret_cast<HDRVCALL>(offers.front().param1);
    EXPECT_EQ(handle, ToCallHandle(call.Get()));
    DWORD addressId = 99;
    EXPECT_EQ(TSPI_lineGetCallAddressID(handle, &addressId), 0);
    EXPECT_EQ(addressId, 0u);
    EXPECT_EQ(TSPI_lineAnswer(41, handle, nullptr, 0), 41);
    EXPECT_EQ(TSPI_lineDrop(42, handle, nullptr, 0), 42);
    EXPECT_EQ(call->GetCallState(), static_cast<DWORD>(LINECALLSTATE_IDLE));
    EXPECT_EQ(TSPI_lineCloseCall(handle), 0);
    EXPECT_TRUE(call->IsDeleted());
}

TEST_F(CallOfferTest, AShutDownWithinTheRetryWindowLeavesNoThreadOnTheLine) {
    Watchdog watchdog("shutting down while offering");
    RefPtr<CTSPICallAppearance> call = UnofferedCall();
    ASSERT_EQ(TSPI_lineSetDefaultMediaDetection(line_, LINEMEDIAMODE_INTERACTIVEVOICE), 0);
    ASSERT_EQ(Line()->GetOfferThreadCount(), 1u);
    call.Reset();
    // The offer thread would retry for seconds; the shut-down stops and joins it, so nothing
    // touches the line after it goes (AddressSanitizer reports any such use).
    EXPECT_EQ(Shutdown(), 0);
}

}  // namespace
}  // namespace vxtest
