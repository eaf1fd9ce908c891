// The built provider library's device as TAPI sees it: the lines TSPI_providerEnumDevices
// reports are created at TSPI_providerInit under the device ids from the line base, answer
// there, and are gone once TSPI_providerShutdown has returned.
#include <gtest/gtest.h>

#include <string>

#include "tapi/host/TapiHost.h"
#include "tapi/host/TapiNames.h"
#include "tests/tapi/ProviderMachine.h"

namespace {

constexpr const char* kProviderFile = "vxtapi.tsp";
constexpr DWORD kProviderId = 1;
constexpr DWORD kLineBase = 10;

class VxtapiDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tapitest::WriteProviderProfile(/*lineCount=*/3));
        std::string error;
        host_ = tapi::TapiHost::Load(kProviderFile, &error);
        ASSERT_NE(host_, nullptr) << error;
    }

    LONG NegotiateLine(DWORD deviceId) {
        return host_->NegotiateTSPIVersion(deviceId, TAPI_VERSION1_0, TAPI_CURRENT_VERSION).result;
    }

    tapitest::ProviderMachine machine_{kProviderFile, VXTAPI_LIBRARY_PATH};
    std::unique_ptr<tapi::TapiHost> host_;
};

TEST_F(VxtapiDeviceTest, TheEnumeratedLinesAnswerUnderTheLineBaseUntilShutdown) {
    const tapi::Enumeration enumeration = host_->EnumDevices(kProviderId);
    ASSERT_EQ(enumeration.result, 0);
    ASSERT_EQ(enumeration.lines, 3u);
    ASSERT_EQ(host_->Init({.provider_id = kProviderId,
                           .line_id_base = kLineBase,
                           .lines = enumeration.lines,
                           .phones = enumeration.phones})
                  .result,
              0);
    for (DWORD id = kLineBase; id < kLineBase + 3; ++id) {
        SCOPED_TRACE(id);
        EXPECT_EQ(NegotiateLine(id), 0) << tapi::ResultName(NegotiateLine(id));
    }
    EXPECT_EQ(NegotiateLine(kLineBase + 3), LINEERR_BADDEVICEID);
    EXPECT_EQ(NegotiateLine(kLineBase - 1), LINEERR_BADDEVICEID);

    ASSERT_EQ(host_->Shutdown(TAPI_CURRENT_VERSION, kProviderId), 0);
    // Shut-down returned after the device went, and its lines with it.
    EXPECT_EQ(NegotiateLine(kLineBase), LINEERR_BADDEVICEID);
}

}  // namespace
