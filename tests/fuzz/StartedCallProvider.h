// A provider started once per fuzzing run, exporting every line function, whose line has one
// address; each input gets a connected call of its own, taken away afterwards. The library
// timer's thread is stopped and time is the run's manual clock, so a fuzzer drives time-outs
// and the deletion of released calls itself.
#pragma once

#include <bitset>
#include <cstddef>
#include <cstdlib>

#include "framework/CServiceProvider.h"
#include "framework/CTSPIAddressInfo.h"
#include "framework/CTSPICallAppearance.h"
#include "framework/CTSPIDevice.h"
#include "framework/CTSPILineConnection.h"
#include "framework/DynamicCreate.h"
#include "framework/RefPtr.h"
#include "framework/TspiFunctionTable.h"
#include "platform/Clock.h"
#include "tapi/Tspi.h"
#include "tests/fuzz/FuzzProviderStart.h"
#include "tests/support/ScopedMachineRoot.h"

namespace vxfuzz {

class MediaFuzzLine : public CTSPILineConnection {
public:
    void InitLine(CTSPIDevice* device, DWORD deviceId, DWORD lineIndex) override {
        CTSPILineConnection::InitLine(device, deviceId, lineIndex);
        AddressSettings settings;
        settings.dialableNumber = u"100";
        settings.mediaModes = LINEMEDIAMODE_INTERACTIVEVOICE | LINEMEDIAMODE_UNKNOWN;
        settings.bearerModes = LINEBEARERMODE_VOICE;
        settings.maxActiveCalls = 4;
        CreateAddress(settings);
    }
};
inline const TDynamicCreate::TFactory<MediaFuzzLine> mediaFuzzLineFactory("MediaFuzzLine");

class MediaFuzzProvider : public CServiceProvider {
public:
    MediaFuzzProvider() : CServiceProvider(u"MediaFuzzProvider", u"vxtapiui.dll") {
        SetLineClassName("MediaFuzzLine");
        std::bitset<kTspiFunctionCount> mask;
        for (std::size_t function = 0; function <= 47; ++function) mask.set(function);
        SetExportedFunctionMask(mask);
    }
    ~MediaFuzzProvider() override { Shutdown(); }
};

// How many LINE_GATHERDIGITS TAPI heard; the fuzzing thread is the only one that reads it.
inline std::size_t gatheringEnds = 0;

inline void Completion(DRV_REQUESTID, LONG) {}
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
    MediaFuzzProvider provider;
    CTSPILineConnection* line = nullptr;

    StartedCallProvider() {
        // A fixed trace level: following the registry would read it at every trace line.
        SetTraceLevel(0);
        StartProviderWithOneLine(u"MediaFuzzProvider", kProviderId, kLineBase, &Completion,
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
