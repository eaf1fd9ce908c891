/*
 * Holds the out-of-line parts of the request payloads: text copying, PayloadCall's reference, the
 * constructors that pass the request's own call to CTSPIRequest and keep partner calls in
 * PayloadCall fields, and RTPark's write into TAPI's VARSTRING.
 */
#include "framework/RequestPayloads.h"

#include "framework/AddDataBlock.h"
#include "framework/CTSPIConferenceCall.h"
#include "tapi/TapiLineConstants.h"

std::u16string CopyText(const WCHAR* text) {
    // Building a std::u16string from a null pointer is undefined, so null becomes the empty text.
    return text != nullptr ? std::u16string(text) : std::u16string();
}

// Both members start at the same call; the reference belongs to referenced_, which Forget never
// touches, so the call lives until the payload is destroyed.
PayloadCall::PayloadCall(CTSPICallAppearance* call) : referenced_(call), current_(call) {
    if (referenced_ != nullptr) referenced_->AddRef();
}

PayloadCall::~PayloadCall() {
    if (referenced_ != nullptr) referenced_->Release();
}

// The public form fixes the type to kAddToConference; the protected one lets
// RTPrepareAddToConference share the layout under its own type.
RTAddToConference::RTAddToConference(CTSPIConnection* connection,
                                     CTSPIConferenceCall* conference,
                                     CTSPICallAppearance* consultationCall,
                                     DRV_REQUESTID requestId)
    : RTAddToConference(RequestType::kAddToConference, connection, conference, consultationCall,
                        requestId) {}

RTAddToConference::RTAddToConference(RequestType type, CTSPIConnection* connection,
                                     CTSPIConferenceCall* conference,
                                     CTSPICallAppearance* consultationCall,
                                     DRV_REQUESTID requestId)
    : CTSPIRequest(type, connection, conference, requestId),
      conference_(conference),
      consultationCall_(consultationCall) {}

RTPrepareAddToConference::RTPrepareAddToConference(CTSPIConnection* connection,
                                                   CTSPIConferenceCall* conference,
                                                   CTSPICallAppearance* consultationCall,
                                                   DRV_REQUESTID requestId,
                                                   CallParamsCopy callParams)
    : RTAddToConference(RequestType::kPrepareAddToConference, connection, conference,
                        consultationCall, requestId),
      callParams_(std::move(callParams)) {}

RTCompleteCall::RTCompleteCall(CTSPIConnection* connection, CTSPICallAppearance* call,
                               DRV_REQUESTID requestId, DWORD completionMode, DWORD messageId)
    : CTSPIRequest(RequestType::kCompleteCall, connection, call, requestId),
      completionId_(NextCompletionId()),
      completionMode_(completionMode),
      messageId_(messageId) {}

RTCompleteCall::RTCompleteCall(const RTCompleteCall& other)
    : CTSPIRequest(other),
      completionId_(other.completionId_),
      completionMode_(other.completionMode_),
      messageId_(other.messageId_) {}

RTRemoveFromConference::RTRemoveFromConference(CTSPIConnection* connection,
                                               CTSPICallAppearance* member,
                                               DRV_REQUESTID requestId,
                                               CTSPIConferenceCall* conference)
    : CTSPIRequest(RequestType::kRemoveFromConference, connection, member, requestId),
      conference_(conference),
      conferenceReference_(conference) {}

RTCompleteTransfer::RTCompleteTransfer(CTSPIConnection* connection, CTSPICallAppearance* call,
                                       DRV_REQUESTID requestId,
                                       CTSPICallAppearance* consultationCall,
                                       CTSPIConferenceCall* conference, DWORD transferMode)
    : CTSPIRequest(RequestType::kCompleteTransfer, connection, call, requestId),
      consultationCall_(consultationCall),
      conference_(conference),
      conferenceReference_(conference),
      transferMode_(transferMode) {}

// The existing call may be null, which PayloadCall accepts without taking a reference.
RTSetupConference::RTSetupConference(CTSPIConnection* connection,
                                     CTSPIConferenceCall* conference, DRV_REQUESTID requestId,
                                     CTSPICallAppearance* consultationCall,
                                     CTSPICallAppearance* existingCall, DWORD partyCount,
                                     CallParamsCopy callParams)
    : CTSPIRequest(RequestType::kSetupConference, connection, conference, requestId),
      conference_(conference),
      consultationCall_(consultationCall),
      existingCall_(existingCall),
      partyCount_(partyCount),
      callParams_(std::move(callParams)) {}

bool RTPark::SetParkedAddress(std::u16string_view address) const {
    VARSTRING* target = nonDirectedAddress_;
    // The fixed part is checked first, so no header field below is written past the caller's
    // buffer.
    if (target == nullptr || target->dwTotalSize < sizeof(VARSTRING)) return false;
    // The header is reset to an empty string of sizeof(VARSTRING) bytes, so AddDataBlock starts
    // from it rather than from sizes left by an earlier write.
    target->dwNeededSize = sizeof(VARSTRING);
    target->dwUsedSize = sizeof(VARSTRING);
    target->dwStringFormat = STRINGFORMAT_UNICODE;
    target->dwStringSize = 0;
    target->dwStringOffset = 0;
    return static_cast<bool>(
        AddDataBlock(*target, target->dwStringOffset, target->dwStringSize, address));
}
