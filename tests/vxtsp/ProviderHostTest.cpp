// The built provider library in the TAPI host against the simulator: the connection map and the
// message numbering the hosting process shares with it, the cold start and the shut-down.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "client/ApiTokenStore.h"
#include "tapi/TapiStructs.h"
#include "tapi/TapiVersions.h"
#include "tapi/host/TapiHost.h"
#include "tapi/host/TapiHostAddress.h"
#include "tapi/host/TapiNames.h"
#include "tests/support/CanaryBuffer.h"
#include "tests/support/RunProgram.h"
#include "tests/vxtsp/ProviderUnderTest.h"
#include "tests/vxtsp/SessionMachine.h"

namespace vxtsptest {
namespace {

using Member = kx::proto::message::ClientMessage::MsgCase;

// True when some entry equals text exactly; a linear scan, so the order of the log does not
// matter.
bool Contains(const std::vector<std::u16string>& texts, std::u16string_view text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// With a user count of 2 in the settings, enumeration under provider id 1 reports two lines and no
// phones, and Init with those lines makes the provider open its session by itself.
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

    // WaitFor yields the request of that kind once it is seen within kWatchdog, or nothing; the
    // create-session request must carry id 2 and the channel-list request id 3.
    const auto session = machine.Sessions().WaitFor(Member::kCreateSessionRequest, kWatchdog);
    ASSERT_TRUE(session);
    EXPECT_EQ(session->id, 2u);
    // The stored token reaches the server in the first WebSocket upgrade, as the subprotocol after
    // x-ws-authorization.
    EXPECT_EQ(machine.Sessions().Upgrades().at(0).subprotocol, "x-ws-authorization, " + token);
    const auto channels =
        machine.Sessions().WaitFor(Member::kGetChannelListEventsRequest, kWatchdog);
    ASSERT_TRUE(channels);
    EXPECT_EQ(channels->id, 3u);

    // The log is read only after Shutdown, because the shut-down entry must be in it; usercnt=2
    // echoes the settings written above.
    EXPECT_EQ(host->Shutdown(TAPI_CURRENT_VERSION, 1), 0);
    const std::vector<std::u16string> texts = machine.EventLogTexts();
    EXPECT_TRUE(Contains(texts, u"Init device. installationid=inst-42 usercnt=2"));
    EXPECT_TRUE(Contains(texts, u"Shutting down device."));
    host.reset();
}

// The provider's own line makes its one address: TAPI's queries of it, by negotiated version and
// buffer size, through the loaded library's exports, never write past dwTotalSize.
TEST(ProviderHostTest, TheLoadedProvidersAddressAnswersByVersionWithinTheBuffer) {
    using vxtest::CanaryBuffer;
    using vxtest::GatherSizeCase;
    SessionMachine machine;
    machine.InstallProvider(kProviderFile, VXTAPI_LIBRARY_PATH);
    machine.WriteSettings(kInstallationId, 1);
    ASSERT_TRUE(korvex::WriteApiToken(machine.LoginToken()));
    std::string error;
    std::unique_ptr<tapi::TapiHost> host = tapi::TapiHost::Load(kProviderFile, &error);
    ASSERT_NE(host, nullptr) << error;
    const tapi::Enumeration enumeration = host->EnumDevices(1);
    ASSERT_EQ(host->Init({.provider_id = 1, .lines = enumeration.lines}).result, 0);
    const tapi::LineOpened opened =
        tapi::OpenLine(*host, 0, reinterpret_cast<HTAPILINE>(0x77), TAPI_CURRENT_VERSION);
    ASSERT_EQ(opened.result, 0);
    // The line must report exactly one address, id 0, which the caps and status queries below ask
    // about.
    ASSERT_EQ(tapi::GetNumAddressIDs(*host, opened.handle), 1u);

    struct VersionCase {
        DWORD version;
        DWORD fixedSize;
    };
    // Each version pairs with the least size of LINEADDRESSCAPS the provider must fill; from 2.0
    // up that size stays 228.
    const VersionCase capsVersions[] = {
        {TAPI_VERSION1_0, 176}, {TAPI_VERSION1_4, 180}, {TAPI_VERSION2_0, 228},
        {TAPI_VERSION3_0, 228}, {TAPI_VERSION3_1, 228}};
    for (const VersionCase& v : capsVersions) {
        // GatherSizesAround gives buffer totals near the fixed size, each with the result the
        // export must return for it, so both too-small and large-enough buffers are tried.
        for (const GatherSizeCase& size : vxtest::GatherSizesAround(v.fixedSize)) {
            SCOPED_TRACE(testing::Message() << std::hex << "caps, version 0x" << v.version
                                            << std::dec << ", total " << size.total);
            CanaryBuffer buffer(size.total);
            auto* caps = buffer.As<LINEADDRESSCAPS>();
            ASSERT_EQ(host->Exports().lineGetAddressCaps(0, 0, v.version, 0, caps), size.result);
            // The buffer's canary bytes from that offset on must be unchanged; any change means
            // the export wrote past dwTotalSize.
            EXPECT_TRUE(buffer.UntouchedFrom(std::max<DWORD>(size.total, 12)));
            if (size.result != 0) continue;
            // On success the used size covers the fixed part and fits the buffer, and the needed
            // size is never below it.
            EXPECT_GE(caps->dwUsedSize, v.fixedSize);
            EXPECT_LE(caps->dwUsedSize, size.total);
            EXPECT_GE(caps->dwNeededSize, caps->dwUsedSize);
            EXPECT_EQ(caps->dwLineDeviceID, 0u);
        }
    }
    // Status has one size for every version here, so the totals centre on
    // sizeof(LINEADDRESSSTATUS), and the query goes through the open line's handle.
    for (const GatherSizeCase& size : vxtest::GatherSizesAround(sizeof(LINEADDRESSSTATUS))) {
        SCOPED_TRACE(testing::Message() << "status, total " << size.total);
        CanaryBuffer buffer(size.total);
        auto* status = buffer.As<LINEADDRESSSTATUS>();
        ASSERT_EQ(host->Exports().lineGetAddressStatus(opened.handle, 0, status), size.result);
        EXPECT_TRUE(buffer.UntouchedFrom(std::max<DWORD>(size.total, 12)));
        if (size.result == 0) {
            EXPECT_LE(status->dwUsedSize, size.total);
        }
    }
    EXPECT_EQ(tapi::CloseLine(*host, opened.handle), 0);
    EXPECT_EQ(host->Shutdown(TAPI_CURRENT_VERSION, 1), 0);
    host.reset();
}

// The tapi-host program with the provider on a machine without settings: the refused start is
// explained by what the provider wrote to the event log, and the status says it was refused.
TEST(ProviderHostProgramTest, ARefusedStartSaysWhyAndEndsWithItsStatus) {
    // Only the provider is installed: no settings and no token are written.
    SessionMachine machine;
    machine.InstallProvider(kProviderFile, VXTAPI_LIBRARY_PATH);
    // Standard error joins the captured text and standard input is empty, so the tool's whole
    // output is checked as one string.
    const vxtest::ProgramRun run =
        vxtest::RunProgram(std::string(VX_TAPI_HOST_TOOL) + " 2>&1 </dev/null");
    const std::string& text = run.text;
    // Exit status 2 marks the refused start; the text must name the init result and quote the
    // provider's event-log entry, with an empty installation id and a user count of 0.
    EXPECT_EQ(run.status, 2) << text;
    EXPECT_NE(text.find("init provider 1 (line ids from 0): result LINEERR_NODEVICE"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("provider event log: Can't connect. Invalid credentials. "
                        "installationid= usercnt=0"),
              std::string::npos)
        << text;
}

}  // namespace
}  // namespace vxtsptest
