// A provider whose device makes provider lines (with the device's send path recorded instead of
// sent) and provider calls, started the way TAPI starts it, on a manual clock.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "client/IncomingMessages.h"
#include "client/RegistryPaths.h"
#include "framework/CTSPIAddressInfo.h"
#include "framework/CTSPIDevice.h"
#include "framework/CTSPIRequest.h"
#include "framework/DynamicCreate.h"
#include "framework/RefPtr.h"
#include "framework/RequestPayloads.h"
#include "message.pb.h"
#include "platform/Clock.h"
#include "platform/Registry.h"
#include "tapi/Tspi.h"
#include "tapi/host/CallbackRouter.h"
#include "tapi/host/EventRecorder.h"
#include "tests/framework/FrameworkTestObjects.h"
#include "tests/support/ScopedMachineRoot.h"
#include "tests/support/TapiStart.h"
#include "tests/support/TestUserSettings.h"
#include "tests/support/lines/SendRecordingLine.h"
#include "vxtsp/CvxtspCall.h"
#include "vxtsp/CvxtspLine.h"

namespace vxtest {

class LineTestProvider : public TestProvider {
public:
    LineTestProvider() {
        SetLineClassName(SendRecordingLine::kClassName);
        SetCallClassName(CvxtspCall::kClassName);
    }
};

// One configured user.
struct TestUser {
    std::u16string userName;
    std::u16string extension;
    std::optional<std::u16string> displayName;
};

// A channel event as the server sends it.
inline std::shared_ptr<korvex::ChannelEvent> MakeChannelEvent(
    std::u16string eventType, std::u16string userName, bool outbound,
    std::u16string device = u"SIP/alice-1", std::u16string eventId = u"ev-1",
    std::int32_t phonecallId = 4711) {
    auto event = korvex::ChannelEvent::Create();
    event->eventType = std::move(eventType);
    event->userName = std::move(userName);
    event->outbound = outbound;
    event->device = std::move(device);
    event->eventId = std::move(eventId);
    event->phonecallId = phonecallId;
    return event;
}

// The LINE_NEWCALL TAPI heard last: the provider's call handle (param1).
inline HDRVCALL LastNewCall(const tapi::EventRecorder& recorder) {
    HDRVCALL found = nullptr;
    for (const tapi::HostEvent& event : recorder.Events()) {
        if (event.kind == tapi::CallbackKind::LineEvent && event.message == LINE_NEWCALL) {
            found = reinterpret_cast<HDRVCALL>(event.param1);
        }
    }
    return found;
}

class ProviderLineTest : public ::testing::Test {
protected:
    static constexpr DWORD kProviderId = 7;
    static constexpr DWORD kLineBase = 0;
    static constexpr DWORD kRequestTimeoutMs = CvxtspLine::kRequestTimeoutMs;

    // Writes the users' settings, enumerates and starts the provider, opens every line.
    void Start(const std::vector<TestUser>& users, DWORD doE123 = 0) {
        WriteSetting(u"doE123", doE123);
        for (std::size_t index = 0; index < users.size(); ++index) WriteUser(index, users[index]);
        DWORD lineCount = 0;
        // One line per user, built with its defaults (the profile holds no provider data).
        start_.Start(
            {.lineBase = kLineBase, .lines = static_cast<DWORD>(users.size()), .phones = 0},
            &lineCount);
        for (DWORD index = 0; index < lineCount; ++index) {
            HDRVLINE hdLine = nullptr;
            ASSERT_EQ(
                TSPI_lineOpen(kLineBase + index,
                              reinterpret_cast<HTAPILINE>(std::uintptr_t{0x1000} + index), &hdLine,
                              TAPI_CURRENT_VERSION, tapi::CallbackRouter::LineEventCallback()),
                0);
        }
    }

    SendRecordingLine* Line(std::size_t index = 0) {
        return static_cast<SendRecordingLine*>(device_->GetLineByIndex(index));
    }

    // A call placed by TAPI on the line's address: the call, and its make-call request queued
    // (which starts it and sends the dial).
    CvxtspCall* MakeCall(SendRecordingLine* line, std::u16string number, DRV_REQUESTID requestId,
                         HTAPICALL htCall) {
        CTSPIAddressInfo* address = line->GetAddress(0);
        auto* call = dynamic_cast<CvxtspCall*>(address->CreateCallAppearance(
            htCall, 0, LINECALLORIGIN_OUTBOUND, LINECALLREASON_DIRECT));
        EXPECT_NE(call, nullptr);
        DialAddressList addresses;
        if (!number.empty()) addresses.push_back(DIALADDRESS{number, u"", u"", false});
        EXPECT_TRUE(line->QueueRequest(MakeRefPtr<RTMakeCall>(line, call, requestId,
                                                              std::move(addresses), 0,
                                                              CallParamsCopy())));
        return call;
    }

    // A call from 0301234 ringing in for alice on her second channel (SIP/alice-2, phone call
    // 4800) while her first is busy: the call the line offered to TAPI for it (ACCEPTED, a
    // LINE_NEWCALL heard), or null (the failure recorded) when none was.
    CvxtspCall* RingInOnSecondChannel(SendRecordingLine* line) {
        auto incoming =
            MakeChannelEvent(u"ringing", u"alice", false, u"SIP/alice-2", u"in-5", 4800);
        incoming->sourceNumber = u"0301234";
        incoming->targetNumber = u"200";
        EXPECT_TRUE(Deliver(line, incoming));
        CTSPIAddressInfo* address = line->GetAddress(0);
        EXPECT_EQ(address->GetCallCount(), 2u);
        if (address->GetCallCount() != 2u) return nullptr;
        auto* offered = dynamic_cast<CvxtspCall*>(address->GetCallAppearance(1));
        EXPECT_NE(offered, nullptr);
        if (offered == nullptr) return nullptr;
        EXPECT_NE(LastNewCall(recorder_), nullptr);
        EXPECT_EQ(offered->GetCallState(), LINECALLSTATE_ACCEPTED);
        EXPECT_EQ(offered->GetDevice(), u"SIP/alice-2");
        return offered;
    }

    // Offers a server message to the line as the device does (a failure with the id of its
    // envelope); true when the line took it. The line takes no other kind of message.
    static bool Deliver(SendRecordingLine* line, const std::shared_ptr<korvex::Message>& message,
                        std::uint64_t envelopeId = 0) {
        if (const auto* event = dynamic_cast<const korvex::ChannelEvent*>(message.get())) {
            return line->OnServerMessage(vxtsp::LineMessage::Of(*event));
        }
        if (dynamic_cast<const korvex::Failure*>(message.get()) != nullptr) {
            return line->OnServerMessage(vxtsp::LineMessage::FailureAnswering(envelopeId));
        }
        return false;
    }

    // The interval tick after `milliseconds` more have passed.
    void Tick(SendRecordingLine* line, DWORD milliseconds) {
        clock_.AdvanceMs(milliseconds);
        line->OnTimer();
    }

    std::vector<LONG> Completions(DRV_REQUESTID requestId) const {
        return recorder_.CompletionResults(requestId);
    }

    // The LINE_CALLSTATE states TAPI heard for a TAPI call handle, in order.
    std::vector<DWORD> CallStates(HTAPICALL htCall) const { return recorder_.CallStates(htCall); }

    static void WriteSetting(std::u16string_view name, DWORD value) {
        platform::RegistryKey key;
        ASSERT_EQ(platform::RegistryKey::Create(korvex::kSettingsKeyPath, key), ERROR_SUCCESS);
        ASSERT_EQ(key.SetDword(name, value), ERROR_SUCCESS);
    }

    static void WriteUser(std::size_t index, const TestUser& user) {
        ASSERT_TRUE(WriteTestUser(u"TestProvider", index, user.userName, user.extension,
                                  user.displayName));
    }

    ScopedMachineRoot root_;
    platform::ManualClock clock_{1000};
    platform::ScopedClockOverride clockOverride_{clock_};
    LineTestProvider provider_;
    TapiStart start_{provider_, kProviderId};
    tapi::EventRecorder& recorder_ = start_.recorder;
    RefPtr<CTSPIDevice>& device_ = start_.device;
};

}  // namespace vxtest
