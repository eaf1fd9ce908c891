// The TAPI host against a minimal provider of its own (tests/support/FakeProviderLibrary.cpp): loading, export
// resolution, callback recording across threads, and clean-up of what the host started.
#include "tapi/host/TapiHost.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "platform/Module.h"
#include "tapi/TspiExportNames.h"
#include "tests/tapi/ProviderMachine.h"

namespace {

using namespace std::chrono_literals;

constexpr const char* kFakeName = "fake.tsp";
// Generous: only reached when the awaited callback never comes.
constexpr auto kEventTimeout = 10s;

class TapiHostTest : public ::testing::Test {
protected:
    tapitest::ProviderMachine machine_{kFakeName, TAPI_FAKE_PROVIDER_PATH};
};

TEST_F(TapiHostTest, LoadFailsWithAReasonWhenTheLibraryIsAbsent) {
    std::string error;
    EXPECT_EQ(tapi::TapiHost::Load("absent.tsp", &error), nullptr);
    EXPECT_NE(error.find("absent.tsp"), std::string::npos) << error;
}

TEST_F(TapiHostTest, ResolvesWhatTheLibraryExportsAndListsTheRest) {
    std::string error;
    auto host = tapi::TapiHost::Load(kFakeName, &error);
    ASSERT_NE(host, nullptr) << error;

    EXPECT_NE(host->Exports().providerInit, nullptr);
    EXPECT_EQ(host->Exports().lineOpen, nullptr);
    const auto& missing = host->MissingExports();
    EXPECT_EQ(missing.size(), tapi::kProviderExportCount - 4);
    EXPECT_TRUE(std::is_sorted(missing.begin(), missing.end()));
    EXPECT_EQ(std::count(missing.begin(), missing.end(), "TSPI_providerInit"), 0);
    EXPECT_EQ(std::count(missing.begin(), missing.end(), "TSPI_lineOpen"), 1);
}

TEST_F(TapiHostTest, RecordsCallbacksMadeDuringACallAndFromTheProvidersThreads) {
    auto host = tapi::TapiHost::Load(kFakeName);
    ASSERT_NE(host, nullptr);

    const tapi::Enumeration devices = host->EnumDevices(/*provider_id=*/1);
    EXPECT_EQ(devices.result, 0);
    EXPECT_EQ(devices.lines, 2u);
    EXPECT_EQ(devices.phones, 1u);
    // The line-create callback ran inside the call: it is recorded by the time the call returns.
    const auto created = host->Events().WaitFor(tapi::IsLineMessage(LINE_CREATE), 0ms);
    ASSERT_TRUE(created.has_value());
    EXPECT_EQ(created->kind, tapi::CallbackKind::LineCreate);
    EXPECT_EQ(created->param1, reinterpret_cast<DWORD_PTR>(host->ProviderHandle()));
    EXPECT_EQ(created->param2, 7u);

    ASSERT_EQ(host->Init({.provider_id = 1, .lines = 2, .phones = 1}).result, 0);
    // The completion comes from the provider's own thread, some time after Init returned.
    const auto completion = host->Events().WaitFor(tapi::IsCompletionOf(4711), kEventTimeout);
    ASSERT_TRUE(completion.has_value());
    EXPECT_EQ(completion->result, 0);
    EXPECT_GT(completion->sequence, created->sequence);

    EXPECT_EQ(host->Shutdown(TAPI_CURRENT_VERSION, 1), 0);
    EXPECT_TRUE(host->RunningProviders().empty());
}

TEST_F(TapiHostTest, WaitForGivesNothingWhenNoCallbackMatches) {
    auto host = tapi::TapiHost::Load(kFakeName);
    ASSERT_NE(host, nullptr);
    EXPECT_FALSE(host->Events().WaitFor(tapi::IsLineMessage(LINE_NEWCALL), 1ms).has_value());
    EXPECT_FALSE(host->Events().WaitForCount(tapi::IsKind(tapi::CallbackKind::LineCreate), 1, 1ms));
}

TEST_F(TapiHostTest, AllowsOneHostAtATimeBecauseCallbacksCarryNoContext) {
    auto first = tapi::TapiHost::Load(kFakeName);
    ASSERT_NE(first, nullptr);
    std::string error;
    EXPECT_EQ(tapi::TapiHost::Load(kFakeName, &error), nullptr);
    EXPECT_FALSE(error.empty());

    first.reset();
    EXPECT_NE(tapi::TapiHost::Load(kFakeName), nullptr);
}

TEST_F(TapiHostTest, DestroyingTheHostShutsDownEveryProviderItStarted) {
    // Keeps the library loaded past the host so that its counter can still be read.
    platform::Module keep_loaded = platform::Module::LoadFromSystemDirectory(kFakeName);
    ASSERT_TRUE(keep_loaded.IsLoaded());
    auto shutdown_count =
        reinterpret_cast<int (*)()>(keep_loaded.Symbol("FakeProvider_ShutdownCount"));
    ASSERT_NE(shutdown_count, nullptr);

    auto host = tapi::TapiHost::Load(kFakeName);
    ASSERT_NE(host, nullptr);
    ASSERT_EQ(host->Init({.provider_id = 1}).result, 0);
    ASSERT_EQ(host->Init({.provider_id = 2}).result, 0);
    EXPECT_NE(host->Init({.provider_id = 2}).result, 0);  // refused: not started twice
    EXPECT_EQ(host->RunningProviders(), (std::vector<DWORD>{1, 2}));

    host.reset();
    EXPECT_EQ(shutdown_count(), 2);
}

}  // namespace
