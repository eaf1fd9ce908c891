// The built provider library as the TAPI host loads it, against the simulator carrying the calls
// on its channel model: alice (200) and bob (201) as its two lines.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "client/ApiTokenStore.h"
#include "legacy.pb.h"
#include "message.pb.h"
#include "tapi/TapiLineConstants.h"
#include "tapi/TapiMessages.h"
#include "tapi/TapiStructs.h"
#include "tapi/TapiVersions.h"
#include "tapi/host/TapiHost.h"
#include "tapi/host/TapiHostAddress.h"
#include "tapi/host/TapiNames.h"
#include "tests/support/TestUserSettings.h"
#include "tests/vxtsp/ProviderUnderTest.h"
#include "tests/vxtsp/SessionMachine.h"
#include "tools/simsession/ChannelModel.h"

namespace vxtsptest {

using Member = kx::proto::message::ClientMessage::MsgCase;
using tapi::HostEvent;

inline HTAPILINE LineHandle(DWORD index) {
    return reinterpret_cast<HTAPILINE>(std::uintptr_t{0x1000} + index);
}

inline const HTAPICALL kOutgoing = reinterpret_cast<HTAPICALL>(std::uintptr_t{0x6001});

// The "hangup" of an outbound channel of `user` that no call has: the user's line takes it,
// runs its head request's handler with it and changes no call. A marker in the stream: whatever
// the socket carries after it is read after it has been handled.
inline kx::proto::message::ServerMessage StrayHangupOf(const std::string& user) {
    kx::proto::message::ServerMessage message;
    kx::proto::legacy::ChannelEvent& event = *message.mutable_channelevent();
    event.set_eventtype("hangup");
    event.set_username(user);
    event.set_outbound(true);
    event.set_device("SIP/" + user + "-stray");
    event.set_eventid("ev-stray");
    event.set_phonecallid(9999);
    event.set_sourcenumber("1");
    event.set_targetnumber("2");
    return message;
}

// alice (200) and bob (201) on the simulator's channel model and as the provider's two lines.
class LoadedProviderCallTest : public ::testing::Test {
protected:
    LoadedProviderCallTest() {
        machine_.InstallProvider(kProviderFile, VXTAPI_LIBRARY_PATH);
        machine_.WriteSettings(kInstallationId, 2);
        EXPECT_TRUE(vxtest::WriteTestUser(u"korvexTessivarTAPI", 0, u"alice", u"200", u"Alice"));
        EXPECT_TRUE(vxtest::WriteTestUser(u"korvexTessivarTAPI", 1, u"bob", u"201", u"Bob"));
        model_ = std::make_shared<vxsim::ChannelModel>(
            std::vector<vxsim::ModelUser>{{"alice", "Alice", "200"}, {"bob", "Bob", "201"}});
        machine_.Sessions().SetChannelModel(model_);
        EXPECT_TRUE(korvex::WriteApiToken(machine_.LoginToken()));
    }
    ~LoadedProviderCallTest() override {
        if (host_ && started_) host_->Shutdown(TAPI_CURRENT_VERSION, kProviderId);
        host_.reset();
    }

    // Loads and starts the provider and opens both lines, detecting voice calls.
    void Start() {
        std::string error;
        host_ = tapi::TapiHost::Load(kProviderFile, &error);
        ASSERT_NE(host_, nullptr) << error;
        const tapi::Enumeration enumeration = host_->EnumDevices(kProviderId);
        ASSERT_EQ(enumeration.lines, 2u);
        const tapi::InitOutcome init =
            host_->Init({.provider_id = kProviderId, .lines = enumeration.lines});
        ASSERT_EQ(init.result, 0) << tapi::ResultName(init.result);
        started_ = true;
        for (DWORD index = 0; index < 2; ++index) {
            const tapi::LineOpened opened =
                tapi::OpenLine(*host_, index, LineHandle(index), TAPI_CURRENT_VERSION);
            ASSERT_EQ(opened.result, 0);
            lines_.push_back(opened.handle);
            ASSERT_EQ(
                host_->SetDefaultMediaDetection(opened.handle, LINEMEDIAMODE_INTERACTIVEVOICE), 0);
        }
    }
    void WaitForSession(std::size_t session = 1) {
        ASSERT_TRUE(
            machine_.Sessions().WaitFor(Member::kGetChannelListEventsRequest, kWatchdog, session));
    }

    // What a person does at the server's side: its channel events go to the client.
    void Server(const vxsim::ModelOutcome& outcome) {
        ASSERT_FALSE(outcome.Failed()) << outcome.failure;
        for (const auto& event : outcome.events) {
            kx::proto::message::ServerMessage message;
            *message.mutable_channelevent() = event;
            ASSERT_TRUE(machine_.Sessions().Send(message));
        }
    }

    bool WaitForCallState(HTAPICALL call, DWORD state,
                          std::chrono::milliseconds timeout = kWatchdog) {
        return host_->Events()
            .WaitFor(
                [call, state](const HostEvent& event) {
                    return event.kind == tapi::CallbackKind::LineEvent && event.call == call &&
                           event.message == LINE_CALLSTATE && event.param1 == state;
                },
                timeout)
            .has_value();
    }
    std::vector<LONG> WaitForCompletion(DRV_REQUESTID requestId) {
        host_->Events().WaitFor(tapi::IsCompletionOf(requestId), kWatchdog);
        return host_->Events().CompletionResults(requestId);
    }
    std::size_t NewCalls() const {
        return host_->Events().Count(tapi::IsLineMessage(LINE_NEWCALL));
    }
    DWORD CallStateNow(HDRVCALL call) {
        return tapi::GetCallStatus(*host_, call).Fixed<LINECALLSTATUS>().dwCallState;
    }
    DWORD LineStatusFlags(DWORD index) {
        return tapi::GetLineDevStatus(*host_, lines_.at(index))
            .Fixed<LINEDEVSTATUS>()
            .dwDevStatusFlags;
    }

    // The n-th call offered (from 1): TAPI's and the provider's handles.
    struct OfferedCall {
        HTAPICALL call = nullptr;
        HDRVCALL hdCall = nullptr;
    };
    OfferedCall WaitForOffered(std::size_t n) {
        const auto isNewCall = tapi::IsLineMessage(LINE_NEWCALL);
        EXPECT_TRUE(host_->Events().WaitForCount(isNewCall, n, kWatchdog));
        const std::vector<HostEvent> offered = host_->Events().Filter(isNewCall);
        if (offered.size() < n) return {};
        return {offered[n - 1].new_call, reinterpret_cast<HDRVCALL>(offered[n - 1].param1)};
    }
    // Waits until the call's caller id has changed `count` times: that many ringing events of
    // distinct callers have reached it.
    bool WaitForCallerIds(HTAPICALL call, std::size_t count) {
        return host_->Events().WaitForCount(
            [call](const HostEvent& event) {
                return event.kind == tapi::CallbackKind::LineEvent && event.call == call &&
                       event.message == LINE_CALLINFO &&
                       (event.param1 & LINECALLINFOSTATE_CALLERID) != 0;
            },
            count, kWatchdog);
    }
    // Rings alice from a number of her own: a phone call and channel of its own at the server.
    kx::proto::legacy::ChannelEvent RingAlice() {
        const vxsim::ModelOutcome outcome =
            model_->Ring("alice", "030555" + std::to_string(++ringNumber_), "Caller");
        Server(outcome);
        return outcome.events.empty() ? kx::proto::legacy::ChannelEvent() : outcome.events.front();
    }
    // Sends the event again as it was (a channel that rings again after its hangup).
    void Resend(const kx::proto::legacy::ChannelEvent& event) {
        kx::proto::message::ServerMessage message;
        *message.mutable_channelevent() = event;
        ASSERT_TRUE(machine_.Sessions().Send(message));
    }

    // Places a call from alice to bob's extension and waits until it is connected.
    HDRVCALL ConnectedCallFromAlice(DRV_REQUESTID requestId) {
        const tapi::CallOutcome placed = host_->MakeCall(requestId, lines_[0], kOutgoing, u"201");
        EXPECT_EQ(placed.result, static_cast<LONG>(requestId));
        EXPECT_EQ(WaitForCompletion(requestId), std::vector<LONG>{0});
        Server(model_->Answer("bob"));
        EXPECT_TRUE(WaitForCallState(kOutgoing, LINECALLSTATE_CONNECTED));
        return placed.call;
    }

    SessionMachine machine_;
    std::shared_ptr<vxsim::ChannelModel> model_;
    std::unique_ptr<tapi::TapiHost> host_;
    std::vector<HDRVLINE> lines_;
    bool started_ = false;
    int ringNumber_ = 0;
};

}  // namespace vxtsptest
