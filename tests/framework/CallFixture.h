// A provider started the way TAPI starts it, whose lines have one address each and run their
// call requests at once, with the exported-function mask of the built provider library; the
// TAPI host's callbacks record every event. Calls are driven as the provider's server side
// would drive them (SetCallState) and asked for through the TSPI exports as TAPI would.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "framework/CTSPIAddressInfo.h"
#include "framework/CTSPICallAppearance.h"
#include "framework/CTSPIDevice.h"
#include "framework/CTSPILineConnection.h"
#include "framework/CTSPIRequest.h"
#include "framework/DynamicCreate.h"
#include "framework/ExportSupport.h"
#include "framework/LiveObjectTable.h"
#include "framework/RefPtr.h"
#include "platform/Module.h"
#include "platform/Registry.h"
#include "tapi/Tspi.h"
#include "tapi/host/CallbackRouter.h"
#include "tapi/host/EventRecorder.h"
#include "tests/framework/FrameworkTestObjects.h"
#include "tests/support/ScopedMachineRoot.h"
#include "tests/support/TapiStart.h"
#include "tests/support/TestProviderProfile.h"

namespace vxtest {

// A request table: the rows of `parts`, one after the other, and the row that ends it.
template <std::size_t... N>
constexpr auto RequestTable(const std::array<CTSPIConnection::RequestMapEntry, N>&... parts) {
    std::array<CTSPIConnection::RequestMapEntry, (N + ... + 0) + 1> table{};
    auto next = table.begin();
    ((next = std::copy(parts.begin(), parts.end(), next)), ...);
    *next = {CTSPIConnection::kEndOfRequestMap, nullptr};
    return table;
}

// One address ("100", "Alice") that takes and places voice calls. lineMakeCall requests stay
// queued (the server side drives the call); drops complete with success and set the call
// IDLE; answer, hold and unhold complete with success (or wait, with `completeRequests` off).
// `refuseRequests` makes the queue refuse; `whileQueueing` lets a test act inside the queue's
// placement step.
class CallTestLine : public CTSPILineConnection {
public:
    static constexpr const char* kClassName = "CallTestLine";
    static inline std::atomic<DWORD> maxActiveCalls{1};

    void InitLine(CTSPIDevice* device, DWORD deviceId, DWORD lineIndex) override {
        CTSPILineConnection::InitLine(device, deviceId, lineIndex);
        AddressSettings settings;
        settings.dialableNumber = u"100";
        settings.name = u"Alice";
        settings.mediaModes = LINEMEDIAMODE_INTERACTIVEVOICE | LINEMEDIAMODE_UNKNOWN;
        settings.bearerModes = LINEBEARERMODE_VOICE;
        settings.maxActiveCalls = maxActiveCalls.load();
        settings.maxOnHoldCalls = 1;
        settings.maxOnHoldPendingCalls = 1;
        CreateAddress(settings);
        SetDeviceStatusFlags(LINEDEVSTATUSFLAGS_CONNECTED | LINEDEVSTATUSFLAGS_INSERVICE);
    }
    bool CanAddRequest(CTSPIRequest* request, DWORD* position) override {
        if (refuseRequests.load()) return false;
        if (whileQueueing) whileQueueing(request);
        return CTSPILineConnection::CanAddRequest(request, position);
    }
    const RequestMapEntry* GetRequestMap() const override { return kRequests.data(); }

    bool OnDrop(CTSPIRequest* request, const void* /*data*/) {
        if (!request->MarkInProgress()) return false;
        CTSPICallAppearance* call = request->GetCallInfo();
        if (!completeDrops.load()) return false;
        CompleteRequest(request, 0);
        if (call != nullptr) call->SetCallState(LINECALLSTATE_IDLE);
        return false;
    }
    bool OnSucceed(CTSPIRequest* request, const void* /*data*/) {
        if (completeRequests.load() && request->MarkInProgress()) CompleteRequest(request, 0);
        return false;
    }
    bool OnWait(CTSPIRequest* /*request*/, const void* /*data*/) { return false; }

    std::atomic<bool> refuseRequests{false};
    std::atomic<bool> completeDrops{true};
    std::atomic<bool> completeRequests{true};
    // Runs under the line's lock as each request is being queued, after its entry point's
    // checks; set and cleared only while no other thread queues.
    std::function<void(CTSPIRequest*)> whileQueueing;

protected:
    // The rows of this line's request types, with which a line built on it starts its table.
    static constexpr auto kCallRows = std::to_array<RequestMapEntry>({
        {RequestType::kMakeCall, &Handler<CallTestLine, &CallTestLine::OnWait>},
        {RequestType::kDropCall, &Handler<CallTestLine, &CallTestLine::OnDrop>},
        {RequestType::kAnswer, &Handler<CallTestLine, &CallTestLine::OnSucceed>},
        {RequestType::kHold, &Handler<CallTestLine, &CallTestLine::OnSucceed>},
        {RequestType::kUnhold, &Handler<CallTestLine, &CallTestLine::OnSucceed>},
    });

private:
    static constexpr auto kRequests = RequestTable(kCallRows);
};

inline const TDynamicCreate::TFactory<CallTestLine> callTestLineFactory(CallTestLine::kClassName);

// The call-test line, whose agent requests complete with success (or wait, with
// `completeRequests` off).
class AgentTestLine : public CallTestLine {
public:
    static constexpr const char* kClassName = "AgentTestLine";
    const RequestMapEntry* GetRequestMap() const override { return kRequests; }

private:
    static constexpr RequestMapEntry kRequests[] = {
        {RequestType::kSetAgentGroup, &Handler<CallTestLine, &CallTestLine::OnSucceed>},
        {RequestType::kSetAgentState, &Handler<CallTestLine, &CallTestLine::OnSucceed>},
        {RequestType::kSetAgentActivity, &Handler<CallTestLine, &CallTestLine::OnSucceed>},
        {RequestType::kAgentSpecific, &Handler<CallTestLine, &CallTestLine::OnSucceed>},
        {kEndOfRequestMap, nullptr},
    };
};

inline const TDynamicCreate::TFactory<AgentTestLine> agentTestLineFactory(
    AgentTestLine::kClassName);

class CallTestProvider : public TestProvider {
public:
    CallTestProvider() { SetLineClassName(CallTestLine::kClassName); }
    using CServiceProvider::SetCallClassName;
    using CServiceProvider::SetLineClassName;
};

class CallTest : public ::testing::Test {
public:
    static constexpr DWORD kProviderId = 6;
    static constexpr DWORD kLineBase = 30;
    static inline const HTAPILINE kTapiLine = reinterpret_cast<HTAPILINE>(0x7000);

    CallTest() {
        tapi::CallbackRouter::SetAnswerNewCalls(true);
        std::string error;
        const platform::Module library = platform::Module::Load(VXTAPI_LIBRARY_PATH, &error);
        EXPECT_TRUE(library.IsLoaded()) << error;
        provider_.DetectExportedFunctions(library);
    }
    ~CallTest() override {
        if (start_.IsStarted()) start_.Shutdown();
        tapi::CallbackRouter::SetAnswerNewCalls(true);
        CallTestLine::maxActiveCalls.store(1);
    }

    // Starts the provider with `lines` lines built with their defaults.
    void Start(DWORD lines = 1) {
        start_.Start({.lineBase = kLineBase, .lines = lines, .phones = 0});
    }
    LONG Shutdown() { return start_.Shutdown(); }

    // Opens the first line at `version` with the host's event callback.
    HDRVLINE Open(DWORD version = TAPI_CURRENT_VERSION) {
        HDRVLINE handle = nullptr;
        EXPECT_EQ(TSPI_lineOpen(kLineBase, kTapiLine, &handle, version,
                                tapi::CallbackRouter::LineEventCallback()),
                  0);
        return handle;
    }

    CallTestLine* Line() { return static_cast<CallTestLine*>(device_->GetLineByIndex(0)); }
    CTSPIAddressInfo* Address() { return Line()->GetAddress(0); }

    // The call behind a driver handle, with a reference.
    static RefPtr<CTSPICallAppearance> CallOf(HDRVCALL handle) { return CheckCallHandle(handle); }

    // A call of the first address that TAPI knows by `htCall`, as the server side makes one.
    RefPtr<CTSPICallAppearance> IncomingCall(HTAPICALL htCall) {
        CTSPICallAppearance* call = Address()->CreateCallAppearance(
            htCall, 0, LINECALLORIGIN_INBOUND, LINECALLREASON_DIRECT);
        return RefPtr<CTSPICallAppearance>::Share(call);
    }

    // The LINE_CALLSTATE events recorded so far, in order.
    std::vector<tapi::HostEvent> CallStateEvents() const {
        std::vector<tapi::HostEvent> events;
        for (const tapi::HostEvent& event : recorder_.Events()) {
            if (event.kind == tapi::CallbackKind::LineEvent && event.message == LINE_CALLSTATE) {
                events.push_back(event);
            }
        }
        return events;
    }

    ScopedMachineRoot root_;
    CallTestProvider provider_;
    TapiStart start_{provider_, kProviderId};
    tapi::EventRecorder& recorder_ = start_.recorder;
    RefPtr<CTSPIDevice>& device_ = start_.device;
};

}  // namespace vxtest
