// A provider started the way TAPI starts it, with the TAPI host's completion callback, and a
// line made by class name whose request-handler table the queue tests drive.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <vector>

#include "framework/CTSPIConnection.h"
#include "framework/CTSPIDevice.h"
#include "framework/CTSPIRequest.h"
#include "framework/DynamicCreate.h"
#include "framework/RefPtr.h"
#include "tapi/Tspi.h"
#include "tapi/host/CallbackRouter.h"
#include "tapi/host/EventRecorder.h"
#include "tests/framework/FrameworkTestObjects.h"
#include "tests/support/ScopedMachineRoot.h"
#include "tests/support/lines/QueueTestLine.h"

namespace vxtest {

// A request of any type that counts its failures.
class TestRequest : public CTSPIRequest {
public:
    TestRequest(RequestType type, CTSPIConnection* connection, DRV_REQUESTID requestId,
                CTSPICallAppearance* call = nullptr)
        : CTSPIRequest(type, connection, call, requestId) {}

    // Interface
    void OnFailure(LONG result) override {
        failures.fetch_add(1);
        lastFailure.store(result);
    }

    std::atomic<int> failures{0};
    std::atomic<LONG> lastFailure{0};
};

class RequestQueueTest : public ::testing::Test {
protected:
    static constexpr DWORD kProviderId = 31;
    static constexpr DWORD kLineId = 4;

    RequestQueueTest() {
        attachment_ = tapi::CallbackRouter::Attach(recorder_);
        DWORD options = 0;
        EXPECT_EQ(TSPI_providerInit(TAPI_CURRENT_VERSION, kProviderId, kLineId, 0, 1, 0,
                                    tapi::CallbackRouter::CompletionCallback(), &options),
                  0);
        device_ = provider_.FindDevice(kProviderId);
        line_ = static_cast<QueueTestLine*>(
            TDynamicCreate::CreateObjectByName(QueueTestLine::kClassName));
        line_->Init(device_.Get(), kLineId);
    }
    ~RequestQueueTest() override {
        line_->Release();
        device_.Reset();
        TSPI_providerShutdown(TAPI_CURRENT_VERSION, kProviderId);
    }

    // A new request; the test keeps a reference of its own besides the one it queues.
    RefPtr<TestRequest> NewRequest(RequestType type, DRV_REQUESTID requestId) {
        return RefPtr<TestRequest>::Adopt(new TestRequest(type, line_, requestId));
    }
    bool Queue(const RefPtr<TestRequest>& request) {
        return line_->QueueRequest(RefPtr<CTSPIRequest>::Share(request.Get()));  // the queue's
    }
    std::vector<CTSPIRequest*> QueuedRequests() {
        std::vector<CTSPIRequest*> queued;
        while (RefPtr<CTSPIRequest> head = line_->GetCurrentRequest()) {
            queued.push_back(head.Get());
            line_->RemoveRequest(head.Get());
        }
        // Put them back in order (the queue keeps its references throughout).
        for (CTSPIRequest* request : queued) line_->InsertRequest(request, CTSPIConnection::kQueueEnd);
        return queued;
    }
    // The results TAPI was told for the request id, in order.
    std::vector<LONG> CompletionsOf(DRV_REQUESTID requestId) const {
        return recorder_.CompletionResults(requestId);
    }
    std::size_t CompletionCount() const {
        return recorder_.Count(tapi::IsKind(tapi::CallbackKind::AsyncCompletion));
    }

    ScopedMachineRoot root_;
    TestProvider provider_;
    tapi::EventRecorder recorder_;
    std::optional<tapi::CallbackRouter::Attachment> attachment_;
    RefPtr<CTSPIDevice> device_;
    QueueTestLine* line_ = nullptr;
};

}  // namespace vxtest
