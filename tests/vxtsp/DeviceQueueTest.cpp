// The outgoing queue without a session: what is queued, and what a make-call's time-out purges.
#include <gtest/gtest.h>

#include <vector>

#include "framework/CTSPICallAppearance.h"
#include "framework/CTSPIRequest.h"
#include "framework/RefPtr.h"
#include "tests/support/ScopedMachineRoot.h"
#include "vxtsp/CvxtspDevice.h"

namespace {

using kx::proto::message::ClientMessage;

// A make-call request tied to `call` and to no line; Adopt takes over the new object's first
// reference, so the test's pointer alone holds a count of 1.
RefPtr<CTSPIRequest> MakeCallRequest(CTSPICallAppearance* call) {
    return RefPtr<CTSPIRequest>::Adopt(new CTSPIRequest(RequestType::kMakeCall, nullptr, call, 0));
}

// Every dial here carries id 99; without a session SendOrQueue still returns 0, as the first test
// checks.
ClientMessage DialTo(const char* target) {
    ClientMessage envelope;
    envelope.set_id(99);
    envelope.mutable_dial()->set_target(target);
    return envelope;
}

class DeviceQueueTest : public ::testing::Test {
protected:
    // Calls that have seen no channel event yet: all with call id 0.
    RefPtr<CTSPICallAppearance> NewCall() {
        return RefPtr<CTSPICallAppearance>::Adopt(new CTSPICallAppearance);
    }

    vxtest::ScopedMachineRoot root_;
    // Declared after root_, so the device is destroyed before the scoped machine root it may rely
    // on.
    RefPtr<CvxtspDevice> device_ = RefPtr<CvxtspDevice>::Adopt(new CvxtspDevice);
};

TEST_F(DeviceQueueTest, WithoutSessionMessagesAreQueuedWithoutIdAndHoldTheirRequest) {
    auto call = NewCall();
    auto request = MakeCallRequest(call.Get());
    ClientMessage dial = DialTo("201");
    EXPECT_EQ(device_->SendOrQueue(dial, request.Get(), {}), 0u);
    EXPECT_EQ(device_->GetQueuedMessageCount(), 1u);
    EXPECT_EQ(request->RefCount(), 2);  // ours and the queue's
    device_->PurgeQueuedMessages(request.Get());
    EXPECT_EQ(device_->GetQueuedMessageCount(), 0u);
    EXPECT_EQ(request->RefCount(), 1);
}

// Both calls share call id 0, yet only the first call's messages go: the purge matches the
// request's call object, not its call id.
TEST_F(DeviceQueueTest, APurgeRemovesOnlyTheMessagesOfTheRequestsOwnCall) {
    auto first = NewCall();
    auto second = NewCall();
    ASSERT_EQ(first->GetCallID(), second->GetCallID());  // neither has a call id yet
    auto dialFirst = MakeCallRequest(first.Get());
    auto dialSecond = MakeCallRequest(second.Get());
    auto holdFirst =
        RefPtr<CTSPIRequest>::Adopt(new CTSPIRequest(RequestType::kHold, nullptr, first.Get(), 0));
    ClientMessage a = DialTo("201");
    ClientMessage b = DialTo("202");
    ClientMessage c = DialTo("203");
    device_->SendOrQueue(a, dialFirst.Get(), {});
    device_->SendOrQueue(b, dialSecond.Get(), {});
    device_->SendOrQueue(c, holdFirst.Get(), {});
    ASSERT_EQ(device_->GetQueuedMessageCount(), 3u);

    // Of the three queued, a and c belong to the first call and are dropped; only b stays, so the
    // count goes from 3 to 1.
    device_->PurgeQueuedMessages(dialFirst.Get());
    EXPECT_EQ(device_->GetQueuedMessageCount(), 1u);
    EXPECT_EQ(dialSecond->RefCount(), 2);  // still queued
    EXPECT_EQ(dialFirst->RefCount(), 1);
    EXPECT_EQ(holdFirst->RefCount(), 1);
}

TEST_F(DeviceQueueTest, DestructionReleasesTheQueuedRequestsUnsent) {
    auto call = NewCall();
    auto request = MakeCallRequest(call.Get());
    ClientMessage dial = DialTo("201");
    device_->SendOrQueue(dial, request.Get(), {});
    // Dropping the fixture's device reference destroys the device, which must give back the
    // queue's reference to the request without sending the dial.
    device_.Reset();
    EXPECT_EQ(request->RefCount(), 1);
}

}  // namespace
