// The built provider library in the TAPI host against the simulator: the connection map and the
// message numbering the hosting process shares with it, the cold start and the shut-down.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "client/ApiTokenStore.h"
#include "tapi/host/TapiHost.h"
#include "tapi/host/TapiNames.h"
#include "tests/vxtsp/SessionMachine.h"

namespace vxtsptest {
namespace {

using Member = kx::proto::message::ClientMessage::MsgCase;

constexpr const char* kProviderFile = "vxtapi.tsp";

bool Contains(const std::vector<std::u16string>& texts, std::u16string_view text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

TEST(ProviderHostTest, TheLoadedProviderStartsItsSessionThroughTheHostsConnectionMap) {
    SessionMachine machine;
    machine.InstallProvider(kProviderFile, VXTAPI_LIBRARY_PATH);
    machine.WriteSettings(kInstallationId, 2);
    const std::string token = machine.LoginToken();
    ASSERT_TRUE(korvex::WriteApiToken(token));

    std::string error;
    std::unique_ptr<tapi::TapiHost> host = tapi::TapiHost::Load(kProviderFile, &error);
    ASSERT_NE(host, nullptr) << error;
    const tapi::Enumeration enumeration = host->EnumDevices(1);
    ASSERT_EQ(enumeration.result, 0);
    EXPECT_EQ(enumeration.lines, 2u);
    EXPECT_EQ(enumeration.phones, 0u);
    const tapi::InitOutcome init = host->Init({.provider_id = 1, .lines = enumeration.lines});
    ASSERT_EQ(init.result, 0) << tapi::ResultName(init.result);

    const auto session = machine.Sessions().WaitFor(Member::kCreateSessionRequest, kWatchdog);
    ASSERT_TRUE(session);
    EXPECT_EQ(session->id, 2u);
    EXPECT_EQ(machine.Sessions().Upgrades().at(0).subprotocol, "x-ws-authorization, " + token);
    const auto channels =
        machine.Sessions().WaitFor(Member::kGetChannelListEventsRequest, kWatchdog);
    ASSERT_TRUE(channels);
    EXPECT_EQ(channels->id, 3u);

    EXPECT_EQ(host->Shutdown(TAPI_CURRENT_VERSION, 1), 0);
    const std::vector<std::u16string> texts = machine.EventLogTexts();
    EXPECT_TRUE(Contains(texts, u"Init device. installationid=inst-42 usercnt=2"));
    EXPECT_TRUE(Contains(texts, u"Shutting down device."));
    host.reset();
}

}  // namespace
}  // namespace vxtsptest
