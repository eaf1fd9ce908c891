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

namespace vxtest {

// TAPI's callbacks go to `recorder` (CallbackRouter) from construction on; Start enumerates the
// devices (with TAPI's line- and phone-create callbacks) and calls TSPI_providerInit with the
// host's completion callback; TSPI_providerShutdown ends it at the
// latest when this goes. A fixture declares it after the provider it starts, so it ends first.
// Thread-compatible: the test's thread uses it.
class TapiStart {
public:
    struct Options {
        DWORD lineBase = 0;
        DWORD phoneBase = 0;
        // The counts TSPI_providerInit is given (lines and phones built with their defaults);
        // without them it gets what enumeration reported.
        std::optional<DWORD> lines;
        std::optional<DWORD> phones;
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

    // Enumerates and starts the provider; `device` is its device afterwards. The counts it was
    // started with go to `lines` and `phones` when given.
    void Start(const Options& options, DWORD* lines = nullptr, DWORD* phones = nullptr) {
        DWORD lineCount = 0;
        DWORD phoneCount = 0;
        ASSERT_EQ(TSPI_providerEnumDevices(providerId_, &lineCount, &phoneCount, nullptr,
                                           tapi::CallbackRouter::LineCreateCallback(),
                                           tapi::CallbackRouter::PhoneCreateCallback()),
                  0);
        lineCount = options.lines.value_or(lineCount);
        phoneCount = options.phones.value_or(phoneCount);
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

    // The test started the provider itself: `device` is its device, and it is shut down at the
    // end.
    void AdoptStart() {
        started_ = true;
        device = provider_.FindDevice(providerId_);
    }

    bool IsStarted() const { return started_; }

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
