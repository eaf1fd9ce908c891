// A provider that exports every line function of TAPI's service-provider interface, so that its
// calls offer every feature the framework builds (digits, tones, media, park, transfer and
// conference set-up), started the way TAPI starts it. Requests of the types these tests drive
// wait until the test completes them; the library timer's own thread is stopped and the test
// runs its passes on an injected clock.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "framework/RequestPayloads.h"
#include "platform/Clock.h"
#include "tests/framework/CallFixture.h"
#include "tests/support/LineFunctionMask.h"

namespace vxtest {

// CallTestLine with waiting rows for the request types that make or link calls, generate or
// park, a park that reports its parked address, and a record of the media-control actions.
class FullCallTestLine : public CallTestLine {
public:
    static constexpr const char* kClassName = "FullCallTestLine";
    static constexpr const char16_t* kParkedAt = u"7001";

    const RequestMapEntry* GetRequestMap() const override { return kRequests.data(); }

    void OnMediaControl(CTSPICallAppearance* call, DWORD action) override {
        const std::lock_guard lock(mutex_);
        mediaControl_.emplace_back(call, action);
    }
    std::vector<std::pair<CTSPICallAppearance*, DWORD>> MediaControlActions() {
        const std::lock_guard lock(mutex_);
        return mediaControl_;
    }

    // A non-directed park returns where the call went; both kinds then succeed. The mode and
    // the directed address of the latest park are kept.
    bool OnPark(CTSPIRequest* request, const void* /*data*/) {
        if (!request->MarkInProgress()) return false;
        const auto* park = static_cast<RTPark*>(request);
        {
            const std::lock_guard lock(mutex_);
            lastPark_ = {park->GetParkMode(), park->GetDirectedAddress()};
        }
        park->SetParkedAddress(kParkedAt);
        CompleteRequest(request, 0);
        return false;
    }
    std::pair<DWORD, std::u16string> LastPark() {
        const std::lock_guard lock(mutex_);
        return lastPark_;
    }

private:
    std::mutex mutex_;
    std::vector<std::pair<CTSPICallAppearance*, DWORD>> mediaControl_;  // guarded by mutex_
    std::pair<DWORD, std::u16string> lastPark_;                         // guarded by mutex_

    // The rows this line adds to the call-test line's.
    static constexpr auto kFullRows = std::to_array<RequestMapEntry>({
        {RequestType::kPickup, &Handler<CallTestLine, &CallTestLine::OnWait>},
        {RequestType::kUnpark, &Handler<CallTestLine, &CallTestLine::OnWait>},
        {RequestType::kForward, &Handler<CallTestLine, &CallTestLine::OnWait>},
        {RequestType::kSetupTransfer, &Handler<CallTestLine, &CallTestLine::OnWait>},
        {RequestType::kCompleteTransfer, &Handler<CallTestLine, &CallTestLine::OnWait>},
        {RequestType::kSetupConference, &Handler<CallTestLine, &CallTestLine::OnWait>},
        {RequestType::kAddToConference, &Handler<CallTestLine, &CallTestLine::OnWait>},
        {RequestType::kRemoveFromConference, &Handler<CallTestLine, &CallTestLine::OnWait>},
        {RequestType::kPrepareAddToConference, &Handler<CallTestLine, &CallTestLine::OnWait>},
        {RequestType::kGenerateDigits, &Handler<CallTestLine, &CallTestLine::OnWait>},
        {RequestType::kGenerateTone, &Handler<CallTestLine, &CallTestLine::OnWait>},
        {RequestType::kPark, &Handler<FullCallTestLine, &FullCallTestLine::OnPark>},
    });
    static constexpr auto kRequests = RequestTable(kCallRows, kFullRows);
};

inline const TDynamicCreate::TFactory<FullCallTestLine> fullCallTestLineFactory(
    FullCallTestLine::kClassName);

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
