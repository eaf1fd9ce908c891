// The address's request entry points: each checks, creates the calls it needs and queues one
// request on the line; a refusal leaves nothing created behind.
#include <optional>

#include "framework/CTSPIAddressInfo.h"
#include "framework/CTSPICallAppearance.h"
#include "framework/CTSPIConferenceCall.h"
#include "framework/CTSPILineConnection.h"
#include "framework/LiveObjectTable.h"
#include "framework/RefPtr.h"
#include "framework/RequestPayloads.h"
#include "tapi/TapiLineConstants.h"
#include "tapi/TapiResults.h"

namespace {

// The address features that let Forward go ahead: any one of them is enough.
constexpr DWORD kForwardFeatures =
    LINEADDRFEATURE_FORWARD | LINEADDRFEATURE_FORWARDFWD | LINEADDRFEATURE_FORWARDDND;
constexpr DWORD kPickupFeatures = LINEADDRFEATURE_PICKUP | LINEADDRFEATURE_PICKUPHELD |
                                  LINEADDRFEATURE_PICKUPGROUP | LINEADDRFEATURE_PICKUPDIRECT |
                                  LINEADDRFEATURE_PICKUPWAITING;
constexpr DWORD kOneStepTransferParam = 0x80;     // LINECALLPARAMFLAGS_ONESTEPTRANSFER
constexpr DWORD kOneStepTransferFeature2 = 0x2;   // LINECALLFEATURE2_ONESTEPTRANSFER
constexpr DWORD kNoHoldConferenceParam = 0x20;    // LINECALLPARAMFLAGS_NOHOLDCONFERENCE
constexpr DWORD kNoHoldConferenceFeature2 = 0x1;  // LINECALLFEATURE2_NOHOLDCONFERENCE

// No call parameters count as no flags, so the flag checks that use this pass when TAPI gave none.
DWORD ParamFlags(const CallParamsCopy& params) {
    return params.IsEmpty() ? 0 : params.Get()->dwCallParamFlags;
}

// True only when the call reports a second features word and that word lacks `feature2`; a call
// whose word is 0 refuses nothing, so the check is skipped for it.
bool HasFeature2Refusing(const CTSPICallAppearance& call, DWORD feature2) {
    const DWORD features2 = call.GetCallFeatures2();
    return features2 != 0 && (features2 & feature2) == 0;
}

}  // namespace

// With no parameters nothing is checked and 0 is returned; otherwise a monitored address, an
// unsupported media mode, a flag without its capability, too much call data or a full set of
// active calls each refuse.
LONG CTSPIAddressInfo::CheckCallParams(const LINECALLPARAMS* params) {
    if (params == nullptr) return 0;
    if (IsMonitored()) return LINEERR_CALLUNAVAIL;
    if (!CanSupportMediaModes(params->dwMediaMode)) return LINEERR_INVALMEDIAMODE;
    const LINEADDRESSCAPS caps = GetAddressCaps();
    const DWORD flags = params->dwCallParamFlags;
    const DWORD capFlags = caps.dwAddrCapFlags;
    // Each of the four parameter flag bits tested here needs its matching capability flag; for the
    // 0x4 bit either of the two block-id capabilities will do.
    if (((flags & 0x1) != 0 && (capFlags & LINEADDRCAPFLAGS_SECURE) == 0) ||
        ((flags & 0x4) != 0 &&
         (capFlags & (LINEADDRCAPFLAGS_BLOCKIDDEFAULT | LINEADDRCAPFLAGS_BLOCKIDOVERRIDE)) == 0) ||
        ((flags & 0x8) != 0 && (capFlags & LINEADDRCAPFLAGS_ORIGOFFHOOK) == 0) ||
        ((flags & 0x10) != 0 && (capFlags & LINEADDRCAPFLAGS_DESTOFFHOOK) == 0)) {
        return LINEERR_INVALCALLPARAMS;
    }
    // A maximum call-data size of 0 sets no limit; otherwise a maximum of 64 with 100 bytes of
    // call data is refused.
    if (caps.dwMaxCallDataSize != 0 && caps.dwMaxCallDataSize < params->dwCallDataSize) {
        return LINEERR_INVALCALLPARAMS;
    }
    const LINEADDRESSSTATUS status = GetAddressStatus();
    // Room for one more active call is needed: with a maximum of 1 and one call active, 1 < 1
    // fails and the answer is LINEERR_CALLUNAVAIL.
    return status.dwNumActiveCalls < caps.dwMaxNumActiveCalls ? 0 : LINEERR_CALLUNAVAIL;
}

LONG CTSPIAddressInfo::CheckForwardList(const ForwardEntryList* entries, DWORD* rings,
                                        std::size_t addressCount) {
    const LINEADDRESSCAPS caps = GetAddressCaps();
    // An address that forwards through a consultation call refuses a forward naming more than one
    // address.
    if (addressCount > 1 && (caps.dwAddrCapFlags & LINEADDRCAPFLAGS_FWDCONSULT) != 0) {
        return LINEERR_RESOURCEUNAVAIL;
    }
    if (entries != nullptr) {
        // At most dwMaxForwardEntries entries, each with a mode the address supports, and at most
        // dwMaxSpecificEntries caller addresses summed over all entries.
        if (entries->size() > caps.dwMaxForwardEntries) return LINEERR_INVALPARAM;
        std::size_t callers = 0;
        for (const RefPtr<FORWARDENTRY>& entry : *entries) {
            if ((entry->dwForwardMode & caps.dwForwardModes) == 0) return LINEERR_INVALPARAM;
            callers += entry->callerAddresses.size();
        }
        if (callers > caps.dwMaxSpecificEntries) return LINEERR_INVALPARAM;
    }
    if (rings != nullptr) {
        // The count is pulled into the capability range, the upper bound raised to the minimum
        // when the maximum is below it, since std::clamp needs low <= high. With min 2 and max 6,
        // 10 becomes 6 and 1 becomes 2; with min 3 and max 0, any count becomes 3. Without the
        // ring-count capability the count is set to 0.
        if ((caps.dwAddrCapFlags & LINEADDRCAPFLAGS_FWDNUMRINGS) != 0) {
            *rings = std::clamp(*rings, caps.dwMinFwdNumRings,
                                std::max(caps.dwMinFwdNumRings, caps.dwMaxFwdNumRings));
        } else {
            *rings = 0;
        }
    }
    return 0;
}

// When the address forwards through a consultation call, that call is created first, marked as a
// consultation and its handle returned; on refusal the handle is cleared and the call removed.
LONG CTSPIAddressInfo::Forward(DRV_REQUESTID requestId, std::optional<ForwardEntryList> entries,
                               DWORD rings, HTAPICALL htConsultCall, HDRVCALL* hdConsultCall,
                               CallParamsCopy callParams) {
    if ((GetAddressStatus().dwAddressFeatures & kForwardFeatures) == 0) {
        return LINEERR_OPERATIONUNAVAIL;
    }
    CTSPICallAppearance* consult = nullptr;
    if ((GetAddressCaps().dwAddrCapFlags & LINEADDRCAPFLAGS_FWDCONSULT) != 0) {
        consult = CreateCallAppearance(htConsultCall, ParamFlags(callParams),
                                       LINECALLORIGIN_OUTBOUND, LINECALLREASON_DIRECT);
        if (consult == nullptr) return LINEERR_OPERATIONFAILED;
        consult->SetCallType(CTSPICallAppearance::CallType::kConsultation);
        if (hdConsultCall != nullptr) *hdConsultCall = ToCallHandle(consult);
    }
    auto request = MakeRefPtr<RTForward>(line_, this, requestId, std::move(entries), rings, consult,
                                  std::move(callParams));
    if (AddAsynchRequest(std::move(request))) return static_cast<LONG>(requestId);
    if (hdConsultCall != nullptr) *hdConsultCall = nullptr;
    // `consult` is null when no consultation call was made; RemoveCallAppearance leaves a null
    // call alone.
    RemoveCallAppearance(consult);
    return LINEERR_OPERATIONFAILED;
}

// Pickup and Unpark create the call here but let the call's own method queue the request; a result
// other than the request id or 0 is treated as refusal and the new call is removed, otherwise TAPI
// gets its handle.
LONG CTSPIAddressInfo::Pickup(DRV_REQUESTID requestId, HTAPICALL htCall, HDRVCALL* hdCall,
                              const DialAddressList& destination, std::u16string_view groupId) {
    if ((GetAddressStatus().dwAddressFeatures & kPickupFeatures) == 0) {
        return LINEERR_OPERATIONUNAVAIL;
    }
    if ((GetAddressCaps().dwAddrCapFlags & LINEADDRCAPFLAGS_PICKUPGROUPID) != 0 &&
        groupId.empty()) {
        return LINEERR_INVALGROUPID;
    }
    CTSPICallAppearance* call =
        CreateCallAppearance(htCall, 0, LINECALLORIGIN_UNKNOWN, LINECALLREASON_PICKUP);
    if (call == nullptr) return LINEERR_CALLUNAVAIL;
    // The request may start and fail while it is queued, taking the call back: the handle is
    // read first, and the call kept until TAPI has it.
    const RefPtr<CTSPICallAppearance> keep = RefPtr<CTSPICallAppearance>::Share(call);
    const HDRVCALL handle = ToCallHandle(call);
    const LONG result = call->Pickup(requestId, destination, groupId);
    if (result != static_cast<LONG>(requestId) && result != 0) {
        RemoveCallAppearance(call);
    } else if (hdCall != nullptr) {
        *hdCall = handle;
    }
    return result;
}

LONG CTSPIAddressInfo::Unpark(DRV_REQUESTID requestId, HTAPICALL htCall, HDRVCALL* hdCall,
                              const DialAddressList& destination) {
    // A monitored address cannot unpark, and an empty destination list is refused before any call
    // is made.
    if (IsMonitored()) return LINEERR_OPERATIONUNAVAIL;
    if (destination.empty()) return LINEERR_INVALADDRESS;
    CTSPICallAppearance* call =
        CreateCallAppearance(htCall, 0, LINECALLORIGIN_UNKNOWN, LINECALLREASON_UNPARK);
    if (call == nullptr) return LINEERR_CALLUNAVAIL;
    // The request may start and fail while it is queued, taking the call back: the handle is
    // read first, and the call kept until TAPI has it.
    const RefPtr<CTSPICallAppearance> keep = RefPtr<CTSPICallAppearance>::Share(call);
    const HDRVCALL handle = ToCallHandle(call);
    const LONG result = call->Unpark(requestId, destination);
    if (result != static_cast<LONG>(requestId) && result != 0) {
        RemoveCallAppearance(call);
    } else if (hdCall != nullptr) {
        *hdCall = handle;
    }
    return result;
}

// All checks come before any call is made: the call must offer SETUPTRANSFER, a one-step transfer
// needs the call's second feature, and the address must have room for one more held call and one
// more call held pending a transfer.
LONG CTSPIAddressInfo::SetupTransfer(DRV_REQUESTID requestId, CTSPICallAppearance* call,
                                     HTAPICALL htConsultCall, HDRVCALL* hdConsultCall,
                                     CallParamsCopy callParams) {
    if (call == nullptr) return LINEERR_INVALCALLHANDLE;
    if ((call->GetCallFeatures() & LINECALLFEATURE_SETUPTRANSFER) == 0) {
        return LINEERR_OPERATIONUNAVAIL;
    }
    if ((ParamFlags(callParams) & kOneStepTransferParam) != 0 &&
        HasFeature2Refusing(*call, kOneStepTransferFeature2)) {
        return LINEERR_OPERATIONUNAVAIL;
    }
    const LINEADDRESSCAPS caps = GetAddressCaps();
    const LINEADDRESSSTATUS status = GetAddressStatus();
    // With a maximum of 1 held call and one call already held, 1 >= 1 refuses the set-up.
    if (status.dwNumOnHoldCalls >= caps.dwMaxNumOnHoldCalls ||
        status.dwNumOnHoldPendCalls >= caps.dwMaxNumOnHoldPendingCalls) {
        return LINEERR_CALLUNAVAIL;
    }
    CTSPICallAppearance* consult = CreateCallAppearance(
        htConsultCall, ParamFlags(callParams), LINECALLORIGIN_OUTBOUND, LINECALLREASON_DIRECT);
    if (consult == nullptr) return LINEERR_CALLUNAVAIL;
    // The consultation call is attached before the request is queued, so the request finds the
    // pair; on refusal the attachment is undone before the call is removed.
    call->AttachCall(consult);
    auto request =
        MakeRefPtr<RTSetupTransfer>(call->GetLineOwner(), call, requestId, consult, std::move(callParams));
    if (AddAsynchRequest(std::move(request))) {
        if (hdConsultCall != nullptr) *hdConsultCall = ToCallHandle(consult);
        return static_cast<LONG>(requestId);
    }
    call->DetachCall();
    RemoveCallAppearance(consult);
    return LINEERR_OPERATIONFAILED;
}

// A plain transfer needs the call held pending a transfer, or just held when the address allows
// transferring held calls; any other mode needs hdConfCall and makes a conference that both calls
// are set to belong to.
LONG CTSPIAddressInfo::CompleteTransfer(CTSPICallAppearance* call, DRV_REQUESTID requestId,
                                        CTSPICallAppearance* consultCall, HTAPICALL htConfCall,
                                        HDRVCALL* hdConfCall, DWORD transferMode) {
    if (call == nullptr || consultCall == nullptr) return LINEERR_INVALCALLHANDLE;
    if ((call->GetCallFeatures() & LINECALLFEATURE_COMPLETETRANSF) == 0) {
        return LINEERR_OPERATIONUNAVAIL;
    }
    const LINEADDRESSCAPS caps = GetAddressCaps();
    if (caps.dwTransferModes != 0 && (caps.dwTransferModes & transferMode) == 0) {
        return LINEERR_INVALTRANSFERMODE;
    }
    // Without the capability to transfer to any call, the consultation call must be a conference
    // or the call attached to `call`.
    if ((caps.dwAddrCapFlags & LINEADDRCAPFLAGS_TRANSFERMAKE) == 0 &&
        consultCall->GetCallType() != CTSPICallAppearance::CallType::kConference &&
        call->GetAttachedCall() != consultCall) {
        return LINEERR_INVALCONSULTCALLHANDLE;
    }
    CTSPIConferenceCall* conference = nullptr;
    if (transferMode == LINETRANSFERMODE_TRANSFER) {
        const DWORD state = call->GetCallState();
        const bool heldOk = (caps.dwAddrCapFlags & LINEADDRCAPFLAGS_TRANSFERHELD) != 0 &&
                            state == LINECALLSTATE_ONHOLD;
        if (state != LINECALLSTATE_ONHOLDPENDTRANSFER && !heldOk) return LINEERR_INVALCALLSTATE;
    } else {
        if (hdConfCall == nullptr) return LINEERR_INVALPOINTER;
        conference = CreateConferenceCall(htConfCall);
        if (conference == nullptr) return LINEERR_CALLUNAVAIL;
        call->SetConferenceOwner(conference);
        consultCall->SetConferenceOwner(conference);
    }
    auto request = MakeRefPtr<RTCompleteTransfer>(call->GetLineOwner(), call, requestId, consultCall,
                                           conference, transferMode);
    if (AddAsynchRequest(std::move(request))) {
        if (conference != nullptr) *hdConfCall = ToCallHandle(conference);
        return static_cast<LONG>(requestId);
    }
    // Refused: both calls are released from the conference before it is removed.
    if (conference != nullptr) {
        call->SetConferenceOwner(nullptr);
        consultCall->SetConferenceOwner(nullptr);
        RemoveCallAppearance(conference);
    }
    return LINEERR_OPERATIONFAILED;
}

// Creates the conference and a consultation call attached to it, for `call` or, when the address
// allows it, for no call.
LONG CTSPIAddressInfo::SetupConference(DRV_REQUESTID requestId, CTSPICallAppearance* call,
                                       HTAPICALL htConfCall, HDRVCALL* hdConfCall,
                                       HTAPICALL htConsultCall, HDRVCALL* hdConsultCall,
                                       DWORD partyCount, CallParamsCopy callParams) {
    const LINEADDRESSCAPS caps = GetAddressCaps();
    // The capability decides which form is accepted: with SETUPCONFNULL set only a null call,
    // without it only a real call; the other form is LINEERR_INVALCALLHANDLE.
    const bool nullAllowed = (caps.dwAddrCapFlags & LINEADDRCAPFLAGS_SETUPCONFNULL) != 0;
    if (call != nullptr) {
        if ((call->GetCallFeatures() & LINECALLFEATURE_SETUPCONF) == 0) {
            return LINEERR_OPERATIONUNAVAIL;
        }
        if ((ParamFlags(callParams) & kNoHoldConferenceParam) != 0 &&
            HasFeature2Refusing(*call, kNoHoldConferenceFeature2)) {
            return LINEERR_OPERATIONUNAVAIL;
        }
        if (nullAllowed) return LINEERR_INVALCALLHANDLE;
    } else {
        if ((GetAddressStatus().dwAddressFeatures & LINEADDRFEATURE_SETUPCONF) == 0) {
            return LINEERR_OPERATIONUNAVAIL;
        }
        if (!nullAllowed) return LINEERR_INVALCALLHANDLE;
    }
    // With a maximum of 3 parties, a count of 4 is refused before anything is created.
    if (partyCount > caps.dwMaxNumConference) return LINEERR_INVALPARAM;

    CTSPIConferenceCall* conference = CreateConferenceCall(htConfCall);
    if (conference == nullptr) return LINEERR_CALLUNAVAIL;
    CTSPICallAppearance* consult =
        CreateCallAppearance(htConsultCall, 0, LINECALLORIGIN_OUTBOUND, LINECALLREASON_DIRECT);
    // The conference already made is removed so a failure here leaves nothing behind.
    if (consult == nullptr) {
        RemoveCallAppearance(conference);
        return LINEERR_CALLUNAVAIL;
    }
    conference->AttachCall(consult);
    if (call != nullptr) call->SetConferenceOwner(conference);
    auto request = MakeRefPtr<RTSetupConference>(line_, conference, requestId, consult, call, partyCount,
                                          std::move(callParams));
    if (AddAsynchRequest(std::move(request))) {
        if (hdConfCall != nullptr) *hdConfCall = ToCallHandle(conference);
        if (hdConsultCall != nullptr) *hdConsultCall = ToCallHandle(consult);
        return static_cast<LONG>(requestId);
    }
    // Undone in reverse: the call leaves the conference, the consultation call is detached, then
    // removed before the conference.
    if (call != nullptr) call->SetConferenceOwner(nullptr);
    conference->DetachCall();
    RemoveCallAppearance(consult);
    RemoveCallAppearance(conference);
    return LINEERR_OPERATIONFAILED;
}

// Acts only on success: agent requests go to OnAgentRequestComplete, a completed transfer detaches
// both calls and whatever each had attached, a terminal or address-level media-control request is
// applied to the address, and a forward replaces the forwarding list; other types are ignored.
void CTSPIAddressInfo::OnRequestComplete(CTSPIRequest* request, LONG result) {
    if (request == nullptr || result != 0) return;
    const RequestType type = request->GetRequestType();
    if (RTAddressRequest::IsAddressRequestType(type)) {
        OnAgentRequestComplete(request);
        return;
    }
    if (type == RequestType::kCompleteTransfer) {
        auto* transfer = static_cast<RTCompleteTransfer*>(request);
        for (CTSPICallAppearance* call :
             {transfer->GetConsultationCall(), request->GetCallInfo()}) {
            if (call == nullptr) continue;
            if (CTSPICallAppearance* attached = call->GetAttachedCall()) attached->DetachCall();
            call->DetachCall();
        }
        return;
    }
    // Only a terminal request that names an address changes the address's terminal words.
    if (type == RequestType::kSetTerminal) {
        const auto* terminal = static_cast<RTSetTerminal*>(request);
        if (terminal->GetAddress() != nullptr) {
            SetTerminalModes(terminal->GetTerminalID(), terminal->GetTerminalModes(),
                             terminal->Enable());
        }
        return;
    }
    if (type == RequestType::kSetMediaControl) {
        // A media-control request that names a call is for that call, so only an address-level one
        // replaces the address's record.
        if (request->GetCallInfo() == nullptr) {
            SetMediaControlInfo(static_cast<RTSetMediaControl*>(request)->GetMediaControlInfo());
        }
        return;
    }
    if (type != RequestType::kForward) return;
    auto* forward = static_cast<RTForward*>(request);
    {
        // The list is replaced under the lock, each entry shared with the request; TAPI hears of
        // it only after the lock is released.
        const ObjectLockGuard guard(this);
        forwardList_.clear();
        for (std::size_t i = 0; i < forward->GetForwardingAddressCount(); ++i) {
            auto* entry = const_cast<FORWARDENTRY*>(forward->GetForwardingInfo(i));
            forwardList_.push_back(RefPtr<FORWARDENTRY>::Share(entry));
        }
        status_.dwNumRingsNoAnswer = forward->GetNoAnswerRingCount();
    }
    OnAddressStateChange(LINEADDRESSSTATE_FORWARD);
}
