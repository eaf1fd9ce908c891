// The built provider library driven through the TAPI host as TAPI starts and stops it:
// provider-wide version negotiation, enumeration, start, a refused second start, shut-down and
// the library timer thread that lives from the first start to the last shut-down.
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>

#include "tapi/host/TapiHost.h"
#include "tapi/host/TapiNames.h"
#include "tests/tapi/ProcessThreads.h"
#include "tests/tapi/ProviderMachine.h"

namespace {

using namespace std::chrono_literals;

constexpr const char* kProviderFile = "vxtapi.tsp";
// The framework's answer to a second providerInit with a provider id already started.
constexpr LONG kProviderIdInUse = static_cast<LONG>(0xFFFFFFF6u);
// Generous: only reached when a thread that should end does not.
constexpr auto kThreadEndTimeout = 10s;

class VxtapiHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        host_ = tapi::TapiHost::Load(kProviderFile, &error);
        ASSERT_NE(host_, nullptr) << error;
        tapitest::StartRuntimeThreads();
    }

    tapi::InitOutcome InitProvider(DWORD provider_id) {
        return host_->Init({.tspi_version = TAPI_CURRENT_VERSION, .provider_id = provider_id});
    }

    tapitest::ProviderMachine machine_{kProviderFile, VXTAPI_LIBRARY_PATH};
    std::unique_ptr<tapi::TapiHost> host_;
};

TEST_F(VxtapiHostTest, NegotiatesTheProviderWideVersion) {
    struct Case {
        DWORD low;
        DWORD high;
        LONG result;
        DWORD version;  // checked when the negotiation succeeds
    };
    const Case cases[] = {
        {0x00010004, 0x00020002, 0, 0x00020002},  // high below the provider's: high is agreed
        {0x00010003, 0x00030001, 0, 0x00030001},  // the whole range
        {0x00020000, 0x00040000, 0, 0x00030001},  // high above the provider's: the provider's
        {0x00030001, 0x00030001, 0, 0x00030001},  // exactly the provider's
        {0x00010003, 0x00010003, 0, 0x00010003},  // the oldest TAPI knows
        {0x00030002, 0x00040000, LINEERR_INCOMPATIBLEAPIVERSION, 0},  // all above the provider's
        {0x00010000, 0x00010002, LINEERR_INCOMPATIBLEAPIVERSION, 0},  // all below TAPI 1.3
        {0x00010003, 0x00010002, LINEERR_INCOMPATIBLEAPIVERSION, 0},  // low above high
        {0x00030000, 0x00020000, LINEERR_INCOMPATIBLEAPIVERSION, 0},  // low above high, in range
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "low 0x" << c.low << " high 0x" << c.high);
        const tapi::Negotiation negotiation =
            host_->NegotiateTSPIVersion(tapi::kProviderWideDeviceId, c.low, c.high);
        EXPECT_EQ(negotiation.result, c.result) << tapi::ResultName(negotiation.result);
        if (c.result == 0) {
            EXPECT_EQ(negotiation.version, c.version);
        }
    }
}

TEST_F(VxtapiHostTest, NegotiationRefusesANullResultAndUnknownLineDevices) {
    EXPECT_EQ(host_->Exports().lineNegotiateTSPIVersion(tapi::kProviderWideDeviceId,
                                                        TAPI_VERSION1_0, TAPI_CURRENT_VERSION,
                                                        nullptr),
              LINEERR_INVALPARAM);
    EXPECT_EQ(host_->NegotiateTSPIVersion(/*device_id=*/77, TAPI_VERSION1_0, TAPI_CURRENT_VERSION)
                  .result,
              LINEERR_BADDEVICEID);
}

TEST_F(VxtapiHostTest, EnumeratesNoDevicesOnAMachineWithoutSettings) {
    const tapi::Enumeration devices = host_->EnumDevices(/*provider_id=*/1);
    EXPECT_EQ(devices.result, 0);
    EXPECT_EQ(devices.lines, 0u);
    EXPECT_EQ(devices.phones, 0u);
    EXPECT_EQ(host_->Events().Count(tapi::IsKind(tapi::CallbackKind::LineCreate)), 0u);
}

TEST_F(VxtapiHostTest, SecondInitWithTheSameProviderIdIsRefusedAndAddsNoDevice) {
    const std::set<int> before = tapitest::ThreadIds();
    ASSERT_EQ(host_->EnumDevices(1).result, 0);
    ASSERT_EQ(InitProvider(1).result, 0);
    const std::set<int> started = tapitest::NewThreads(before, tapitest::ThreadIds());
    EXPECT_FALSE(started.empty()) << "the library timer thread should run";

    EXPECT_EQ(InitProvider(1).result, kProviderIdInUse);
    EXPECT_EQ(tapitest::NewThreads(before, tapitest::ThreadIds()), started);

    // One shut-down empties the device list: had the second init listed a device, the timer
    // thread would outlive it and a second shut-down would find one.
    EXPECT_EQ(host_->Shutdown(TAPI_CURRENT_VERSION, 1), 0);
    EXPECT_TRUE(tapitest::WaitUntilGone(started, kThreadEndTimeout));
    EXPECT_NE(host_->Shutdown(TAPI_CURRENT_VERSION, 1), 0);
}

TEST_F(VxtapiHostTest, ShutdownOfTheLastDeviceStopsTheLibraryTimerThread) {
    const std::set<int> before = tapitest::ThreadIds();
    ASSERT_EQ(InitProvider(1).result, 0);
    ASSERT_EQ(InitProvider(2).result, 0);
    const std::set<int> started = tapitest::NewThreads(before, tapitest::ThreadIds());
    ASSERT_FALSE(started.empty());

    ASSERT_EQ(host_->Shutdown(TAPI_CURRENT_VERSION, 1), 0);
    // One device remains, so the library timer thread goes on.
    EXPECT_FALSE(tapitest::NewThreads(before, tapitest::ThreadIds()).empty());

    ASSERT_EQ(host_->Shutdown(TAPI_CURRENT_VERSION, 2), 0);
    EXPECT_TRUE(tapitest::WaitUntilGone(started, kThreadEndTimeout));

    // A later start begins a new library timer thread.
    ASSERT_EQ(InitProvider(3).result, 0);
    EXPECT_FALSE(tapitest::NewThreads(before, tapitest::ThreadIds()).empty());
}

TEST_F(VxtapiHostTest, ShutdownOfAnUnknownProviderIdIsAnErrorAndStopsNothing) {
    const LONG without_devices = host_->Shutdown(TAPI_CURRENT_VERSION, 99);
    EXPECT_LT(without_devices, 0) << tapi::ResultName(without_devices);

    const std::set<int> before = tapitest::ThreadIds();
    ASSERT_EQ(InitProvider(1).result, 0);
    const std::set<int> started = tapitest::NewThreads(before, tapitest::ThreadIds());

    const LONG unknown = host_->Shutdown(TAPI_CURRENT_VERSION, 99);
    EXPECT_LT(unknown, 0) << tapi::ResultName(unknown);
    EXPECT_EQ(tapitest::NewThreads(before, tapitest::ThreadIds()), started);
    EXPECT_EQ(host_->Shutdown(TAPI_CURRENT_VERSION, 1), 0);
}

}  // namespace
