// The call's part in TAPI's call functions: Init on its address, Close, and the request entry
// points that check the call's features and queue a request on the line.
#include <cstddef>
#include <span>
#include <string>

#include "framework/CServiceProvider.h"
#include "framework/CTSPIAddressInfo.h"
#include "framework/CTSPICallAppearance.h"
#include "framework/CTSPILineConnection.h"
#include "framework/LiveObjectTable.h"
#include "framework/ObjectLockGuard.h"
#include "framework/RequestPayloads.h"
#include "framework/TapiStructReader.h"
#include "tapi/Tapi.h"

namespace {

// The call states a call of an address may take, by what the address allows and the module
// exports (no exported function of this module leads to conferences or transfers).
DWORD CallStatesOf(const CTSPIAddressInfo& address) {
    DWORD states = LINECALLSTATE_IDLE | LINECALLSTATE_BUSY | LINECALLSTATE_CONNECTED |
                   LINECALLSTATE_PROCEEDING | LINECALLSTATE_DISCONNECTED | LINECALLSTATE_UNKNOWN;
    const CServiceProvider* provider = GetSP();
    const auto exported = [&](std::size_t function) {
        return provider != nullptr && provider->IsFunctionExported(function);
    };
    if (address.CanMakeCalls() && exported(tspi_function::kLineMakeCall)) {
        states |= LINECALLSTATE_DIALTONE | LINECALLSTATE_DIALING | LINECALLSTATE_RINGBACK;
    }
    if (address.CanAnswerCalls() && exported(tspi_function::kLineAnswer)) {
        states |= LINECALLSTATE_OFFERING | LINECALLSTATE_ACCEPTED;
    }
    return states;
}

// Whether user-user information of `size` exceeds a limit (both not 0).
bool TooBig(DWORD size, DWORD limit) { return size != 0 && limit != 0 && size > limit; }

}  // namespace

// The address and line are queried here, before the call's lock is taken, because the call's lock
// is never held while another object's is taken. A null address leaves line_ null and every
// address-derived value at 0.
void CTSPICallAppearance::Init(CTSPIAddressInfo* address, DWORD bearerMode, DWORD rate,
                               DWORD callParamFlags, DWORD origin, DWORD reason, DWORD trunk,
                               DWORD completionId) {
    address_ = address;
    line_ = address != nullptr ? address->GetLineOwner() : nullptr;
    const DWORD deviceId = line_ != nullptr ? line_->GetDeviceID() : 0;
    const DWORD states = address != nullptr ? CallStatesOf(*address) : 0;
    const DWORD addressType = address != nullptr ? address->GetAddressType() : 0;
    // One entry per terminal of the line, indexed by terminal number. The vector stays empty when
    // the address or line is missing, and ReadFeatureContext reads that as a call without
    // terminals.
    std::vector<DWORD> terminalModes;
    if (address != nullptr && line_ != nullptr) {
        for (std::size_t i = 0; i < line_->GetTerminalCount(); ++i) {
            terminalModes.push_back(address->GetTerminalModes(i));
        }
    }
    {
        // All fields are stored in one block under the call's own lock, so a reader holding that
        // lock sees the whole set or none of it.
        const ObjectLockGuard guard(this);
        addressType_ = addressType;
        callInfo_.dwLineDeviceID = deviceId;
        callInfo_.dwAddressID = address != nullptr ? address->GetAddressID() : 0;
        callInfo_.dwBearerMode = bearerMode;
        callInfo_.dwRate = rate;
        callInfo_.dwCallParamFlags = callParamFlags;
        callInfo_.dwOrigin = origin;
        callInfo_.dwReason = reason;
        callInfo_.dwTrunk = trunk;
        callInfo_.dwCompletionID = completionId;
        callInfo_.dwCallStates = states;
        // All five party-ID address types take the address's type; nothing else sets them here.
        callInfo_.dwCallerIDAddressType = addressType;
        callInfo_.dwCalledIDAddressType = addressType;
        callInfo_.dwConnectedIDAddressType = addressType;
        callInfo_.dwRedirectionIDAddressType = addressType;
        callInfo_.dwRedirectingIDAddressType = addressType;
        terminalModes_ = std::move(terminalModes);
    }
    // The call joins the live-object table only after every field above is stored.
    LiveObjectTable::Instance().Add(this);
}

// Pending drops on the line are waited for before the TAPI handle is cleared. A call that is not
// yet IDLE stays on its address; OnCallStateChange removes it later, once it goes IDLE with no
// handle.
LONG CTSPICallAppearance::Close() {
    if (line_ != nullptr) line_->WaitForPendingDrops(this);
    SetCallHandle(nullptr);
    if (GetCallState() == LINECALLSTATE_IDLE && address_ != nullptr) {
        address_->RemoveCallAppearance(this);
    }
    return 0;
}

// ---- Queueing --------------------------------------------------------------------------------

LONG CTSPICallAppearance::QueueCallRequest(RefPtr<CTSPIRequest> request, DRV_REQUESTID requestId,
                                           LONG refused) {
    // With no line, or when the line refuses the request, the caller's `refused` value is returned
    // unchanged.
    if (line_ == nullptr || !line_->QueueRequest(std::move(request))) return refused;
    // The IDLE clean-up stores the state before it looks at the queue, under the queue's lock:
    // a request it missed was queued after it and sees the IDLE state here.
    if (GetCallState() == LINECALLSTATE_IDLE) FailWaitingRequests();
    // Success is reported as the request id itself. Drop compares its result against the id to
    // tell whether the request was queued.
    return static_cast<LONG>(requestId);
}

// A feature of 0 skips the feature check and a type of 0 skips the duplicate check. Hold passes
// kHold, so a second lineHold is refused while the first is still queued. SetCallParams passes 0,
// so two of them may be queued at once.
bool CTSPICallAppearance::CanStartRequest(DWORD feature, int type) {
    if (feature != 0 && (GetCallFeatures() & feature) == 0) return false;
    if (type != 0 && line_ != nullptr && line_->FindRequest(this, static_cast<RequestType>(type))) {
        return false;
    }
    return true;
}

// ---- Entry points ------------------------------------------------------------------------------

LONG CTSPICallAppearance::Drop(DRV_REQUESTID requestId, const void* userUserInfo, DWORD size) {
    // A request id of 0 marks the internal drop from DropInternal, which bypasses the feature
    // check.
    if (requestId != 0 && (GetCallFeatures() & LINECALLFEATURE_DROP) == 0) {
        return LINEERR_OPERATIONUNAVAIL;
    }
    // One drop at a time: a second answers at once while the first is queued.
    if ((flags_.fetch_or(kDropPending, std::memory_order_acq_rel) & kDropPending) != 0) return 0;
    // With no line the limit is 0, and TooBig treats a limit of 0 as no limit.
    const DWORD limit = line_ != nullptr ? line_->GetLineDevCaps().dwUUIDropSize : 0;
    if (userUserInfo != nullptr && TooBig(size, limit)) {
        // The pending flag is cleared on this early failure so that a later drop can still be
        // queued.
        ClearFlags(kDropPending);
        return LINEERR_USERUSERINFOTOOBIG;
    }
    // A null info pointer sends a size of 0, whatever size the caller passed.
    const LONG result = QueueCallRequest(
        MakeRefPtr<RTDropCall>(line_, this, requestId, userUserInfo, userUserInfo != nullptr ? size : 0),
        requestId);
    // Any result other than the request id means nothing was queued, so the flag is cleared here.
    // Once a drop is queued, OnRequestComplete clears the flag instead.
    if (result != static_cast<LONG>(requestId)) ClearFlags(kDropPending);
    return result;
}

void CTSPICallAppearance::DropInternal() {
    // An IDLE call is final, so there is nothing to drop.
    if (GetCallState() == LINECALLSTATE_IDLE) return;
    Drop(0, nullptr, 0);
}

LONG CTSPICallAppearance::Answer(DRV_REQUESTID requestId, const void* userUserInfo, DWORD size) {
    // The address must allow incoming calls, in addition to the call's own ANSWER feature.
    if (address_ == nullptr || !address_->CanAnswerCalls()) return LINEERR_OPERATIONUNAVAIL;
    if (!CanStartRequest(LINECALLFEATURE_ANSWER, static_cast<int>(RequestType::kAnswer))) {
        return LINEERR_OPERATIONUNAVAIL;
    }
    // Example: a size of 300 against a dwUUIAnswerSize of 256 gives LINEERR_USERUSERINFOTOOBIG. A
    // size of 0, or a limit of 0, always passes.
    if (userUserInfo != nullptr && TooBig(size, line_->GetLineDevCaps().dwUUIAnswerSize)) {
        return LINEERR_USERUSERINFOTOOBIG;
    }
    return QueueCallRequest(
        MakeRefPtr<RTAnswer>(line_, this, requestId, userUserInfo, userUserInfo != nullptr ? size : 0),
        requestId);
}

LONG CTSPICallAppearance::Accept(DRV_REQUESTID requestId, const void* userUserInfo, DWORD size) {
    if (!CanStartRequest(LINECALLFEATURE_ACCEPT, static_cast<int>(RequestType::kAccept))) {
        return LINEERR_OPERATIONUNAVAIL;
    }
    // As in Drop, a missing line gives a limit of 0, which lets any size through.
    const DWORD limit = line_ != nullptr ? line_->GetLineDevCaps().dwUUIAcceptSize : 0;
    if (userUserInfo != nullptr && TooBig(size, limit)) return LINEERR_USERUSERINFOTOOBIG;
    return QueueCallRequest(
        MakeRefPtr<RTAccept>(line_, this, requestId, userUserInfo, userUserInfo != nullptr ? size : 0),
        requestId);
}

LONG CTSPICallAppearance::Hold(DRV_REQUESTID requestId) {
    if (!CanStartRequest(LINECALLFEATURE_HOLD, static_cast<int>(RequestType::kHold))) {
        return LINEERR_OPERATIONUNAVAIL;
    }
    return QueueCallRequest(MakeRefPtr<RTHold>(line_, this, requestId), requestId);
}

LONG CTSPICallAppearance::Unhold(DRV_REQUESTID requestId) {
    if (!CanStartRequest(LINECALLFEATURE_UNHOLD, static_cast<int>(RequestType::kUnhold))) {
        return LINEERR_OPERATIONUNAVAIL;
    }
    return QueueCallRequest(MakeRefPtr<RTUnhold>(line_, this, requestId), requestId);
}

LONG CTSPICallAppearance::SetCallParams(DRV_REQUESTID requestId, DWORD bearerMode, DWORD minRate,
                                        DWORD maxRate, const LINEDIALPARAMS* dialParams) {
    // Only the feature is checked. No duplicate check is made, so several parameter changes may be
    // queued.
    if (!CanStartRequest(LINECALLFEATURE_SETCALLPARAMS, 0)) return LINEERR_OPERATIONUNAVAIL;
    // The current dial parameters are snapshotted and handed to the request together with the new
    // values.
    const LINEDIALPARAMS current = GetCallInfo().DialParams;
    return QueueCallRequest(MakeRefPtr<RTSetCallParams>(line_, this, requestId, bearerMode, minRate,
                                                maxRate, dialParams, current),
                            requestId);
}

LONG CTSPICallAppearance::SetCallData(DRV_REQUESTID requestId, const void* data, DWORD size) {
    if (!CanStartRequest(LINECALLFEATURE_SETCALLDATA, 0)) return LINEERR_OPERATIONUNAVAIL;
    // Unlike the user-user limits, a limit of 0 here rejects every non-empty block. With no
    // address, or with dwMaxCallDataSize 0, a size of 1 gives LINEERR_INVALPARAM and a size of 0
    // passes.
    const DWORD limit = address_ != nullptr ? address_->GetAddressCaps().dwMaxCallDataSize : 0;
    if (size > limit) return LINEERR_INVALPARAM;
    // The call data goes as one block with no values. A null pointer makes the block's size 0.
    return QueueCallRequest(
        MakeRefPtr<RTSetCallData>(line_, this, requestId, RTSetCallData::ValueArray{},
                          RTSetCallData::BlockArray{SIZEDDATA(data, data != nullptr ? size : 0)}),
        requestId);
}

LONG CTSPICallAppearance::MakeCall(DRV_REQUESTID requestId, const DialAddressList& addresses,
                                   DWORD countryCode, CallParamsCopy callParams) {
    // No feature check is made here. Only the address's permission for outgoing calls is needed.
    if (address_ == nullptr || !address_->CanMakeCalls()) return LINEERR_OPERATIONUNAVAIL;
    // The call is marked as placed by lineMakeCall before any of its fields are filled in.
    SetFlags(kPlacedByMakeCall);
    // The caps and bearer modes are read here, before the call's lock is taken further down.
    const LINEADDRESSCAPS caps = address_->GetAddressCaps();
    const DWORD bearerModes = address_->GetBearerMode();
    std::u16string callerName;
    // The caller's name comes from the calling-party ID in the parameters, when both its size and
    // offset are non-zero.
    if (const LINECALLPARAMS* params = callParams.IsEmpty() ? nullptr : callParams.Get()) {
        // The copy was checked when it was made: its texts end inside it. A text may lie at any
        // offset, odd ones too, so it is read through the reader's copying, not in place.
        if (params->dwCallingPartyIDSize != 0 && params->dwCallingPartyIDOffset != 0) {
            const std::span<const BYTE> bytes(reinterpret_cast<const BYTE*>(params),
                                              callParams.Size());
            if (const auto reader = TapiStructReader::Open(bytes, CallParamsCopy::kMinimumSize)) {
                callerName = reader->WideTextAt(offsetof(LINECALLPARAMS, dwCallingPartyIDSize))
                                 .value_or(u"");
            }
        }
    }
    {
        const ObjectLockGuard guard(this);
        callInfo_.dwOrigin = LINECALLORIGIN_OUTBOUND;
        callInfo_.dwReason = LINECALLREASON_DIRECT;
        callInfo_.dwCompletionID = 0;
        callInfo_.dwCountryCode = countryCode;
        // Without parameters, the call defaults to interactive voice and the address's bearer
        // modes.
        if (callParams.IsEmpty()) {
            callInfo_.dwMediaMode = LINEMEDIAMODE_INTERACTIVEVOICE;
            callInfo_.dwBearerMode = bearerModes;
        } else {
            const LINECALLPARAMS& params = *callParams.Get();
            callInfo_.dwMediaMode = params.dwMediaMode;
            callInfo_.dwBearerMode = params.dwBearerMode;
            callInfo_.dwCallParamFlags = params.dwCallParamFlags;
            callInfo_.DialParams = params.DialParams;
        }
        // This is ORed in after the parameters' flags were copied, so the flag holds even when the
        // parameters lack it.
        if ((caps.dwAddrCapFlags & LINEADDRCAPFLAGS_ORIGOFFHOOK) != 0) {
            callInfo_.dwCallParamFlags |= LINECALLPARAMFLAGS_ORIGOFFHOOK;
        }
    }
    if (callerName.empty()) callerName = address_->GetName();
    SetCallerID(LINECALLPARTYID_ADDRESS | LINECALLPARTYID_NAME, address_->GetDialableNumber(),
                callerName);
    // Only the first dial address sets the called ID. Nothing is set when both its number and its
    // name are empty.
    if (!addresses.empty()) {
        const DIALADDRESS& first = addresses.front();
        if (!first.number.empty() || !first.name.empty()) {
            // The UNKNOWN bit is stripped from the flags PartyFlags returns before they are
            // stored.
            SetCalledID(PartyFlags(first.number, first.name) & ~LINECALLPARTYID_UNKNOWN,
                        first.number, first.name);
        }
    }
    // The parameters are moved into the request, so callParams must not be used after this call.
    return QueueCallRequest(MakeRefPtr<RTMakeCall>(line_, this, requestId, addresses,
                                           static_cast<LONG>(countryCode), std::move(callParams)),
                            requestId);
}

LONG CTSPICallAppearance::Pickup(DRV_REQUESTID requestId, const DialAddressList& addresses,
                                 std::u16string_view groupId) {
    // For a pickup, the first dial address names the caller, not the called party.
    if (!addresses.empty()) {
        const DIALADDRESS& first = addresses.front();
        if (!first.number.empty() || !first.name.empty()) {
            SetCallerID(PartyFlags(first.number, first.name) & ~LINECALLPARTYID_UNKNOWN,
                        first.number, first.name);
        }
    }
    // The view is copied into an owned string so that c_str gives a NUL-terminated text, which a
    // string_view does not promise.
    const std::u16string group(groupId);
    return QueueCallRequest(MakeRefPtr<RTPickup>(line_, this, requestId, addresses, group.c_str()),
                            requestId);
}

LONG CTSPICallAppearance::Unpark(DRV_REQUESTID requestId, const DialAddressList& addresses) {
    // No feature or duplicate check is made. A refusal by the line gives LINEERR_OPERATIONUNAVAIL.
    return QueueCallRequest(MakeRefPtr<RTUnpark>(line_, this, requestId, addresses), requestId,
                            LINEERR_OPERATIONUNAVAIL);
}
