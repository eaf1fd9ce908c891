// The call's entry points for TAPI functions this module does not export: each checks the
// call's feature, one request of its type at a time where TAPI allows only one, its arguments,
// then queues its request on the line.
#include <string>

#include "framework/CTSPIAddressInfo.h"
#include "framework/CTSPICallAppearance.h"
#include "framework/CTSPILineConnection.h"
#include "framework/RequestPayloads.h"
#include "tapi/Tapi.h"
#include "tapi/TapiStructs.h"

namespace {

// The flags of a destination's party: ADDRESS with a number, NAME with a name, none without.
DWORD DestinationFlags(const DIALADDRESS& entry) {
    // A number sets ADDRESS and a name sets NAME. An entry with the number "123" and no name gives
    // ADDRESS alone.
    DWORD flags = 0;
    if (!entry.number.empty()) flags |= LINECALLPARTYID_ADDRESS;
    if (!entry.name.empty()) flags |= LINECALLPARTYID_NAME;
    return flags;
}

// CanStartRequest takes the request type as an int.
int TypeOf(RequestType type) { return static_cast<int>(type); }

}  // namespace

LONG CTSPICallAppearance::Dial(DRV_REQUESTID requestId, const DialAddressList& addresses,
                               DWORD countryCode) {
    if (!CanStartRequest(LINECALLFEATURE_DIAL, TypeOf(RequestType::kDial))) {
        return LINEERR_OPERATIONUNAVAIL;
    }
    const PartyIdInfo caller = GetCallerIDInfo();
    // A caller id that lacks either the number or the name is overwritten in full from the
    // address. A call with no address keeps what it has.
    if ((caller.number.empty() || caller.name.empty()) && address_ != nullptr) {
        SetCallerID(LINECALLPARTYID_ADDRESS | LINECALLPARTYID_NAME, address_->GetDialableNumber(),
                    address_->GetName());
    }
    const DWORD state = GetCallState();
    // The called id is touched only in DIALTONE or DIALING, and only from the first destination.
    if ((state == LINECALLSTATE_DIALTONE || state == LINECALLSTATE_DIALING) && !addresses.empty()) {
        const DIALADDRESS& first = addresses.front();
        if (const DWORD flags = DestinationFlags(first); flags != 0) {
            // While dialing, the digits add to the number dialled so far.
            const std::u16string number = state == LINECALLSTATE_DIALING
                                              ? GetCalledIDInfo().number + first.number
                                              : first.number;
            // While dialing, the called number "555" followed by the digits "12" gives "55512".
            // The flags come only from the first entry's own fields.
            SetCalledID(flags, number, first.name);
        }
    }
    return QueueCallRequest(MakeRefPtr<RTDial>(line_, this, requestId, addresses,
                                       static_cast<LONG>(countryCode)),
                            requestId);
}

LONG CTSPICallAppearance::BlindTransfer(DRV_REQUESTID requestId, const DialAddressList& addresses,
                                        DWORD countryCode) {
    if (!CanStartRequest(LINECALLFEATURE_BLINDTRANSFER, TypeOf(RequestType::kBlindTransfer))) {
        return LINEERR_OPERATIONUNAVAIL;
    }
    // An empty list is refused after the feature check, so an unavailable feature reports
    // LINEERR_OPERATIONUNAVAIL first.
    if (addresses.empty()) return LINEERR_INVALADDRESS;
    return QueueCallRequest(MakeRefPtr<RTBlindTransfer>(line_, this, requestId, addresses,
                                                static_cast<LONG>(countryCode)),
                            requestId);
}

LONG CTSPICallAppearance::Redirect(DRV_REQUESTID requestId, const DialAddressList& addresses,
                                   DWORD countryCode) {
    if (!CanStartRequest(LINECALLFEATURE_REDIRECT, TypeOf(RequestType::kRedirect))) {
        return LINEERR_OPERATIONUNAVAIL;
    }
    // The redirecting id is set before the empty-list check, so it is recorded even when the call
    // then returns LINEERR_INVALADDRESS.
    if (address_ != nullptr) SetRedirectingID(address_->GetDialableNumber(), address_->GetName());
    if (addresses.empty()) return LINEERR_INVALADDRESS;
    const DIALADDRESS& first = addresses.front();
    // The redirection id comes from the first destination, and only when it has a number or a
    // name.
    if (const DWORD flags = DestinationFlags(first); flags != 0) {
        SetRedirectionID(flags, first.number, first.name);
    }
    return QueueCallRequest(MakeRefPtr<RTRedirect>(line_, this, requestId, addresses,
                                           static_cast<LONG>(countryCode)),
                            requestId);
}

LONG CTSPICallAppearance::SwapHold(DRV_REQUESTID requestId, CTSPICallAppearance* otherCall) {
    if (!CanStartRequest(LINECALLFEATURE_SWAPHOLD, TypeOf(RequestType::kSwapHold))) {
        return LINEERR_OPERATIONUNAVAIL;
    }
    return QueueCallRequest(MakeRefPtr<RTSwapHold>(line_, this, requestId, otherCall), requestId);
}

LONG CTSPICallAppearance::SecureCall(DRV_REQUESTID requestId) {
    if (!CanStartRequest(LINECALLFEATURE_SECURECALL, TypeOf(RequestType::kSecureCall))) {
        return LINEERR_OPERATIONUNAVAIL;
    }
    // An already secure call succeeds at once, without queuing a request.
    if ((GetCallInfo().dwCallParamFlags & LINECALLPARAMFLAGS_SECURE) != 0) return 0;
    return QueueCallRequest(MakeRefPtr<RTSecureCall>(line_, this, requestId), requestId);
}

LONG CTSPICallAppearance::SendUserInfo(DRV_REQUESTID requestId, const void* userUserInfo,
                                       DWORD size) {
    if (!CanStartRequest(LINECALLFEATURE_SENDUSERUSER, 0)) return LINEERR_OPERATIONUNAVAIL;
    // A null buffer or a zero size fails before the size limit is read.
    if (userUserInfo == nullptr || size == 0) return LINEERR_OPERATIONFAILED;
    const DWORD limit = line_ != nullptr ? line_->GetLineDevCaps().dwUUISendUserUserInfoSize : 0;
    // The limit comes from the line's caps: 128 allows 129 bytes to fail with
    // LINEERR_USERUSERINFOTOOBIG. With no line the limit is 0, so every non-empty block is too
    // big.
    if (size > limit) return LINEERR_USERUSERINFOTOOBIG;
    return QueueCallRequest(MakeRefPtr<RTSendUserInfo>(line_, this, requestId, userUserInfo, size),
                            requestId);
}

LONG CTSPICallAppearance::ReleaseUserInfo(DRV_REQUESTID requestId) {
    if (!CanStartRequest(LINECALLFEATURE_RELEASEUSERUSERINFO, 0)) {
        return LINEERR_OPERATIONUNAVAIL;
    }
    return QueueCallRequest(MakeRefPtr<RTReleaseUserInfo>(line_, this, requestId), requestId);
}

LONG CTSPICallAppearance::SetCallTreatment(DRV_REQUESTID requestId, DWORD treatment) {
    if (!CanStartRequest(LINECALLFEATURE_SETTREATMENT, TypeOf(RequestType::kSetCallTreatment))) {
        return LINEERR_OPERATIONUNAVAIL;
    }
    // The treatment is valid only if the address names it. A call with no address always gets
    // LINEERR_INVALPARAM.
    if (address_ == nullptr || address_->GetCallTreatmentName(treatment).empty()) {
        return LINEERR_INVALPARAM;
    }
    return QueueCallRequest(MakeRefPtr<RTSetCallTreatment>(line_, this, requestId, RTSetCallTreatment::ValueArray{treatment}),
                            requestId);
}

LONG CTSPICallAppearance::SetQualityOfService(DRV_REQUESTID requestId, const void* sending,
                                              DWORD sendingSize, const void* receiving,
                                              DWORD receivingSize) {
    if (!CanStartRequest(LINECALLFEATURE_SETQOS, 0)) return LINEERR_OPERATIONUNAVAIL;
    // A null block is sent with size 0 whatever size was given: a null sending buffer with size 16
    // becomes an empty block.
    return QueueCallRequest(
        MakeRefPtr<RTSetQualityOfService>(line_, this, requestId, RTSetQualityOfService::ValueArray{},
                                  RTSetQualityOfService::BlockArray{SIZEDDATA(sending, sending != nullptr ? sendingSize : 0),
                                   SIZEDDATA(receiving, receiving != nullptr ? receivingSize : 0)}),
        requestId);
}

LONG CTSPICallAppearance::CompleteCall(DRV_REQUESTID requestId, DWORD* completionId,
                                       DWORD completionMode, DWORD messageId) {
    if (!CanStartRequest(LINECALLFEATURE_COMPLETECALL, TypeOf(RequestType::kCompleteCall))) {
        return LINEERR_OPERATIONUNAVAIL;
    }
    if (completionId == nullptr) return LINEERR_INVALPOINTER;
    const LINEADDRESSCAPS caps =
        address_ != nullptr ? address_->GetAddressCaps() : LINEADDRESSCAPS{};
    // The mode passes if it shares any bit with the address's completion modes. With no address
    // the caps are zero, so every mode fails.
    if ((completionMode & caps.dwCallCompletionModes) == 0) return LINEERR_INVALCALLCOMPLMODE;
    // Message ids are zero-based: with 3 completion messages, ids 0 to 2 pass and 3 gives
    // LINEERR_INVALMESSAGEID.
    if (completionMode == LINECALLCOMPLMODE_MESSAGE && messageId >= caps.dwNumCompletionMessages) {
        return LINEERR_INVALMESSAGEID;
    }
    auto request = MakeRefPtr<RTCompleteCall>(line_, this, requestId, completionMode,
                                       completionMode == LINECALLCOMPLMODE_MESSAGE ? messageId : 0);
    // The id TAPI keeps is the request's own, drawn from a counter (never an address).
    *completionId = request->GetCompletionID();
    return QueueCallRequest(std::move(request), requestId);
}

LONG CTSPICallAppearance::Park(DRV_REQUESTID requestId, DWORD parkMode,
                               const DialAddressList* addresses, VARSTRING* nonDirectedAddress) {
    if (!CanStartRequest(LINECALLFEATURE_PARK, TypeOf(RequestType::kPark))) {
        return LINEERR_OPERATIONUNAVAIL;
    }
    const DWORD parkModes = address_ != nullptr ? address_->GetAddressCaps().dwParkModes : 0;
    // A zero mode and any bit outside the address's park modes are both refused. With no address
    // every nonzero mode fails too.
    if (parkMode == 0 || (parkMode & ~parkModes) != 0) return LINEERR_INVALPARKMODE;
    // A null list means no directed address. A list that is present but empty is refused.
    if (addresses != nullptr && addresses->empty()) return LINEERR_INVALADDRESS;
    // The handler writes the parked address into TAPI's buffer: it must hold its fixed part.
    const bool nonDirected = (parkMode & LINEPARKMODE_NONDIRECTED) != 0;
    if (nonDirected) {
        if (nonDirectedAddress == nullptr) return LINEERR_INVALPOINTER;
        if (nonDirectedAddress->dwTotalSize < sizeof(VARSTRING)) return LINEERR_STRUCTURETOOSMALL;
    }
    // Only the first entry's number is used as the directed address.
    const std::u16string directed =
        addresses != nullptr ? addresses->front().number : std::u16string();
    // TAPI's buffer reaches the request only for a non-directed park. Otherwise the request gets
    // null.
    return QueueCallRequest(MakeRefPtr<RTPark>(line_, this, requestId, parkMode, directed.c_str(),
                                       nonDirected ? nonDirectedAddress : nullptr),
                            requestId);
}
