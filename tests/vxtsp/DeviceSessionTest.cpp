// The device's session against the simulator: the cold start, the channel-list replay, and the
// loss of the session with its reconnection. ctest runs every case in a process of its own, so
// message numbers start afresh (the first envelope carries 2).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "client/ApiTokenStore.h"
#include "framework/CTSPIAddressInfo.h"
#include "framework/CTSPICallAppearance.h"
#include "framework/CTSPIRequest.h"
#include "framework/RefPtr.h"
#include "platform/Event.h"
#include "tapi/TapiLineConstants.h"
#include "tests/vxtsp/SessionFixture.h"

namespace vxtsptest {
namespace {

using kx::proto::message::ClientMessage;
using Member = kx::proto::message::ClientMessage::MsgCase;

// The members the simulator received, in order, with their numbers.
std::vector<std::pair<Member, std::uint64_t>> ReceivedMembers(vxsim::WebSocketSessions& sessions) {
    std::vector<std::pair<Member, std::uint64_t>> members;
    for (const auto& message : sessions.Received())
        members.emplace_back(message.member, message.id);
    return members;
}

using DeviceSessionTest = SessionTest;

TEST_F(DeviceSessionTest, ColdStartConnectsStartsTheSessionAndReplaysTheChannels) {
    machine_.SetChannels({"user1", "user0", "someone-else"});
    StartWithUsers(2, "CvxtspDevice");

    const auto session = machine_.Sessions().WaitFor(Member::kCreateSessionRequest, kWatchdog);
    ASSERT_TRUE(session);
    EXPECT_EQ(session->id, 2u);
    const auto upgrades = machine_.Sessions().Upgrades();
    ASSERT_EQ(upgrades.size(), 1u);
    EXPECT_TRUE(upgrades[0].accepted);
    EXPECT_EQ(upgrades[0].subprotocol, "x-ws-authorization, " + token_);
    EXPECT_EQ(upgrades[0].target, "/ws/v1");
    EXPECT_NE(upgrades[0].userAgent.find("inst-42 users=2"), std::string::npos)
        << upgrades[0].userAgent;

    WaitForLinesInService(2);
    const auto channelRequest =
        machine_.Sessions().WaitFor(Member::kGetChannelListEventsRequest, kWatchdog);
    ASSERT_TRUE(channelRequest);
    EXPECT_EQ(channelRequest->id, 3u);
    for (DWORD index = 0; index < 2; ++index) {
        SCOPED_TRACE(index);
        // In service from the start: the session start sets CONNECTED and INSERVICE again, in
        // two steps, and nothing ever took them away.
        const std::vector<DWORD> changes = provider_->Line(index)->FlagChanges();
        ASSERT_EQ(changes.size(), 2u);
        EXPECT_EQ(changes[0] & kInService, kInService);
        EXPECT_EQ(changes[1] & kInService, kInService);
    }

    // Each line takes its own user's channel; the stranger's goes nowhere.
    for (DWORD index = 0; index < 2; ++index) {
        SCOPED_TRACE(index);
        RecordingLine* line = provider_->Line(index);
        ASSERT_TRUE(line->WaitForEvents(1, kWatchdog));
        const auto events = line->Events();
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0]->userName, LineUserName(index));
        EXPECT_EQ(events[0]->eventType, u"ringing");
    }
    EXPECT_TRUE(provider_->Device()->IsInSession());
    EXPECT_EQ(provider_->Stop(), 0);
    const std::vector<std::u16string> texts = machine_.EventLogTexts();
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.front(), u"Init device. installationid=inst-42 usercnt=2");
    EXPECT_EQ(texts.back(), u"Shutting down device.");
    // No secret reaches the event log.
    const std::u16string token(token_.begin(), token_.end());
    const std::u16string password(kLoginPassword, kLoginPassword + std::strlen(kLoginPassword));
    for (const std::u16string& text : texts) {
        EXPECT_EQ(text.find(token.substr(token.size() - 20)), std::u16string::npos);
        EXPECT_EQ(text.find(password), std::u16string::npos);
    }
}

// Waits (bounded by the watchdog) until `call` is in `state`.
bool WaitForCallState(CTSPICallAppearance* call, DWORD state) {
    const auto end = std::chrono::steady_clock::now() + kWatchdog;
    while (call->GetCallState() != state) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

TEST_F(DeviceSessionTest, ALostSessionTakesTheLinesOutOfServiceAndIsRestoredAtOnce) {
    struct Case {
        const char* name;
        bool (vxsim::WebSocketSessions::*drop)();
    };
    const Case cases[] = {{"abrupt end", &vxsim::WebSocketSessions::Disconnect},
                          {"close frame", &vxsim::WebSocketSessions::SendClose}};
    StartWithUsers(2, "CvxtspDevice");
    WaitForLinesInService(2);
    std::size_t sessions = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A call in conversation on each line.
        std::vector<RefPtr<CTSPICallAppearance>> calls;
        for (DWORD index = 0; index < 2; ++index) {
            CTSPIAddressInfo* address = provider_->Line(index)->GetAddress(0);
            ASSERT_NE(address, nullptr);
            CTSPICallAppearance* call = address->CreateCallAppearance(
                nullptr, 0, LINECALLORIGIN_OUTBOUND, LINECALLREASON_DIRECT);
            ASSERT_NE(call, nullptr);
            call->SetCallState(LINECALLSTATE_CONNECTED);
            calls.push_back(RefPtr<CTSPICallAppearance>::Share(call));
        }
        const std::size_t changesBefore = provider_->Line(0)->FlagChanges().size();
        ASSERT_TRUE((machine_.Sessions().*c.drop)());
        for (const auto& call : calls)
            EXPECT_TRUE(WaitForCallState(call.Get(), LINECALLSTATE_IDLE));
        ASSERT_TRUE(machine_.Sessions().WaitForSessions(++sessions, kWatchdog));
        WaitForLinesInService(2);
        const std::vector<DWORD> changes = provider_->Line(0)->FlagChanges();
        // Out of service in between: the loss was noticed before the new session started.
        const bool wentOut = std::any_of(changes.begin() + changesBefore, changes.end(),
                                         [](DWORD flags) { return (flags & kInService) == 0; });
        EXPECT_TRUE(wentOut);
    }
}

TEST_F(DeviceSessionTest, ARequestMadeWhileDownGoesOutFirstAndNumbersKeepCounting) {
    StartWithUsers(1, "ManualTimerDevice");
    WaitForLinesInService(1);
    auto& device = dynamic_cast<ManualTimerDevice&>(*provider_->Device());
    ASSERT_TRUE(machine_.Sessions().WaitFor(Member::kGetChannelListEventsRequest, kWatchdog));

    ASSERT_TRUE(machine_.Sessions().Disconnect());
    // A lost session is tried again at once, from the timer (never inside the failure notice).
    const auto delay = device.Timer().WaitForPending(kWatchdog);
    ASSERT_TRUE(delay);
    EXPECT_EQ(delay->count(), 0);
    EXPECT_FALSE(device.IsInSession());
    EXPECT_EQ(provider_->Line(0)->GetDevStatusFlags() & kInService, 0u);
    EXPECT_EQ(machine_.Sessions().Upgrades().size(), 1u);  // no attempt inside the failure notice

    auto request = RefPtr<CTSPIRequest>::Adopt(
        new CTSPIRequest(RequestType::kMakeCall, provider_->Line(0), nullptr, 0));
    ClientMessage dial;
    dial.mutable_dial()->set_target("201");
    EXPECT_EQ(device.SendOrQueue(dial, request.Get(), {}), 0u);
    EXPECT_EQ(device.GetQueuedMessageCount(), 1u);

    ASSERT_TRUE(device.Timer().Fire());
    WaitForLinesInService(1);
    ASSERT_TRUE(machine_.Sessions().WaitFor(Member::kGetChannelListEventsRequest, kWatchdog, 2));
    EXPECT_EQ(device.GetQueuedMessageCount(), 0u);
    // Numbered on from the first session's numbers (2 and 3 in a process of its own).
    const std::vector<std::pair<Member, std::uint64_t>> received =
        ReceivedMembers(machine_.Sessions());
    ASSERT_FALSE(received.empty());
    const std::uint64_t first = received[0].second;
    const std::vector<std::pair<Member, std::uint64_t>> expected = {
        {Member::kCreateSessionRequest, first},
        {Member::kGetChannelListEventsRequest, first + 1},
        {Member::kCreateSessionRequest, first + 2},
        {Member::kDial, first + 3},
        {Member::kGetChannelListEventsRequest, first + 4}};
    EXPECT_EQ(received, expected);
}

TEST_F(DeviceSessionTest, ASecondReconnectionWhileOneIsPendingChangesNothing) {
    StartWithUsers(1, "ManualTimerDevice");
    WaitForLinesInService(1);
    auto& device = dynamic_cast<ManualTimerDevice&>(*provider_->Device());
    EXPECT_TRUE(device.ScheduleReconnect(30000, CvxtspDevice::ReconnectFrom::kReconnectTimer));
    EXPECT_EQ(device.GetConnectionState(), korvex::ConnectionState::Initial);  // reset
    EXPECT_FALSE(device.IsInSession());
    EXPECT_FALSE(device.ScheduleReconnect(5000, CvxtspDevice::ReconnectFrom::kReconnectTimer));
    EXPECT_FALSE(device.ScheduleReconnect(0, CvxtspDevice::ReconnectFrom::kCallingThread));
    EXPECT_EQ(device.Timer().Delays(),
              std::vector<std::chrono::milliseconds>{std::chrono::milliseconds(30000)});
    EXPECT_EQ(machine_.Sessions().Upgrades().size(), 1u);
    // The timer's run is the next attempt.
    ASSERT_TRUE(device.Timer().Fire());
    WaitForLinesInService(1);
    EXPECT_EQ(machine_.Sessions().Upgrades().size(), 2u);
}

TEST_F(DeviceSessionTest, AttemptsFailingBeforeASessionArePacedAndResetBySessionStart) {
    StartWithUsers(1, "ManualTimerDevice");
    WaitForLinesInService(1);
    auto& device = dynamic_cast<ManualTimerDevice&>(*provider_->Device());
    // Every upgrade is refused from now on: each attempt fails before a session.
    machine_.Sessions().SetTokenCheck([](const std::string&) { return false; });
    ASSERT_TRUE(machine_.Sessions().Disconnect());
    ASSERT_TRUE(device.Timer().WaitForPending(kWatchdog));

    std::vector<std::chrono::milliseconds> delays;
    for (int attempt = 0; attempt < 9; ++attempt) {
        ASSERT_TRUE(device.Timer().Fire());  // the attempt runs here and fails
        const auto next = device.Timer().Pending();
        ASSERT_TRUE(next) << attempt;
        delays.push_back(*next);
    }
    for (std::size_t i = 0; i < delays.size(); ++i) {
        SCOPED_TRACE(i);
        const auto nominal = static_cast<std::int64_t>(
            ReconnectPacing::NominalDelayMs(static_cast<std::uint32_t>(i + 1)));
        EXPECT_GE(delays[i].count(), nominal / 2);
        EXPECT_LE(delays[i].count(), nominal);
        EXPECT_LE(delays[i].count(), 60000);
    }
    EXPECT_GE(delays.back().count(), 30000);

    // The server takes the token again: the session starts, and the next loss is tried at once.
    machine_.Sessions().SetTokenCheck(
        [this](const std::string& token) { return machine_.Simulator().Auth().HasIssued(token); });
    ASSERT_TRUE(device.Timer().Fire());
    WaitForLinesInService(1);
    machine_.Sessions().SetTokenCheck([](const std::string&) { return false; });
    ASSERT_TRUE(machine_.Sessions().Disconnect());
    const auto afterSession = device.Timer().WaitForPending(kWatchdog);
    ASSERT_TRUE(afterSession);
    EXPECT_EQ(afterSession->count(), 0);
    ASSERT_TRUE(device.Timer().Fire());
    // The count of failures started again with the session.
    const auto firstFailure = device.Timer().Pending();
    ASSERT_TRUE(firstFailure);
    EXPECT_LE(firstFailure->count(), std::int64_t{ReconnectPacing::kFirstDelayMs});
}

// A shut-down that comes while the client's I/O thread hands a server message to a line waits
// for it and destroys the device itself: the I/O thread never gives back the last reference
// (the device would close its client from within the client's own handler).
TEST_F(DeviceSessionTest, AShutDownDuringAServerMessageEndsTheSessionBeforeLettingGoOfTheDevice) {
    StartWithUsers(1, "CvxtspDevice");
    WaitForLinesInService(1);
    CvxtspDevice* device = provider_->Device();
    RefPtr<CTSPIDevice> testsReference = RefPtr<CTSPIDevice>::Share(device);
    const LONG outsideReferences = device->RefCount();  // the provider's and the test's
    platform::Event inHandler(platform::EventReset::kManual);
    platform::Event endHandler(platform::EventReset::kManual);
    RefPtr<CTSPIDevice> handedReference;
    provider_->Line(0)->RunInNextEvent([&] {
        inHandler.Set();
        endHandler.Wait(INFINITE);
        handedReference.Reset();
    });
    kx::proto::message::ServerMessage message;
    message.mutable_channelevent()->set_eventtype("ringing");
    message.mutable_channelevent()->set_username("user0");
    ASSERT_TRUE(machine_.Sessions().Send(message));
    const auto limit = std::chrono::duration_cast<std::chrono::milliseconds>(kWatchdog);
    ASSERT_EQ(inHandler.Wait(static_cast<DWORD>(limit.count())), WAIT_OBJECT_0);

    const LONG duringHandler = device->RefCount();
    std::thread::id shutdownThread;
    LONG shutdownResult = -1;
    std::thread shutdown([&] {
        shutdownThread = std::this_thread::get_id();
        shutdownResult = provider_->Stop();
    });
    // Either the shut-down ends the device's threads (and waits for this handler), or it lets
    // go of the device under the running handler.
    while (device->GetIntervalTimer() != 0 &&
           device->RefCount() != duringHandler - (outsideReferences - 1)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    handedReference = std::move(testsReference);
    endHandler.Set();
    shutdown.join();
    EXPECT_EQ(shutdownResult, 0);
    EXPECT_EQ(RecordingLine::lastDestroyedOn.load(), shutdownThread);
}

}  // namespace
}  // namespace vxtsptest
