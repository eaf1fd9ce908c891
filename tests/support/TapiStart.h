// A test's provider started the way TAPI starts it, and shut down when the test ends.
#pragma once

#include <gtest/gtest.h>

#include <optional>

#include "framework/CServiceProvider.h"
#include "framework/CTSPIDevice.h"
#include "framework/RefPtr.h"
#include "tapi/Tspi.h"
#include "tapi/host/CallbackRouter.h"
#include "tapi/host/EventRecorder.h"
#include "tests/support/TestProviderProfile.h"

namespace vxtest {

// TAPI's callbacks go to `recorder` (CallbackRouter) from construction on; Start enumerates the
// devices (with TAPI's line- and phone-create callbacks) (after writing the profile's line and phone counts, when given) and calls
// TSPI_providerInit with the host's completion callback; TSPI_providerShutdown ends it at the
// latest when this goes. A fixture declares it after the provider it starts, so it ends first.
// Thread-compatible: the test's thread uses it.
class TapiStart {
public:
    struct Options {
        DWORD lineBase = 0;
        DWORD phoneBase = 0;
        // The counts the profile names; without them enumeration reports what the provider's
        // own settings say.
        std::optional<DWORD> profileLines;
        std::optional<DWORD> profilePhones;
    };

    TapiStart(CServiceProvider& provider, DWORD providerId)
        : provider_(provider), providerId_(providerId) {
        attachment_ = tapi::CallbackRouter::Attach(recorder);
    }
    ~TapiStart() {
        if (started_) Shutdown();
    }
    TapiStart(const TapiStart&) = delete;
    TapiStart& operator=(const TapiStart&) = delete;

    // Enumerates and starts the provider; `device` is its device afterwards. The enumerated
    // counts go to `lines` and `phones` when given.
    void Start(const Options& options, DWORD* lines = nullptr, DWORD* phones = nullptr) {
        if (options.profileLines || options.profilePhones) {
            WriteTestProviderProfile(0, u"UseTspUI", 1);
            WriteTestProviderProfile(providerId_, u"LineCount", options.profileLines.value_or(0));
            WriteTestProviderProfile(providerId_, u"PhoneCount", options.profilePhones.value_or(0));
        }
        DWORD lineCount = 0;
        DWORD phoneCount = 0;
        ASSERT_EQ(TSPI_providerEnumDevices(providerId_, &lineCount, &phoneCount, nullptr,
                                           tapi::CallbackRouter::LineCreateCallback(),
                                           tapi::CallbackRouter::PhoneCreateCallback()),
                  0);
        if (lines != nullptr) *lines = lineCount;
        if (phones != nullptr) *phones = phoneCount;
        DWORD tspiOptions = 0;
        ASSERT_EQ(TSPI_providerInit(TAPI_CURRENT_VERSION, providerId_, options.lineBase,
                                    options.phoneBase, lineCount, phoneCount,
                                    tapi::CallbackRouter::CompletionCallback(), &tspiOptions),
                  0);
        started_ = true;
        device = provider_.FindDevice(providerId_);
        ASSERT_TRUE(device);
    }

    // The test shut the provider down itself: nothing is left to end.
    void MarkShutDown() { started_ = false; }

    // TSPI_providerShutdown, after letting go of the device.
    LONG Shutdown() {
        device.Reset();
        started_ = false;
        return TSPI_providerShutdown(TAPI_CURRENT_VERSION, providerId_);
    }

    tapi::EventRecorder recorder;
    RefPtr<CTSPIDevice> device;

private:
    CServiceProvider& provider_;
    const DWORD providerId_;
    std::optional<tapi::CallbackRouter::Attachment> attachment_;
    bool started_ = false;
};

}  // namespace vxtest
