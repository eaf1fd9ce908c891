// A provider library of the framework's line side for the host's tests, exporting every TSPI
// function the framework has: one line with one address ("100") and one phone terminal
// ("Handset", buttons on), media control and a settable message-waiting flag (LineSideSetup).
// lineMakeCall connects its call at once (a call to "555" finds it busy); every other request
// completes with success. The provider ("TestProvider") reports its one line whatever the
// profile holds, and builds it with its defaults. Opening the line asks TAPI for a dialog
// instance, and data a dialog sends to the line is sent back to that dialog.
//
// The line hears what it sends: each digit a call generates is detected on that call, and a
// custom tone a call generates is detected by each of the call's monitored tones whose
// frequencies are all among the generated ones. A park puts the call at "7001" (or the
// directed address) and takes it IDLE; an unpark connects the new call at once.
#include <algorithm>
#include <atomic>

#include "framework/CServiceProvider.h"
#include "framework/CTSPIAddressInfo.h"
#include "framework/CTSPICallAppearance.h"
#include "framework/CTSPILineConnection.h"
#include "framework/CTSPIRequest.h"
#include "framework/DynamicCreate.h"
#include "framework/RequestPayloads.h"
#include "framework/ShutdownAtUnload.h"
#include "tapi/TapiLineConstants.h"
#include "tests/support/LineSideSetup.h"

namespace {

class LineSideHostLine : public CTSPILineConnection {
public:
    void InitLine(CTSPIDevice* device, DWORD deviceId, DWORD lineIndex) override {
        CTSPILineConnection::InitLine(device, deviceId, lineIndex);
        vxtest::SetUpLineSide(*this, {.maxActiveCalls = 4, .terminalTextEntrySize = 16});
        ChangeLineDevCaps([](LINEDEVCAPS& caps) {
            caps.dwGenerateDigitModes = LINEDIGITMODE_PULSE | LINEDIGITMODE_DTMF;
            caps.dwGenerateToneModes = LINETONEMODE_CUSTOM | LINETONEMODE_BEEP;
            caps.dwGenerateToneMaxNumFreq = 3;
            caps.dwMonitorToneMaxNumEntries = 2;
            caps.MinDialParams.dwDigitDuration = 50;
            caps.MaxDialParams.dwDigitDuration = 500;
        });
        GetAddress(0)->ChangeAddressCaps([](LINEADDRESSCAPS& caps) {
            caps.dwParkModes = LINEPARKMODE_DIRECTED | LINEPARKMODE_NONDIRECTED;
        });
    }

    // Interface
    bool OpenDevice() override {
        if (!CTSPILineConnection::OpenDevice()) return false;
        dialog_.store(CreateDialogInstance(0, nullptr, 0));
        return true;
    }
    LONG GenericDialogData(void* params, DWORD size) override {
        SendDialogInstanceData(dialog_.load(), params, size);
        return 0;
    }
    const RequestMapEntry* GetRequestMap() const override { return kRequests; }

    bool OnMakeCall(CTSPIRequest* request, const void* /*data*/) {
        if (!request->MarkInProgress()) return false;
        const DIALADDRESS* number = static_cast<RTMakeCall*>(request)->GetDialableNumber();
        const bool busy = number != nullptr && number->number == u"555";
        CTSPICallAppearance* call = request->GetCallInfo();
        CompleteRequest(request, 0);
        if (call != nullptr) {
            call->SetCallState(busy ? LINECALLSTATE_BUSY : LINECALLSTATE_CONNECTED);
        }
        return false;
    }

    bool OnGenerateDigits(CTSPIRequest* request, const void* /*data*/) {
        if (!request->MarkInProgress()) return false;
        const auto* generate = static_cast<RTGenerateDigits*>(request);
        CTSPICallAppearance* call = request->GetCallInfo();
        for (const char16_t digit : generate->GetDigits()) {
            if (call != nullptr) call->OnDigitDetected(digit, generate->GetDigitMode());
        }
        CompleteRequest(request, 0);
        return false;
    }

    bool OnGenerateTone(CTSPIRequest* request, const void* /*data*/) {
        if (!request->MarkInProgress()) return false;
        const auto* generate = static_cast<RTGenerateTone*>(request);
        CTSPICallAppearance* call = request->GetCallInfo();
        const auto generated = [&](DWORD frequency) {
            const std::vector<LINEGENERATETONE>& tones = generate->GetTones();
            return frequency == 0 ||
                   std::any_of(tones.begin(), tones.end(), [frequency](const auto& tone) {
                       return tone.dwFrequency == frequency;
                   });
        };
        if (call != nullptr && generate->GetToneMode() == LINETONEMODE_CUSTOM) {
            for (const MonitoredToneList& list : call->GetMonitoredTones()) {
                for (const LINEMONITORTONE& tone : list.tones) {
                    if (generated(tone.dwFrequency1) && generated(tone.dwFrequency2) &&
                        generated(tone.dwFrequency3)) {
                        call->OnToneDetected(list.toneListId, tone.dwAppSpecific);
                    }
                }
            }
        }
        CompleteRequest(request, 0);
        return false;
    }

    bool OnPark(CTSPIRequest* request, const void* /*data*/) {
        if (!request->MarkInProgress()) return false;
        const auto* park = static_cast<RTPark*>(request);
        if ((park->GetParkMode() & LINEPARKMODE_NONDIRECTED) != 0) {
            park->SetParkedAddress(u"7001");
        }
        CTSPICallAppearance* call = request->GetCallInfo();
        CompleteRequest(request, 0);
        if (call != nullptr) call->SetCallState(LINECALLSTATE_IDLE);
        return false;
    }

    bool OnUnpark(CTSPIRequest* request, const void* /*data*/) {
        if (!request->MarkInProgress()) return false;
        CTSPICallAppearance* call = request->GetCallInfo();
        CompleteRequest(request, 0);
        if (call != nullptr) call->SetCallState(LINECALLSTATE_CONNECTED);
        return false;
    }

private:
    using Self = LineSideHostLine;
    static constexpr RequestMapEntry kRequests[] = {
        {RequestType::kMakeCall, &Handler<Self, &Self::OnMakeCall>},
        {RequestType::kGenerateDigits, &Handler<Self, &Self::OnGenerateDigits>},
        {RequestType::kGenerateTone, &Handler<Self, &Self::OnGenerateTone>},
        {RequestType::kPark, &Handler<Self, &Self::OnPark>},
        {RequestType::kUnpark, &Handler<Self, &Self::OnUnpark>},
        {RequestType::kDropCall, nullptr},
        {RequestType::kForward, nullptr},
        {RequestType::kSetTerminal, nullptr},
        {RequestType::kSetupTransfer, nullptr},
        {RequestType::kSetupConference, nullptr},
        {RequestType::kCompleteCall, nullptr},
        {RequestType::kUncompleteCall, nullptr},
        {RequestType::kSetMediaControl, nullptr},
        {RequestType::kSetLineDevStatus, nullptr},
        {kEndOfRequestMap, nullptr},
    };

    std::atomic<HDRVDIALOGINSTANCE> dialog_{nullptr};
};

const TDynamicCreate::TFactory<LineSideHostLine> lineFactory("LineSideHostLine");

class LineSideHostProvider : public CServiceProvider {
public:
    LineSideHostProvider() : CServiceProvider(u"TestProvider", u"vxtapiui.dll") {
        SetLineClassName("LineSideHostLine");
    }

    LONG providerEnumDevices(DWORD providerId, DWORD* lineCount, DWORD* phoneCount,
                             HPROVIDER providerHandle, LINEEVENT lineCreateProc,
                             PHONEEVENT phoneCreateProc) override {
        const LONG result = CServiceProvider::providerEnumDevices(
            providerId, lineCount, phoneCount, providerHandle, lineCreateProc, phoneCreateProc);
        if (result == 0) *lineCount = 1;
        return result;
    }
};

LineSideHostProvider provider;
const ShutdownAtUnload shutdownAtUnload(provider);

}  // namespace
