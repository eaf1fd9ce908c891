// The built provider library let go by the TAPI host: it is unloaded, and loading it again in the
// same process starts it afresh, with statics that know nothing of the first load (as when the
// TAPI service removes a provider and adds it again).
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "client/ApiTokenStore.h"
#include "tapi/TapiLineConstants.h"
#include "tapi/TapiStructs.h"
#include "tapi/TapiVersions.h"
#include "tapi/host/TapiHost.h"
#include "tapi/host/TapiHostAddress.h"
#include "tapi/host/TapiNames.h"
#include "tests/support/WaitUntil.h"
#include "tests/vxtsp/ProviderUnderTest.h"
#include "tests/vxtsp/SessionMachine.h"

namespace vxtsptest {
namespace {

using Member = kx::proto::message::ClientMessage::MsgCase;

const HTAPILINE kUnloadLine = reinterpret_cast<HTAPILINE>(std::uintptr_t{0x1000});

bool IsLoaded(const std::filesystem::path& library) {
    void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr) return false;
    dlclose(handle);
    return true;
}

bool InService(tapi::TapiHost& host, HDRVLINE line) {
    const DWORD flags = tapi::GetLineDevStatus(host, line).Fixed<LINEDEVSTATUS>().dwDevStatusFlags;
    return (flags & LINEDEVSTATUSFLAGS_INSERVICE) != 0;
}

bool HasEntry(const SessionMachine& machine, std::u16string_view text) {
    const std::vector<std::u16string> texts = machine.EventLogTexts();
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// Each round has a machine root of its own: the event log of a provider still running on the
// first load's statics would write to the first root, deleted by then. Each round runs what
// leaves thread-local state of the library on a thread that outlives it: a handler call admitted
// on TAPI's thread, and a random draw there.
TEST(LoadedProviderUnloadTest, AProviderLetGoIsUnloadedAndStartsAfreshWhenLoadedAgain) {
    const std::u16string entry =
        u"Not connecting for now: the server asked to wait 2147483647 s; the next attempt is in "
        u"3600 s.";
    for (const char* round : {"first load", "second load"}) {
        SCOPED_TRACE(round);
        SessionMachine machine;
        machine.InstallProvider(kProviderFile, VXTAPI_LIBRARY_PATH);
        machine.WriteSettings(kInstallationId, 1);
        // A token of another workstation, so the start renews it on TAPI's thread (here the
        // test's, which outlives the library): the answer 503 makes it draw a back-off delay
        // (that the header then overrides), and the second renewal succeeds.
        ASSERT_TRUE(korvex::WriteApiToken(machine.LoginToken(R"({"workstation":"ELSEWHERE"})")));
        machine.Simulator().Auth().Script(vxsim::AuthAnswer::Status(503, "1"));

        std::string error;
        std::unique_ptr<tapi::TapiHost> host = tapi::TapiHost::Load(kProviderFile, &error);
        ASSERT_NE(host, nullptr) << error;
        const std::filesystem::path library = host->LibraryPath();
        ASSERT_EQ(host->EnumDevices(kProviderId).lines, 1u);
        ASSERT_EQ(host->Init({.provider_id = kProviderId, .lines = 1}).result, 0);
        const tapi::LineOpened opened = tapi::OpenLine(*host, 0, kUnloadLine, TAPI_CURRENT_VERSION);
        ASSERT_EQ(opened.result, 0);
        ASSERT_TRUE(machine.Sessions().WaitFor(Member::kGetChannelListEventsRequest, kWatchdog));
        ASSERT_TRUE(vxtest::WaitUntil([&] { return InService(*host, opened.handle); }, kWatchdog));

        // Something for the event log, written where this round's machine keeps it.
        ASSERT_TRUE(machine.Sessions().Send(ApiError(1, INT32_MAX)));
        EXPECT_TRUE(vxtest::WaitUntil([&] { return HasEntry(machine, entry); }, kWatchdog));

        EXPECT_EQ(host->Shutdown(TAPI_CURRENT_VERSION, kProviderId), 0);
        host.reset();
        EXPECT_FALSE(IsLoaded(library)) << library;
    }
}

}  // namespace
}  // namespace vxtsptest
