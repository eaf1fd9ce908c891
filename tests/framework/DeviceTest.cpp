// The device as TAPI starts it: lines by class name under consecutive device ids, ticks that
// drive their requests, data routing, completions, call hubs, and a shut-down that returns only
// once the device and its lines are gone.
#include "framework/CTSPIDevice.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "framework/CDebugLoggerBase.h"
#include "framework/CServiceProvider.h"
#include "framework/CTSPICallHub.h"
#include "framework/CTSPIPhoneConnection.h"
#include "framework/RequestPayloads.h"
#include "framework/Trace.h"
#include "tapi/TapiLineConstants.h"
#include "tests/framework/DeviceFixture.h"

namespace vxtest {
namespace {

TEST_F(DeviceTest, InitCreatesTheEnumeratedLinesUnderConsecutiveDeviceIds) {
    // Full tracing covers only the start so the "Adding Line" message is recorded.
    SetTraceLevel(0x7FFFFFFF);
    Start(3, 1);
    SetTraceLevel(CDebugLoggerBase::kFollowRegistry);

    ASSERT_EQ(device_->GetLineCount(), 3u);
    // With kLineBase 10, lines get device ids 10, 11 and 12.
    for (DWORD index = 0; index < 3; ++index) {
        SCOPED_TRACE(index);
        CTSPILineConnection* line = device_->GetLineByIndex(index);
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->GetDeviceID(), kLineBase + index);
        EXPECT_EQ(provider_.FindLine(kLineBase + index).Get(), line);
        EXPECT_EQ(device_->FindLineByDeviceID(kLineBase + index), line);
        // A permanent id is the 1-based line number shifted 16 bits, ORed with the provider id.
        // For example, index 2 gives (3 << 16) | 5 = 0x00030005.
        const DWORD permanentId = ((index + 1) << 16) | kProviderId;
        EXPECT_EQ(line->GetPermanentDeviceID(), permanentId);
        EXPECT_EQ(device_->FindLineConnectionByPermanentID(permanentId), line);
        DWORD version = 0;
        // Each new device id must already answer a TSPI call through the provider.
        EXPECT_EQ(TSPI_lineNegotiateTSPIVersion(kLineBase + index, TAPI_VERSION1_0,
                                                TAPI_CURRENT_VERSION, &version),
                  0);
    }
    // Past the last index there is no line, and device id 13 is unknown to the provider.
    EXPECT_EQ(device_->GetLineByIndex(3), nullptr);
    EXPECT_FALSE(provider_.FindLine(kLineBase + 3));
    ASSERT_EQ(device_->GetPhoneCount(), 1u);
    EXPECT_EQ(device_->GetPhoneByIndex(0)->GetDeviceID(), kPhoneBase);
    EXPECT_EQ(device_->FindPhoneConnectionByPermanentID(0x00010005), device_->GetPhoneByIndex(0));
    EXPECT_EQ(device_->FindLineConnectionByPermanentID(0x00010005), device_->GetLineByIndex(0));

    const auto lines = provider_.TraceLines();
    const auto adding = std::ranges::find_if(
        lines, [](const std::u16string& line) { return line.starts_with(u"Adding Line"); });
    ASSERT_NE(adding, lines.end());
    EXPECT_EQ(*adding, u"Adding Line #1 (id a) to device list\n");
}

TEST_F(DeviceTest, ATickRunsTheLinesQueuedRequestToItsCompletion) {
    Start(2, 0);
    DeviceTestLine* line = Line(1);
    // Request id 41 starts on queueing, but its completion only comes from a tick.
    ASSERT_TRUE(line->QueueRequest(MakeRefPtr<RTHold>(line, nullptr, 41)));
    EXPECT_TRUE(recorder_.CompletionResults(41).empty());  // started, waiting

    // A single OnTimer pass ticks every line, not only the one with work, and finishes the hold
    // with result 0.
    device_->OnTimer();  // one pass of the interval timer
    EXPECT_EQ(recorder_.CompletionResults(41), std::vector<LONG>{0});
    EXPECT_EQ(line->Ticks(), 1);
    EXPECT_EQ(Line(0)->Ticks(), 1);

    line->SetFlags(CTSPIConnection::kRemoved);  // a removed line is not ticked
    device_->OnTimer();
    EXPECT_EQ(line->Ticks(), 1);
    EXPECT_EQ(Line(0)->Ticks(), 2);
}

TEST_F(DeviceTest, DataGoesToTheLineOfItsPermanentIdOrToTheFirstLineThatTakesIt) {
    Start(3, 1);
    const int data = 0;
    // 0x00020005 is the second line's permanent id (index 1), so only that line is offered the
    // data.
    device_->ReceiveData(0x00020005, &data);
    EXPECT_EQ(Line(0)->offered.load(), 0);
    EXPECT_EQ(Line(1)->offered.load(), 1);
    EXPECT_EQ(Line(2)->offered.load(), 0);

    Line(1)->takesData = true;
    device_->ReceiveData(0, &data);
    EXPECT_EQ(Line(0)->offered.load(), 1);
    EXPECT_EQ(Line(1)->offered.load(), 2);
    EXPECT_EQ(Line(2)->offered.load(), 0);  // the second line took it

    // An unknown id reaches no line, so the total stays 3.
    device_->ReceiveData(0x00090005, &data);  // nobody has that id
    EXPECT_EQ(Line(0)->offered.load() + Line(1)->offered.load() + Line(2)->offered.load(), 3);
}

TEST_F(DeviceTest, PhonesAreOfferedDataOnlyWhenNoLineTookIt) {
    class CountingPhone : public CTSPIPhoneConnection {
    public:
        // Always takes the data, so a count of offers is also a count of deliveries.
        bool OnUnsolicitedMessage(const void* /*data*/) override {
            offered.fetch_add(1);
            return true;
        }
        std::atomic<int> offered{0};
    };
    Start(2, 0);
    const auto phone = RefPtr<CountingPhone>::Adopt(new CountingPhone);
    device_->AddPhone(phone.Get());
    // The phone is added to the device before it is initialized with kPhoneBase, and only then
    // receives data.
    phone->InitPhone(device_.Get(), kPhoneBase, 0);
    const int data = 0;
    // No line takes data with id 0 here, so the phone is offered it.
    device_->ReceiveData(0, &data);
    EXPECT_EQ(phone->offered.load(), 1);
    Line(0)->takesData = true;
    device_->ReceiveData(0, &data);
    EXPECT_EQ(phone->offered.load(), 1);
    // Its own permanent id goes straight to the phone.
    device_->ReceiveData(phone->GetPermanentDeviceID(), &data);  // the phone's own id
    EXPECT_EQ(phone->offered.load(), 2);
}

TEST_F(DeviceTest, CompletionsReachTapiOnlyWithAnIdAndAgentRequestsGoToTheProxyWhenItsOwn) {
    class ProxyDevice : public CTSPIDevice {
    public:
        bool ProxyResponse(DRV_REQUESTID requestId, LONG result) override {
            answered.push_back({requestId, result});
            return requestId == 900;  // the proxy's own
        }
        std::vector<std::pair<DRV_REQUESTID, LONG>> answered;
    };
    Start(1, 0);
    CTSPILineConnection* line = device_->GetLineByIndex(0);
    // Made without a request id, so its completion is not sent to TAPI. The single AsyncCompletion
    // counted below belongs to request 61.
    const auto internalDrop = RefPtr<RTDropCall>::Adopt(new RTDropCall(line, nullptr));
    device_->OnAsynchRequestComplete(LINEERR_OPERATIONFAILED, internalDrop.Get());
    const auto state = RefPtr<RTSetAgentState>::Adopt(
        new RTSetAgentState(line, nullptr, 61, {LINEAGENTSTATE_READY, 0}));
    device_->OnAsynchRequestComplete(0, state.Get());  // TAPI's own agent request
    EXPECT_EQ(recorder_.CompletionResults(61), std::vector<LONG>{0});
    EXPECT_EQ(recorder_.Count(tapi::IsKind(tapi::CallbackKind::AsyncCompletion)), 1u);

    ProxyDevice proxyDevice;
    // A second device for provider 7 with line base 100 and no lines or phones, using the same
    // completion callback.
    ASSERT_TRUE(proxyDevice.Init(7, 100, 0, 0, 0, nullptr,
                                 tapi::CallbackRouter::CompletionCallback()));
    const auto fromProxy = RefPtr<RTSetAgentActivity>::Adopt(
        new RTSetAgentActivity(line, nullptr, 900, {3}));
    // ProxyResponse returns true for 900, so that completion stops there and never reaches TAPI.
    // For 61 it returns false, and TAPI gets a second result.
    proxyDevice.OnAsynchRequestComplete(0, fromProxy.Get());
    proxyDevice.OnAsynchRequestComplete(0, state.Get());
    EXPECT_TRUE(recorder_.CompletionResults(900).empty());
    EXPECT_EQ(recorder_.CompletionResults(61), (std::vector<LONG>{0, 0}));
    EXPECT_EQ(proxyDevice.answered.size(), 2u);
}

TEST_F(DeviceTest, CallHubsAreSharedByCallIdAndHeldByTheMap) {
    Start(0, 0);
    // Call id 0 gets no hub.
    EXPECT_EQ(device_->GetOrCreateCallHub(0), nullptr);
    CTSPICallHub* hub = device_->GetOrCreateCallHub(0x77);
    ASSERT_NE(hub, nullptr);
    EXPECT_EQ(hub->GetCallID(), 0x77u);
    EXPECT_EQ(device_->GetOrCreateCallHub(0x77), hub);
    EXPECT_NE(device_->GetOrCreateCallHub(0x78), hub);
    // The single reference is the map's own.
    EXPECT_EQ(hub->RefCount(), 1);

    // Stands in for a call holding the hub, so it survives its removal from the map.
    hub->AddRef();  // a call's
    // Removal drops only the map's reference, so the count falls from 2 back to 1.
    device_->RemoveCallHub(0x77, hub);
    EXPECT_EQ(hub->RefCount(), 1);
    EXPECT_NE(device_->GetOrCreateCallHub(0x77), hub);  // a new one
    // The id now names the newer hub, and a removal naming the old pointer leaves that entry
    // alone.
    device_->RemoveCallHub(0x77, hub);                   // names another hub now: kept
    hub->Release();
}

TEST_F(DeviceTest, PermanentIdsMoveInTheMap) {
    Start(2, 0);
    CTSPILineConnection* line = device_->GetLineByIndex(0);
    // MapPermanentLineID(old, new, line): going from 0 to 5 adds an entry. Going from 5 to 0
    // removes it without ever storing 0.
    device_->MapPermanentLineID(0, 5, line);
    EXPECT_EQ(device_->FindLineConnectionByPermanentID(5), line);
    device_->MapPermanentLineID(5, 0, line);
    EXPECT_EQ(device_->FindLineConnectionByPermanentID(5), nullptr);
    EXPECT_EQ(device_->FindLineConnectionByPermanentID(0), nullptr);
    // An entry is removed only by its own line.
    device_->MapPermanentLineID(0x00010005, 0, device_->GetLineByIndex(1));
    EXPECT_EQ(device_->FindLineConnectionByPermanentID(0x00010005), line);

    // Setting the id moves the line's map entry from 0x00010005 to 0x1234.
    line->SetPermanentLineID(0x1234);
    EXPECT_EQ(device_->FindLineConnectionByPermanentID(0x1234), line);
    EXPECT_EQ(device_->FindLineConnectionByPermanentID(0x00010005), nullptr);
}

TEST_F(DeviceTest, LinesGoInAndOutOfServiceTogether) {
    Start(2, 0);
    // Both flags are set on each line: CONNECTED and INSERVICE.
    device_->SetLinesInService(true);
    for (std::size_t index = 0; index < 2; ++index) {
        SCOPED_TRACE(index);
        EXPECT_EQ(Line(index)->GetDevStatusFlags(),
                  LINEDEVSTATUSFLAGS_CONNECTED | LINEDEVSTATUSFLAGS_INSERVICE);
        EXPECT_EQ(Line(index)->recalculations.load(), 3);  // one per flag, then once more
    }
    Line(0)->SetDeviceStatusFlags(Line(0)->GetDevStatusFlags() | LINEDEVSTATUSFLAGS_MSGWAIT);
    device_->SetLinesInService(false);
    EXPECT_EQ(Line(0)->GetDevStatusFlags(), LINEDEVSTATUSFLAGS_MSGWAIT);
    EXPECT_EQ(Line(1)->GetDevStatusFlags(), 0u);
}

TEST_F(DeviceTest, ShutdownReturnsOnceTheDeviceAndItsLinesAreGone) {
    // The counters are static and outlive earlier tests, so they are zeroed before this start.
    DeviceTestLine::destroyed = 0;
    DeviceTestLine::destroyedAfterShutdownEvent = 0;
    Start(3, 1);
    const std::shared_ptr<platform::Event> shutdownEvent = device_->GetShutdownEvent();
    EXPECT_FALSE(shutdownEvent->IsSet());

    ASSERT_EQ(Shutdown(), 0);
    EXPECT_TRUE(shutdownEvent->IsSet());
    EXPECT_EQ(DeviceTestLine::destroyed.load(), 3);
    // The event comes after the lines: nothing of the device remains once it is set.
    EXPECT_EQ(DeviceTestLine::destroyedAfterShutdownEvent.load(), 0);
    // Each line left the provider's map when it went.
    for (DWORD id = kLineBase; id < kLineBase + 3; ++id) {
        // The provider's map no longer returns any of ids 10 to 12, nor the phone at 20.
        EXPECT_EQ(provider_.GetLineByDeviceID(id), nullptr);
    }
    EXPECT_EQ(provider_.GetPhoneByDeviceID(kPhoneBase), nullptr);
}

TEST_F(DeviceTest, ALineHeldElsewhereOutlivesItsDeviceWithoutReachingBack) {
    Start(2, 0);
    // Share adds a reference, so this line outlives the shut-down.
    RefPtr<CTSPILineConnection> held = RefPtr<CTSPILineConnection>::Share(device_->GetLineByIndex(1));
    ASSERT_EQ(Shutdown(), 0);
    // After the device is gone, the line reports permanent id 0 instead of reaching into its freed
    // device.
    EXPECT_EQ(held->GetPermanentDeviceID(), 0u);
    held.Reset();  // AddressSanitizer reports any use of the freed device
    EXPECT_EQ(provider_.GetLineByDeviceID(kLineBase + 1), nullptr);
}

TEST_F(DeviceTest, AgentDataIsReadByIndexAndEmptyPastTheEnd) {
    Start(0, 0);
    device_->AddAgentGroup({.groupId = {1, 2, 3, 4}, .name = u"Sales"});
    device_->AddAgentActivity({.activityId = 9, .name = u"Lunch"});
    // Extension ids hold four values, so index 3 is the last one, 8.
    device_->AddAgentSpecificExtensionID({5, 6, 7, 8});
    EXPECT_EQ(device_->GetAgentGroupCount(), 1u);
    EXPECT_EQ(device_->GetAgentGroup(0)->name, u"Sales");
    EXPECT_EQ(device_->GetAgentActivity(0)->activityId, 9u);
    EXPECT_EQ((*device_->GetAgentSpecificExtensionID(0))[3], 8u);
    // An index past the end yields an empty result rather than failing.
    EXPECT_FALSE(device_->GetAgentGroup(1));
    EXPECT_FALSE(device_->GetAgentActivity(1));
    EXPECT_FALSE(device_->GetAgentSpecificExtensionID(1));
}

}  // namespace
}  // namespace vxtest
