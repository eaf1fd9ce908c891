// A provider started once per fuzzing run, exporting every line function, whose line has one
// address; each input gets a connected call of its own, taken away afterwards. The library
// timer's thread is stopped and time is the run's manual clock, so a fuzzer drives time-outs
// and the deletion of released calls itself.
#pragma once

#include <cstddef>
#include <cstdlib>

#include "framework/CServiceProvider.h"
#include "framework/CTSPIAddressInfo.h"
#include "framework/CTSPICallAppearance.h"
#include "framework/CTSPIDevice.h"
#include "framework/CTSPILineConnection.h"
#include "framework/RefPtr.h"
#include "platform/Clock.h"
#include "tapi/Tspi.h"
#include "tests/fuzz/StartedFuzzProvider.h"
#include "tests/support/LineFunctionMask.h"
#include "tests/support/ScopedMachineRoot.h"

namespace vxfuzz {

// How many LINE_GATHERDIGITS TAPI heard; the fuzzing thread is the only one that reads it.
inline std::size_t gatheringEnds = 0;

inline void LineEvent(HTAPILINE, HTAPICALL, DWORD message, DWORD_PTR, DWORD_PTR, DWORD_PTR) {
    if (message == LINE_GATHERDIGITS) ++gatheringEnds;
}

// The run's provider and clock.
struct StartedCallProvider {
    static constexpr DWORD kProviderId = 5;
    static constexpr DWORD kLineBase = 60;

    vxtest::ScopedMachineRoot root;
    platform::ManualClock clock{1000};
    platform::ScopedClockOverride useClock{clock};
    fuzz::FuzzProvider provider{u"MediaFuzzProvider", "FuzzLine", vxtest::EveryLineFunction()};
    CTSPILineConnection* line = nullptr;

    StartedCallProvider() {
        // A fixed trace level: following the registry would read it at every trace line.
        SetTraceLevel(0);
        fuzz::StartOneLineProvider(u"MediaFuzzProvider", kProviderId, kLineBase, nullptr,
                                   &LineEvent);
        provider.GetLibraryTimer().Shutdown();
        line = provider.FindDevice(kProviderId)->GetLineByIndex(0);
    }

    // A connected call TAPI knows.
    RefPtr<CTSPICallAppearance> NewCall() {
        CTSPICallAppearance* call = line->GetAddress(0)->CreateCallAppearance(
            reinterpret_cast<HTAPICALL>(0x20), 0, LINECALLORIGIN_INBOUND, LINECALLREASON_DIRECT);
        if (call == nullptr) std::abort();
        call->SetCallState(LINECALLSTATE_CONNECTED);
        return RefPtr<CTSPICallAppearance>::Share(call);
    }
    // Takes the call away and lets the timer delete it and every released call.
    void Finish(RefPtr<CTSPICallAppearance> call) {
        line->GetAddress(0)->RemoveCallAppearance(call.Get());
        call.Reset();
        clock.AdvanceMs(10000);
        provider.GetLibraryTimer().RunPass();
    }
};

inline StartedCallProvider& Started() {
    static StartedCallProvider* started = new StartedCallProvider();  // lives for the whole run
    return *started;
}

}  // namespace vxfuzz
