// The call tests' lines: one address that takes and places voice calls, and the same line with
// agent requests.
#pragma once

#include <array>
#include <atomic>
#include <functional>

#include "framework/CTSPIAddressInfo.h"
#include "framework/CTSPICallAppearance.h"
#include "framework/CTSPIDevice.h"
#include "framework/CTSPILineConnection.h"
#include "framework/CTSPIRequest.h"
#include "framework/DynamicCreate.h"
#include "tapi/TapiLineConstants.h"
#include "tests/support/lines/RequestTable.h"

namespace vxtest {

// One address ("100", "Alice") that takes and places voice calls. lineMakeCall requests stay
// queued (the server side drives the call); drops complete with success and set the call
// IDLE; answer, hold and unhold complete with success (or wait, with `completeRequests` off).
// `refuseRequests` makes the queue refuse; `whileQueueing` lets a test act inside the queue's
// placement step.
// Made by the device by class name and held by the framework's references, like any line.
// Thread-safe: its switches are atomic, but for `whileQueueing` (see there).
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

}  // namespace vxtest
