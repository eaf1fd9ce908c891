// The line's own requests (forward, terminals, transfer and conference set-up, uncomplete, device
// status, device-specific), its media-control check, its call-completion list, its completion
// hook for requests, and its general line-event sender.
#include <algorithm>
#include <vector>

#include "framework/CTSPIAddressInfo.h"
#include "framework/CTSPICallAppearance.h"
#include "framework/CTSPIDevice.h"
#include "framework/CTSPILineConnection.h"
#include "framework/MediaControlReader.h"
#include "framework/ObjectLockGuard.h"
#include "framework/RequestPayloads.h"
#include "tapi/TapiLineConstants.h"
#include "tapi/TapiMessages.h"
#include "tapi/TapiResults.h"

namespace {

// Any one of these features is enough for a line-wide forward.
constexpr DWORD kForwardLineFeatures =
    LINEFEATURE_FORWARD | LINEFEATURE_FORWARDFWD | LINEFEATURE_FORWARDDND;

// The address whose completion hook hears of a request after the line's: the one the request
// names, else its call's.
CTSPIAddressInfo* AddressOfRequest(CTSPIRequest* request) {
    // A forward returns its named address even when that is null, with no fallback to the call.
    // Set-terminal and set-media-control requests fall back to their call's owner when they name
    // no address. Other address requests return their address as it is.
    switch (request->GetRequestType()) {
        case RequestType::kForward:
            return static_cast<RTForward*>(request)->GetAddressInfo();
        case RequestType::kSetTerminal:
            if (CTSPIAddressInfo* address = static_cast<RTSetTerminal*>(request)->GetAddress()) {
                return address;
            }
            break;
        case RequestType::kSetMediaControl:
            if (CTSPIAddressInfo* address =
                    static_cast<RTSetMediaControl*>(request)->GetAddress()) {
                return address;
            }
            break;
        default:
            if (RTAddressRequest::IsAddressRequestType(request->GetRequestType())) {
                return static_cast<RTAddressRequest*>(request)->GetAddress();
            }
            break;
    }
    CTSPICallAppearance* call = request->GetCallInfo();
    return call != nullptr ? call->GetAddressOwner() : nullptr;
}

}  // namespace

// ---- Requests --------------------------------------------------------------------------------

LONG CTSPILineConnection::Forward(DRV_REQUESTID requestId, CTSPIAddressInfo* address,
                                  ForwardEntryList entries, DWORD rings, HTAPICALL htConsultCall,
                                  HDRVCALL* hdConsultCall, CallParamsCopy callParams) {
    // With an address given, the whole request, including the consult call and call parameters,
    // goes to that address.
    if (address != nullptr) {
        return address->Forward(requestId, std::optional<ForwardEntryList>(std::move(entries)),
                                rings, htConsultCall, hdConsultCall, std::move(callParams));
    }
    // A line-wide forward needs one of the forward features in the line's current dwLineFeatures.
    if ((GetLineDevStatus().dwLineFeatures & kForwardLineFeatures) == 0) {
        return LINEERR_OPERATIONUNAVAIL;
    }
    const std::size_t addressCount = GetAddressCount();
    // Every address checks the shared list and ring count through pointers, so an address may
    // adjust them for the ones after it. The first nonzero result ends the request.
    for (DWORD id = 0; id < addressCount; ++id) {
        CTSPIAddressInfo* each = GetAddress(id);
        if (each == nullptr) continue;
        if (const LONG result = each->CheckForwardList(&entries, &rings, addressCount)) {
            return result;
        }
    }
    // The line-wide request names no address, and passes no consult call and empty call
    // parameters. The caller's htConsultCall, hdConsultCall and callParams are not passed on here.
    auto request = MakeRefPtr<RTForward>(this, nullptr, requestId,
                                  std::optional<ForwardEntryList>(std::move(entries)), rings,
                                  nullptr, CallParamsCopy());
    // On success the request id itself is returned, as an asynchronous request would be.
    return QueueRequest(std::move(request)) ? static_cast<LONG>(requestId) : LINEERR_OPERATIONFAILED;
}

// Only the line feature is checked here. Address and call may each be null, and what they mean is
// left to the request.
LONG CTSPILineConnection::SetTerminal(DRV_REQUESTID requestId, CTSPIAddressInfo* address,
                                      CTSPICallAppearance* call, DWORD terminalModes,
                                      DWORD terminalId, bool enable) {
    if ((GetLineDevStatus().dwLineFeatures & LINEFEATURE_SETTERMINAL) == 0) {
        return LINEERR_OPERATIONUNAVAIL;
    }
    auto request =
        MakeRefPtr<RTSetTerminal>(this, address, call, requestId, terminalModes, terminalId, enable);
    return QueueRequest(std::move(request)) ? static_cast<LONG>(requestId) : LINEERR_OPERATIONFAILED;
}

LONG CTSPILineConnection::SetupTransfer(DRV_REQUESTID requestId, CTSPICallAppearance* call,
                                        HTAPICALL htConsultCall, HDRVCALL* hdConsultCall,
                                        const LINECALLPARAMS* callParams) {
    if (call == nullptr) return LINEERR_INVALCALLHANDLE;
    CallParamsCopy params;
    CTSPIAddressInfo* address = call->GetAddressOwner();
    // The caller's call parameters are copied and given their defaults first. If they then name an
    // address by id, that address replaces the call's owner.
    if (callParams != nullptr) {
        if (CallParamsCopy::Make(callParams, params) != 0) return LINEERR_INVALCALLPARAMS;
        if (const LONG result = ApplyCallParamDefaults(*params.Get())) return result;
        const LINECALLPARAMS& copy = *params.Get();
        if (copy.dwAddressMode == LINEADDRESSMODE_ADDRESSID) {
            address = GetAddress(copy.dwAddressID);
            if (address == nullptr) return LINEERR_INVALCALLPARAMS;
        }
    }
    // This is reached with a null address only when the call has no owner and no address id was
    // named.
    if (address == nullptr) return LINEERR_INVALCALLHANDLE;
    return address->SetupTransfer(requestId, call, htConsultCall, hdConsultCall,
                                  std::move(params));
}

// The address is chosen in this order: the call's owner, then an available address matching the
// call parameters, then address 0. The call may be null.
LONG CTSPILineConnection::SetupConference(DRV_REQUESTID requestId, CTSPICallAppearance* call,
                                          HTAPICALL htConfCall, HDRVCALL* hdConfCall,
                                          HTAPICALL htConsultCall, HDRVCALL* hdConsultCall,
                                          DWORD partyCount, const LINECALLPARAMS* callParams) {
    CallParamsCopy params;
    if (callParams != nullptr) {
        if (CallParamsCopy::Make(callParams, params) != 0) return LINEERR_INVALCALLPARAMS;
        if (const LONG result = ApplyCallParamDefaults(*params.Get())) return result;
    }
    CTSPIAddressInfo* address = nullptr;
    if (call != nullptr) {
        address = call->GetAddressOwner();
    } else if (!params.IsEmpty()) {
        address = FindAvailableAddress(params.Get(), 0);
    } else {
        address = GetAddress(0);
    }
    // No address to set the conference up on: nothing is touched.
    if (address == nullptr) return LINEERR_CALLUNAVAIL;
    return address->SetupConference(requestId, call, htConfCall, hdConfCall, htConsultCall,
                                    hdConsultCall, partyCount, std::move(params));
}

LONG CTSPILineConnection::UncompleteCall(DRV_REQUESTID requestId, DWORD completionId) {
    // The found completion stays in the line's list while the uncomplete request is queued. It is
    // removed only when that request completes successfully.
    RefPtr<RTCompleteCall> kept = FindCallCompletion(completionId);
    if (!kept) return LINEERR_INVALCOMPLETIONID;
    auto request = MakeRefPtr<RTUncompleteCall>(this, requestId, std::move(kept));
    return QueueRequest(std::move(request)) ? static_cast<LONG>(requestId) : LINEERR_OPERATIONFAILED;
}

LONG CTSPILineConnection::SetLineDevStatus(DRV_REQUESTID requestId, DWORD statusBits,
                                           bool enable) {
    if ((GetLineDevStatus().dwLineFeatures & LINEFEATURE_SETDEVSTATUS) == 0) {
        return LINEERR_OPERATIONUNAVAIL;
    }
    // statusBits needs only one bit in common with dwSettableDevStatus. For example, with settable
    // 0x1, bits 0x3 are accepted.
    if ((statusBits & GetLineDevCaps().dwSettableDevStatus) == 0) return LINEERR_INVALPARAM;
    auto request =
        MakeRefPtr<RTSetLineDevStatus>(this, nullptr, requestId, RTSetLineDevStatus::ValueArray{statusBits, enable ? 1u : 0u});
    return QueueRequest(std::move(request)) ? static_cast<LONG>(requestId) : LINEERR_OPERATIONFAILED;
}

LONG CTSPILineConnection::SetMediaControl(const MediaControlInfo& record) {
    const LINEDEVCAPS caps = GetLineDevCaps();
    // Media control needs LINEDEVCAPFLAGS_MEDIACONTROL in the line's capabilities before
    // CheckMediaControl judges the record.
    if ((caps.dwDevCapFlags & LINEDEVCAPFLAGS_MEDIACONTROL) == 0) return LINEERR_OPERATIONUNAVAIL;
    return CheckMediaControl(record, caps);
}

// A line-wide media control record is handed to every existing address.
void CTSPILineConnection::SetMediaControlInfo(MediaControlInfo* record) {
    for (DWORD id = 0; id < GetAddressCount(); ++id) {
        if (CTSPIAddressInfo* address = GetAddress(id)) address->SetMediaControlInfo(record);
    }
}

// The line does nothing here with a media control action.
void CTSPILineConnection::OnMediaControl(CTSPICallAppearance* /*call*/, DWORD /*action*/) {}

LONG CTSPILineConnection::DevSpecific(CTSPIAddressInfo* /*address*/,
                                      CTSPICallAppearance* /*call*/,
                                      DRV_REQUESTID /*requestId*/, void* /*params*/,
                                      DWORD /*size*/) {
    // Nothing is queued here, and the request id is not used. The result is
    // LINEERR_OPERATIONFAILED when the feature is advertised and LINEERR_OPERATIONUNAVAIL when it
    // is not.
    return (GetLineDevStatus().dwLineFeatures & LINEFEATURE_DEVSPECIFIC) != 0
               ? LINEERR_OPERATIONFAILED
               : LINEERR_OPERATIONUNAVAIL;
}

LONG CTSPILineConnection::DevSpecificFeature(DWORD /*feature*/, DRV_REQUESTID /*requestId*/,
                                             void* /*params*/, DWORD /*size*/) {
    // This gives the same two results as DevSpecific, keyed on LINEFEATURE_DEVSPECIFICFEAT.
    return (GetLineDevStatus().dwLineFeatures & LINEFEATURE_DEVSPECIFICFEAT) != 0
               ? LINEERR_OPERATIONFAILED
               : LINEERR_OPERATIONUNAVAIL;
}

// ---- Call completions ------------------------------------------------------------------------

RefPtr<RTCompleteCall> CTSPILineConnection::FindCallCompletion(DWORD completionId) {
    // This returns a shared reference to the first completion with this id, or an empty pointer if
    // there is none.
    const ObjectLockGuard guard(this);
    for (const RefPtr<RTCompleteCall>& kept : completions_) {
        if (kept->GetCompletionID() == completionId) {
            return RefPtr<RTCompleteCall>::Share(kept.Get());
        }
    }
    return {};
}

// Only camp-on completions for this exact call match.
RefPtr<RTCompleteCall> CTSPILineConnection::FindCampOnCompletion(CTSPICallAppearance* call) {
    const ObjectLockGuard guard(this);
    for (const RefPtr<RTCompleteCall>& kept : completions_) {
        if (kept->GetCallInfo() == call &&
            kept->GetCompletionMode() == LINECALLCOMPLMODE_CAMPON) {
            return RefPtr<RTCompleteCall>::Share(kept.Get());
        }
    }
    return {};
}

bool CTSPILineConnection::TryHasCampOnCompletion(const std::vector<CTSPICallAppearance*>& calls) {
    ObjectLockGuard guard(this, ObjectLockGuard::LockMode::kReferenceOnly);
    // The lock is tried with a zero wait. A false result can mean the lock was busy, not only that
    // no camp-on completion exists.
    if (!guard.Lock(0)) return false;
    return std::any_of(completions_.begin(), completions_.end(),
                       [&](const RefPtr<RTCompleteCall>& kept) {
                           return kept->GetCompletionMode() == LINECALLCOMPLMODE_CAMPON &&
                                  std::find(calls.begin(), calls.end(), kept->GetCallInfo()) !=
                                      calls.end();
                       });
}

void CTSPILineConnection::RemoveCallCompletion(DWORD completionId) {
    // Every entry with this id is removed. The removed references are released at the function's
    // end, outside the lock. The status change is sent only when something was removed.
    std::vector<RefPtr<RTCompleteCall>> removed;  // released after the line's lock
    {
        const ObjectLockGuard guard(this);
        for (auto it = completions_.begin(); it != completions_.end();) {
            if ((*it)->GetCompletionID() == completionId) {
                removed.push_back(std::move(*it));
                it = completions_.erase(it);
            } else {
                ++it;
            }
        }
        status_.dwNumCallCompletions = static_cast<DWORD>(completions_.size());
    }
    if (!removed.empty()) OnLineStatusChange(LINEDEVSTATE_NUMCOMPLETIONS, 0, 0);
}

std::size_t CTSPILineConnection::GetCallCompletionCount() {
    const ObjectLockGuard guard(this);
    return completions_.size();
}

// ---- The completion hook ---------------------------------------------------------------------

void CTSPILineConnection::OnRequestComplete(CTSPIRequest* request, LONG result) {
    // The line's own bookkeeping runs only for successful requests. The owning address's hook runs
    // whatever the result.
    if (request == nullptr) return;
    if (result == 0) {
        switch (request->GetRequestType()) {
            case RequestType::kCompleteCall: {
                // The line keeps a copy (holding the call) until it is uncompleted.
                auto kept = MakeRefPtr<RTCompleteCall>(*static_cast<RTCompleteCall*>(request));
                {
                    const ObjectLockGuard guard(this);
                    completions_.push_back(std::move(kept));
                    status_.dwNumCallCompletions = static_cast<DWORD>(completions_.size());
                }
                OnLineStatusChange(LINEDEVSTATE_NUMCOMPLETIONS, 0, 0);
                break;
            }
            case RequestType::kForward:
                // For all addresses: each takes the forwarding list.
                if (static_cast<RTForward*>(request)->GetAddressInfo() == nullptr) {
                    for (DWORD id = 0; id < GetAddressCount(); ++id) {
                        if (CTSPIAddressInfo* address = GetAddress(id)) {
                            address->OnRequestComplete(request, 0);
                        }
                    }
                }
                break;
            case RequestType::kSetTerminal: {
                const auto* terminal = static_cast<RTSetTerminal*>(request);
                SetTerminalModes(terminal->GetTerminalID(), terminal->GetTerminalModes(),
                                 terminal->Enable());
                break;
            }
            case RequestType::kUncompleteCall:
                // Completing the uncomplete request is what finally drops the kept completion
                // found in UncompleteCall.
                if (const RTCompleteCall* kept =
                        static_cast<RTUncompleteCall*>(request)->GetRequest()) {
                    RemoveCallCompletion(kept->GetCompletionID());
                }
                break;
            case RequestType::kSetMediaControl: {
                auto* control = static_cast<RTSetMediaControl*>(request);
                // Only media control that names neither an address nor a call is spread to all
                // addresses.
                if (control->GetAddress() == nullptr && control->GetCallInfo() == nullptr) {
                    SetMediaControlInfo(control->GetMediaControlInfo());
                }
                break;
            }
            case RequestType::kSetLineDevStatus: {
                const auto* change = static_cast<RTSetLineDevStatus*>(request);
                const DWORD bits = change->Get(LineDevStatusField::kStatusBits);
                const DWORD flags = GetDevStatusFlags();
                // The requested bits are set when kOn is nonzero and cleared otherwise. The other
                // flags are kept.
                SetDeviceStatusFlags(change->Get(LineDevStatusField::kOn) != 0 ? flags | bits
                                                                                 : flags & ~bits);
                break;
            }
            default:
                break;
        }
    }
    if (CTSPIAddressInfo* address = AddressOfRequest(request)) {
        address->OnRequestComplete(request, result);
    }
}

// ---- Events ----------------------------------------------------------------------------------

void CTSPILineConnection::SendLineEvent(CTSPICallAppearance* call, DWORD message,
                                        DWORD_PTR param1, DWORD_PTR param2, DWORD_PTR param3) {
    // LINE_AGENTSTATUS reaches the agent proxy through the device's link, never TAPI.
    if (message == LINE_AGENTSTATUS) {
        // The three params are narrowed to DWORD. Without a device object the event is dropped.
        if (CTSPIDevice* device = GetDeviceInfo()) {
            device->SendAgentProxyEvent(GetDeviceID(), static_cast<DWORD>(param1),
                                        static_cast<DWORD>(param2), static_cast<DWORD>(param3));
        }
        return;
    }
    const LINEEVENT callback = GetLineCallback();
    HTAPILINE device = GetLineHandle();
    // Nothing is sent without a callback and a line handle. An event for a call that has no TAPI
    // handle is dropped as well.
    if (callback == nullptr || device == nullptr) return;
    HTAPICALL htCall = nullptr;
    if (call != nullptr) {
        htCall = call->GetCallHandle();
        if (htCall == nullptr) return;
    }
    // For this message param3 carries the handle passed as the callback's first argument, and it
    // is sent as 0.
    if (message == LINE_SENDDIALOGINSTANCEDATA) {
        device = reinterpret_cast<HTAPILINE>(param3);
        param3 = 0;
    }
    callback(device, htCall, message, param1, param2, param3);
}

// This calls the callback directly with LINEDEVSTATE_CONFIGCHANGE, and does not go through
// OnLineStatusChange.
void CTSPILineConnection::OnLineConfigChanged() {
    const LINEEVENT callback = GetLineCallback();
    const HTAPILINE htLine = GetLineHandle();
    if (callback == nullptr || htLine == nullptr) return;
    callback(htLine, nullptr, LINE_LINEDEVSTATE, LINEDEVSTATE_CONFIGCHANGE, 0, 0);
}

void CTSPILineConnection::DevStatusInService(bool on) {
    const DWORD flags = GetDevStatusFlags();
    // Only the in-service flag changes. The other status flags are written back as they were.
    SetDeviceStatusFlags(on ? flags | LINEDEVSTATUSFLAGS_INSERVICE
                            : flags & ~LINEDEVSTATUSFLAGS_INSERVICE);
}

void CTSPILineConnection::DevStatusConnected(bool on) {
    const DWORD flags = GetDevStatusFlags();
    // Only the connected flag changes. The other status flags are written back as they were.
    SetDeviceStatusFlags(on ? flags | LINEDEVSTATUSFLAGS_CONNECTED
                            : flags & ~LINEDEVSTATUSFLAGS_CONNECTED);
}
