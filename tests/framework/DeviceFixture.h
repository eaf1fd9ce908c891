// A provider started the way TAPI starts it (enumeration, then providerInit with the TAPI
// host's completion callback), whose device makes DeviceTestLine lines by class name.
#pragma once

#include <gtest/gtest.h>

#include <optional>

#include "framework/CTSPIDevice.h"
#include "framework/RefPtr.h"
#include "platform/Registry.h"
#include "tapi/Tspi.h"
#include "tapi/host/CallbackRouter.h"
#include "tapi/host/EventRecorder.h"
#include "tests/framework/FrameworkTestObjects.h"
#include "tests/support/ScopedMachineRoot.h"
#include "tests/support/TapiStart.h"
#include "tests/support/TestProviderProfile.h"
#include "tests/support/lines/DeviceTestLine.h"

namespace vxtest {

class DeviceTestProvider : public TestProvider {
public:
    DeviceTestProvider() { SetLineClassName(DeviceTestLine::kClassName); }
    using CServiceProvider::SetCallClassName;
    using CServiceProvider::SetLineClassName;
    using CServiceProvider::SetPhoneClassName;
};

class DeviceTest : public ::testing::Test {
protected:
    static constexpr DWORD kProviderId = 5;
    static constexpr DWORD kLineBase = 10;
    static constexpr DWORD kPhoneBase = 20;

    // Enumerates and starts provider 5 with `lines` lines and `phones` phones, built with their
    // defaults (the profile holds no provider data).
    void Start(DWORD lines, DWORD phones) {
        start_.Start(
            {.lineBase = kLineBase, .phoneBase = kPhoneBase, .lines = lines, .phones = phones});
    }
    LONG Shutdown() { return start_.Shutdown(); }

    DeviceTestLine* Line(std::size_t index) {
        return static_cast<DeviceTestLine*>(device_->GetLineByIndex(index));
    }

    static void WriteProfile(DWORD providerId, std::u16string_view name, DWORD value) {
        WriteTestProviderProfile(providerId, name, value);
    }

    ScopedMachineRoot root_;
    DeviceTestProvider provider_;
    TapiStart start_{provider_, kProviderId};
    tapi::EventRecorder& recorder_ = start_.recorder;
    RefPtr<CTSPIDevice>& device_ = start_.device;
};

}  // namespace vxtest
