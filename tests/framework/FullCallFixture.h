// A provider that exports every line function of TAPI's service-provider interface, so that its
// calls offer every feature the framework builds (digits, tones, media, park, transfer and
// conference set-up), started the way TAPI starts it. Requests of the types these tests drive
// wait until the test completes them; the library timer's own thread is stopped and the test
// runs its passes on an injected clock.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Clock.h"
#include "tests/framework/CallFixture.h"
#include "tests/support/LineFunctionMask.h"
#include "tests/support/lines/FullCallTestLine.h"

namespace vxtest {

class FullCallTest : public CallTest {
public:
    static constexpr DWORD kStartTick = 1000;

    FullCallTest() {
        provider_.SetLineClassName(FullCallTestLine::kClassName);
        provider_.SetExportedFunctionMask(provider_.ExportedFunctionMask() |
                                          vxtest::EveryLineFunction());
    }

    // Starts the provider and opens the line at `version`; the line detects and generates
    // pulse and DTMF digits, generates custom tones and beeps of up to 3 frequencies, monitors
    // up to 4 tones of up to 3 frequencies, and its address parks both ways.
    HDRVLINE StartAndOpen(DWORD version = TAPI_CURRENT_VERSION) {
        Start();
        // The test runs the timer's passes itself, on its own clock.
        provider_.GetLibraryTimer().Shutdown();
        FullLine()->ChangeLineDevCaps([](LINEDEVCAPS& caps) {
            caps.dwMonitorDigitModes = LINEDIGITMODE_PULSE | LINEDIGITMODE_DTMF;
            caps.dwGenerateDigitModes = LINEDIGITMODE_PULSE | LINEDIGITMODE_DTMF;
            caps.dwGenerateToneModes = LINETONEMODE_CUSTOM | LINETONEMODE_BEEP;
            caps.dwGenerateToneMaxNumFreq = 3;
            caps.dwMonitorToneMaxNumFreq = 3;
            caps.dwMonitorToneMaxNumEntries = 4;
            caps.MinDialParams.dwDigitDuration = 50;
            caps.MaxDialParams.dwDigitDuration = 500;
        });
        Address()->ChangeAddressCaps([](LINEADDRESSCAPS& caps) {
            caps.dwParkModes = LINEPARKMODE_DIRECTED | LINEPARKMODE_NONDIRECTED;
        });
        return Open(version);
    }

    FullCallTestLine* FullLine() { return static_cast<FullCallTestLine*>(Line()); }

    // A connected call TAPI knows by `htCall`.
    RefPtr<CTSPICallAppearance> ConnectedCall(HTAPICALL htCall) {
        RefPtr<CTSPICallAppearance> call = IncomingCall(htCall);
        call->SetCallState(LINECALLSTATE_CONNECTED, LINECONNECTEDMODE_ACTIVE);
        return call;
    }

    // The line events of `message` recorded so far, in order.
    std::vector<tapi::HostEvent> LineEvents(DWORD message) const {
        return recorder_.Filter(tapi::IsLineMessage(message));
    }

    void RunTimerPass() { provider_.GetLibraryTimer().RunPass(); }

    static RefPtr<CTSPICallAppearance> Share(CTSPICallAppearance* call) {
        return RefPtr<CTSPICallAppearance>::Share(call);
    }
    // Queues a request the test built on the line, keeping a reference of the test's own.
    RefPtr<CTSPIRequest> Queue(CTSPIRequest* request) {
        RefPtr<CTSPIRequest> kept = RefPtr<CTSPIRequest>::Share(request);
        EXPECT_TRUE(Line()->QueueRequest(RefPtr<CTSPIRequest>::Adopt(request)));
        return kept;
    }

    platform::ManualClock clock_{kStartTick};
    platform::ScopedClockOverride useClock_{clock_};
};

}  // namespace vxtest
