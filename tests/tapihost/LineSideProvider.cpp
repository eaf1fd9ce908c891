// A provider library of the framework's line side for the host's tests, exporting every TSPI
// function the framework has: one line with one address ("100") and one phone terminal
// ("Handset", buttons on), media control and a settable message-waiting flag (LineSideSetup). lineMakeCall
// connects its call at once (a call to "555" finds it busy); every other request completes with
// success. The provider ("TestProvider") reports its one line whatever the profile holds, and
// builds it with its defaults. Opening the line asks TAPI for a dialog instance, and data a
// dialog sends to the line is sent back to that dialog.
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

private:
    using Self = LineSideHostLine;
    static constexpr RequestMapEntry kRequests[] = {
        {RequestType::kMakeCall, &Handler<Self, &Self::OnMakeCall>},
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
