// A test of the built provider library started the way TAPI starts it: loaded by the host from
// the test's own machine root, its devices enumerated, providerInit with the line ids from
// kLineBase; shut down again at the end of the test.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tapi/TapiVersions.h"
#include "tapi/host/TapiHost.h"
#include "tests/tapi/ProviderMachine.h"

namespace tapitest {

// Thread-compatible: the test's thread starts and stops the provider; the provider's own
// threads reach only the host's recorder.
class StartedProviderTest : public ::testing::Test {
protected:
    static constexpr const char* kProviderFile = "vxtapi.tsp";
    static constexpr DWORD kProviderId = 1;
    static constexpr DWORD kLineBase = 10;

    void SetUp() override {
        ASSERT_TRUE(WriteProviderProfile(/*lineCount=*/1));
        std::string error;
        host_ = tapi::TapiHost::Load(kProviderFile, &error);
        ASSERT_NE(host_, nullptr) << error;
        const tapi::Enumeration enumeration = host_->EnumDevices(kProviderId);
        ASSERT_EQ(enumeration.result, 0);
        ASSERT_EQ(host_
                      ->Init({.provider_id = kProviderId,
                              .line_id_base = kLineBase,
                              .lines = enumeration.lines,
                              .phones = enumeration.phones})
                      .result,
                  0);
    }
    void TearDown() override {
        if (host_) {
            EXPECT_EQ(host_->Shutdown(TAPI_CURRENT_VERSION, kProviderId), 0);
        }
    }

    ProviderMachine machine_{kProviderFile, VXTAPI_LIBRARY_PATH};
    std::unique_ptr<tapi::TapiHost> host_;
    HTAPILINE htLine_ = reinterpret_cast<HTAPILINE>(0x5150);
};

}  // namespace tapitest
