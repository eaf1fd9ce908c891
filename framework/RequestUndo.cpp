// Undo on failure: the requests that made calls or links before the telephone system confirmed
// anything take them back when they fail. Each runs once, on the completing thread, with no lock
// held (CTSPIRequest::OnFailure); a call that already had a state is left alone unless the type
// says otherwise.
#include "framework/CTSPIAddressInfo.h"
#include "framework/CTSPICallAppearance.h"
#include "framework/CTSPIConferenceCall.h"
#include "framework/CTSPILineConnection.h"
#include "framework/RequestPayloads.h"
#include "platform/Clock.h"
#include "tapi/Tapi.h"

namespace {

bool HadState(const CTSPICallAppearance& call) {
    return (call.GetCallFlags() & CTSPICallAppearance::kFirstStateSeen) != 0;
}

// LINE_GENERATE with `termination` for a generate request: nothing while its call has no TAPI
// handle; a request without a call reports for the line alone.
void SendGenerateEnd(const CTSPIRequest& request, DWORD termination, DWORD endToEndId) {
    const CTSPICallAppearance* call = request.GetCallInfo();
    if (call != nullptr && call->GetCallHandle() == nullptr) return;
    auto* line = dynamic_cast<CTSPILineConnection*>(request.GetLineOwner());
    if (line == nullptr) return;
    const LINEEVENT callback = line->GetLineCallback();
    if (callback == nullptr) return;
    callback(line->GetLineHandle(), call != nullptr ? call->GetCallHandle() : nullptr,
             LINE_GENERATE, termination, endToEndId, platform::GetTickCount());
}

}  // namespace

void RemoveCallWithoutState(CTSPICallAppearance* call) {
    if (call == nullptr || HadState(*call)) return;
    if (CTSPIAddressInfo* address = call->GetAddressOwner()) address->RemoveCallAppearance(call);
}

void RTMakeCall::OnFailure(LONG /*result*/) { RemoveCallWithoutState(GetCallInfo()); }

void RTPickup::OnFailure(LONG /*result*/) { RemoveCallWithoutState(GetCallInfo()); }

void RTUnpark::OnFailure(LONG /*result*/) { RemoveCallWithoutState(GetCallInfo()); }

void RTForward::OnFailure(LONG /*result*/) { RemoveCallWithoutState(GetConsultationCall()); }

void RTSetupTransfer::OnFailure(LONG /*result*/) { RemoveCallWithoutState(GetConsultationCall()); }

void RTPrepareAddToConference::OnFailure(LONG /*result*/) {
    RemoveCallWithoutState(GetConsultationCall());
}

void RTCompleteTransfer::OnFailure(LONG /*result*/) {
    RemoveCallWithoutState(conference_);
    for (CTSPICallAppearance* call : {GetCallInfo(), GetConsultationCall()}) {
        if (call != nullptr) call->SetConferenceOwner(nullptr);
    }
}

void RTSetupConference::OnFailure(LONG /*result*/) {
    RemoveCallWithoutState(GetConsultationCall());
    if (CTSPICallAppearance* existing = GetOriginalCall()) existing->SetConferenceOwner(nullptr);
    if (conference_ == nullptr) return;
    if (!HadState(*conference_)) {
        RemoveCallWithoutState(conference_);
        return;
    }
    conference_->SetCallState(LINECALLSTATE_IDLE, 0, 0, true);
}

void RTGenerateDigits::OnFailure(LONG /*result*/) {
    SendGenerateEnd(*this, LINEGENERATETERM_CANCEL, endToEndId_);
}

void RTGenerateTone::OnFailure(LONG /*result*/) {
    SendGenerateEnd(*this, LINEGENERATETERM_CANCEL, endToEndId_);
}
