// The provider as TAPI runs it (its device, lines and calls, TAPI's callbacks recorded) against
// the telephone-server simulator over TLS, on a machine of its own and a manual clock.
#pragma once

#include <gtest/gtest.h>

#include <bitset>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "client/ApiTokenStore.h"
#include "client/RegistryPaths.h"
#include "framework/CTSPIAddressInfo.h"
#include "framework/CTSPIDevice.h"
#include "framework/CTSPILineConnection.h"
#include "legacy.pb.h"
#include "message.pb.h"
#include "platform/Clock.h"
#include "platform/Registry.h"
#include "tapi/TapiLineConstants.h"
#include "tapi/TapiMessages.h"
#include "tapi/Tspi.h"
#include "tapi/host/CallbackRouter.h"
#include "tapi/host/EventRecorder.h"
#include "tests/support/TapiStart.h"
#include "tests/support/TestUserSettings.h"
#include "tests/vxtsp/SessionMachine.h"
#include "vxtsp/CvxtspCall.h"
#include "vxtsp/CvxtspLine.h"
#include "vxtsp/CvxtspServiceProvider.h"

namespace vxtsptest {

using Member = kx::proto::message::ClientMessage::MsgCase;

// The provider object with the provider's own classes, started through the TSPI exports. The
// test program exports no TSPI function, so the provider is told it offers all of them, as the
// provider library does.
class CallTestProvider : public CvxtspServiceProvider {
public:
    CallTestProvider() { SetExportedFunctionMask(std::bitset<kTspiFunctionCount>().set()); }
    ~CallTestProvider() override { Shutdown(); }
};

// A channel event as the server sends it.
struct ServerChannelEvent {
    std::string eventType;
    std::string userName;
    bool outbound = false;
    std::string device = "SIP/alice-1";
    std::string eventId = "ev-1";
    std::uint64_t phonecallId = 4711;
    std::string sourceNumber;
    std::string sourceName;
    std::string targetNumber;
    std::string targetName;
};

inline ServerChannelEvent EventOf(std::string eventType, std::string userName, bool outbound) {
    ServerChannelEvent event;
    event.eventType = std::move(eventType);
    event.userName = std::move(userName);
    event.outbound = outbound;
    return event;
}

inline kx::proto::message::ServerMessage ChannelEventMessage(const ServerChannelEvent& in) {
    kx::proto::message::ServerMessage message;
    kx::proto::legacy::ChannelEvent& event = *message.mutable_channelevent();
    event.set_eventtype(in.eventType);
    event.set_username(in.userName);
    event.set_outbound(in.outbound);
    event.set_device(in.device);
    event.set_eventid(in.eventId);
    event.set_phonecallid(in.phonecallId);
    event.set_sourcenumber(in.sourceNumber);
    event.set_sourcename(in.sourceName);
    event.set_targetnumber(in.targetNumber);
    event.set_targetname(in.targetName);
    return message;
}

class CallEndToEndTest : public ::testing::Test {
protected:
    static constexpr DWORD kProviderId = 1;
    static constexpr std::chrono::milliseconds kWait = kWatchdog;

    // Settings for one line per user name, a stored token, the provider started, the session
    // up (every line in service) and the lines open, detecting voice calls.
    void Start(const std::vector<std::u16string>& userNames, DWORD doE123 = 0) {
        machine_.WriteSettings(kInstallationId, static_cast<DWORD>(userNames.size()));
        WriteDword(u"doE123", doE123);
        for (std::size_t index = 0; index < userNames.size(); ++index) {
            WriteUser(index, userNames[index], u"20" + std::u16string(1, u'0' + index));
        }
        ASSERT_TRUE(korvex::WriteApiToken(machine_.LoginToken()));
        DWORD lines = 0;
        start_.Start({}, &lines);
        ASSERT_EQ(lines, userNames.size());
        for (DWORD index = 0; index < lines; ++index) {
            HDRVLINE hdLine = nullptr;
            ASSERT_EQ(TSPI_lineOpen(index, LineHandle(index), &hdLine, TAPI_CURRENT_VERSION,
                                    tapi::CallbackRouter::LineEventCallback()),
                      0);
            Line(index)->SetDefaultMediaDetection(LINEMEDIAMODE_INTERACTIVEVOICE);
            // The features follow the in-service flag on the session's thread.
            ASSERT_TRUE(WaitUntil([&] {
                return (Line(index)->GetLineDevStatus().dwLineFeatures & LINEFEATURE_MAKECALL) != 0;
            }));
        }
        // This start's channel-list request shows its session has started (a test may start the
        // provider again on the same simulator).
        ASSERT_TRUE(
            machine_.Sessions().WaitFor(Member::kGetChannelListEventsRequest, kWait, ++starts_));
    }

    static HTAPILINE LineHandle(DWORD index) {
        return reinterpret_cast<HTAPILINE>(std::uintptr_t{0x1000} + index);
    }
    CvxtspLine* Line(std::size_t index = 0) {
        return dynamic_cast<CvxtspLine*>(device_->GetLineByIndex(index));
    }

    // The `occurrence`-th client message of `member` the simulator received.
    kx::proto::message::ClientMessage Received(Member member, std::size_t occurrence = 1) {
        const auto recorded = machine_.Sessions().WaitFor(member, kWait, occurrence);
        EXPECT_TRUE(recorded) << "no message " << member << " #" << occurrence;
        return recorded ? recorded->message : kx::proto::message::ClientMessage();
    }
    std::uint64_t ReceivedId(Member member, std::size_t occurrence = 1) {
        const auto recorded = machine_.Sessions().WaitFor(member, kWait, occurrence);
        return recorded ? recorded->id : 0;
    }

    void Inject(const ServerChannelEvent& event) {
        ASSERT_TRUE(machine_.Sessions().Send(ChannelEventMessage(event)));
    }

    // The results TAPI heard for the request, once at least one arrived.
    std::vector<LONG> WaitForCompletion(DRV_REQUESTID requestId) {
        recorder_.WaitFor(
            [requestId](const tapi::HostEvent& event) {
                return event.kind == tapi::CallbackKind::AsyncCompletion &&
                       event.request_id == requestId;
            },
            kWait);
        return recorder_.CompletionResults(requestId);
    }

    // Waits until TAPI heard LINE_CALLSTATE `state` for the call handle.
    bool WaitForCallState(HTAPICALL htCall, DWORD state) {
        return recorder_
            .WaitFor(
                [htCall, state](const tapi::HostEvent& event) {
                    return event.kind == tapi::CallbackKind::LineEvent && event.call == htCall &&
                           event.message == LINE_CALLSTATE && event.param1 == state;
                },
                kWait)
            .has_value();
    }

    // The LINE_CALLSTATE states TAPI heard for the call handle, in order.
    std::vector<DWORD> CallStates(HTAPICALL htCall) const { return recorder_.CallStates(htCall); }

    // Polls a condition the provider reaches on another thread; false after the watchdog.
    template <typename Condition>
    static bool WaitUntil(Condition&& condition) {
        const auto deadline = std::chrono::steady_clock::now() + kWait;
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    static void WriteDword(std::u16string_view name, DWORD value) {
        platform::RegistryKey key;
        ASSERT_EQ(platform::RegistryKey::Create(korvex::kSettingsKeyPath, key), ERROR_SUCCESS);
        ASSERT_EQ(key.SetDword(name, value), ERROR_SUCCESS);
    }
    static void WriteUser(std::size_t index, std::u16string_view userName,
                          std::u16string_view extension) {
        ASSERT_TRUE(vxtest::WriteTestUser(CvxtspServiceProvider::kProviderName, index, userName,
                                          extension, userName));
    }

    std::size_t starts_ = 0;  // the provider's starts on this machine
    SessionMachine machine_;
    platform::ManualClock clock_{1000, std::chrono::system_clock::now()};
    platform::ScopedClockOverride clockOverride_{clock_};
    CallTestProvider provider_;
    vxtest::TapiStart start_{provider_, kProviderId};
    tapi::EventRecorder& recorder_ = start_.recorder;
    RefPtr<CTSPIDevice>& device_ = start_.device;
};

}  // namespace vxtsptest
