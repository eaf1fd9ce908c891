// A provider started the way TAPI starts it, whose lines have one address each and run their
// call requests at once, with the exported-function mask of the built provider library; the
// TAPI host's callbacks record every event. Calls are driven as the provider's server side
// would drive them (SetCallState) and asked for through the TSPI exports as TAPI would.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "framework/CTSPIAddressInfo.h"
#include "framework/CTSPICallAppearance.h"
#include "framework/CTSPIDevice.h"
#include "framework/ExportSupport.h"
#include "framework/LiveObjectTable.h"
#include "framework/RefPtr.h"
#include "platform/Module.h"
#include "platform/Registry.h"
#include "tapi/Tspi.h"
#include "tapi/host/CallbackRouter.h"
#include "tapi/host/EventRecorder.h"
#include "tests/framework/FrameworkTestObjects.h"
#include "tests/support/ScopedMachineRoot.h"
#include "tests/support/TapiStart.h"
#include "tests/support/TestProviderProfile.h"
#include "tests/support/lines/CallTestLine.h"

namespace vxtest {

class CallTestProvider : public TestProvider {
public:
    CallTestProvider() { SetLineClassName(CallTestLine::kClassName); }
    using CServiceProvider::SetCallClassName;
    using CServiceProvider::SetLineClassName;
};

class CallTest : public ::testing::Test {
public:
    static constexpr DWORD kProviderId = 6;
    static constexpr DWORD kLineBase = 30;
    static inline const HTAPILINE kTapiLine = reinterpret_cast<HTAPILINE>(0x7000);

    CallTest() {
        tapi::CallbackRouter::SetAnswerNewCalls(true);
        std::string error;
        const platform::Module library = platform::Module::Load(VXTAPI_LIBRARY_PATH, &error);
        EXPECT_TRUE(library.IsLoaded()) << error;
        provider_.DetectExportedFunctions(library);
    }
    ~CallTest() override {
        if (start_.IsStarted()) start_.Shutdown();
        tapi::CallbackRouter::SetAnswerNewCalls(true);
        CallTestLine::maxActiveCalls.store(1);
    }

    // Starts the provider with `lines` lines built with their defaults.
    void Start(DWORD lines = 1) {
        start_.Start({.lineBase = kLineBase, .lines = lines, .phones = 0});
    }
    LONG Shutdown() { return start_.Shutdown(); }

    // Opens the first line at `version` with the host's event callback.
    HDRVLINE Open(DWORD version = TAPI_CURRENT_VERSION) {
        HDRVLINE handle = nullptr;
        EXPECT_EQ(TSPI_lineOpen(kLineBase, kTapiLine, &handle, version,
                                tapi::CallbackRouter::LineEventCallback()),
                  0);
        return handle;
    }

    CallTestLine* Line() { return static_cast<CallTestLine*>(device_->GetLineByIndex(0)); }
    CTSPIAddressInfo* Address() { return Line()->GetAddress(0); }

    // The call behind a driver handle, with a reference.
    static RefPtr<CTSPICallAppearance> CallOf(HDRVCALL handle) { return CheckCallHandle(handle); }

    // A call of the first address that TAPI knows by `htCall`, as the server side makes one.
    RefPtr<CTSPICallAppearance> IncomingCall(HTAPICALL htCall) {
        CTSPICallAppearance* call = Address()->CreateCallAppearance(
            htCall, 0, LINECALLORIGIN_INBOUND, LINECALLREASON_DIRECT);
        return RefPtr<CTSPICallAppearance>::Share(call);
    }

    // The LINE_CALLSTATE events recorded so far, in order.
    std::vector<tapi::HostEvent> CallStateEvents() const {
        std::vector<tapi::HostEvent> events;
        for (const tapi::HostEvent& event : recorder_.Events()) {
            if (event.kind == tapi::CallbackKind::LineEvent && event.message == LINE_CALLSTATE) {
                events.push_back(event);
            }
        }
        return events;
    }

    ScopedMachineRoot root_;
    CallTestProvider provider_;
    TapiStart start_{provider_, kProviderId};
    tapi::EventRecorder& recorder_ = start_.recorder;
    RefPtr<CTSPIDevice>& device_ = start_.device;
};

}  // namespace vxtest
