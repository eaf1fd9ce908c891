// The call's life, accessors, field and party-id setters, links and call id.
#include "framework/CTSPICallAppearance.h"

#include <cstring>
#include <utility>

#include "framework/CServiceProvider.h"
#include "framework/CTSPIAddressInfo.h"
#include "framework/CTSPICallHub.h"
#include "framework/CTSPIConferenceCall.h"
#include "framework/CTSPIDevice.h"
#include "framework/CTSPILineConnection.h"
#include "framework/DynamicCreate.h"
#include "framework/LiveObjectTable.h"
#include "framework/ObjectLockGuard.h"
#include "framework/RefPtr.h"
#include "framework/Trace.h"
#include "tapi/Tapi.h"

namespace {
// Pairs the class with the name "CTSPICallAppearance" in the dynamic-create factory, the name by
// which calls are created.
const TDynamicCreate::TFactory<CTSPICallAppearance> callFactory("CTSPICallAppearance");

// Member pointers into LINECALLINFO let one code path serve all five parties. kPartyFields is
// indexed by the Party value, so its rows must stay in the enum's order.
struct PartyFields {
    DWORD LINECALLINFO::*flags;
    DWORD LINECALLINFO::*addressType;
    DWORD infoBit;
};

// The LINECALLINFO fields and the LINE_CALLINFO bit of each party, in Party order.
constexpr PartyFields kPartyFields[] = {
    {&LINECALLINFO::dwCallerIDFlags, &LINECALLINFO::dwCallerIDAddressType,
     LINECALLINFOSTATE_CALLERID},
    {&LINECALLINFO::dwCalledIDFlags, &LINECALLINFO::dwCalledIDAddressType,
     LINECALLINFOSTATE_CALLEDID},
    {&LINECALLINFO::dwConnectedIDFlags, &LINECALLINFO::dwConnectedIDAddressType,
     LINECALLINFOSTATE_CONNECTEDID},
    {&LINECALLINFO::dwRedirectionIDFlags, &LINECALLINFO::dwRedirectionIDAddressType,
     LINECALLINFOSTATE_REDIRECTIONID},
    {&LINECALLINFO::dwRedirectingIDFlags, &LINECALLINFO::dwRedirectingIDAddressType,
     LINECALLINFOSTATE_REDIRECTINGID},
};

// Stores `value` in `field` under the call's lock; true when it changed.
bool StoreChanged(CTSPICallAppearance& call, DWORD& field, DWORD value) {
    // The guard ends with the function, so callers send LINE_CALLINFO after the lock is let go,
    // and only when the stored value really changed.
    const ObjectLockGuard guard(&call);
    if (field == value) return false;
    field = value;
    return true;
}

}  // namespace

// Every party starts as LINECALLPARTYID_UNKNOWN. A first SetPartyID with UNKNOWN flags therefore
// matches the stored flags, compares no strings and returns without an event.
CTSPICallAppearance::CTSPICallAppearance() {
    callInfo_.dwNeededSize = kCallInfoSize;
    for (const PartyFields& party : kPartyFields) callInfo_.*party.flags = LINECALLPARTYID_UNKNOWN;
    callStatus_.dwNeededSize = kCallStatusSize;
    callStatus_.dwCallState = LINECALLSTATE_UNKNOWN;
}

CTSPICallAppearance::~CTSPICallAppearance() {
    // The live-object table forgets the call before its members go, so no handle lookup reaches a
    // call being destroyed.
    LiveObjectTable::Instance().Remove(this);
    // Leaves its hub (no other thread reaches a call that is being destroyed).
    if (CTSPICallHub* hub = std::exchange(hub_, nullptr)) {
        hub->RemoveCall(this);
        // Gives back the reference that SetCallID stored in hub_ together with the hub.
        hub->Release();
    }
}

void CTSPICallAppearance::FinalRelease() {
    // Leaving the table first means a handle lookup can no longer find the call, while TryAddRef
    // already refuses it because the count is parked at kDyingCount.
    LiveObjectTable::Instance().Remove(this);
    CServiceProvider* provider = GetSP();
    // Without a provider there is no deleted-call list, so the call is deleted at once.
    if (provider == nullptr) {
        delete this;
        return;
    }
    // Ownership passes to the provider's deleted-call list; the object is not deleted here.
    provider->MarkCallDeleted(this);
}

void CTSPICallAppearance::Init(DWORD callId) {
    // The id is stored before the call joins the live-object table, so a thread that finds it by
    // handle already reads it in both the atomic word and LINECALLINFO.
    callId_.store(callId, std::memory_order_release);
    {
        const ObjectLockGuard guard(this);
        callInfo_.dwCallID = callId;
    }
    LiveObjectTable::Instance().Add(this);
}

// ---- Accessors -------------------------------------------------------------------------------

DWORD CTSPICallAppearance::GetCallStateMode() {
    const ObjectLockGuard guard(this);
    return callStatus_.dwCallStateMode;
}

// A copy taken under the lock gives the caller a consistent structure without keeping the call
// locked while it reads.
LINECALLINFO CTSPICallAppearance::GetCallInfo() {
    const ObjectLockGuard guard(this);
    return callInfo_;
}

LINECALLSTATUS CTSPICallAppearance::GetCallStatus() {
    const ObjectLockGuard guard(this);
    return callStatus_;
}

PartyIdInfo CTSPICallAppearance::GetPartyInfo(Party party) {
    const ObjectLockGuard guard(this);
    return parties_[static_cast<std::size_t>(party)];
}

CTSPICallHub* CTSPICallAppearance::GetCallHub() {
    const ObjectLockGuard guard(this);
    return hub_;
}

SIZEDDATA CTSPICallAppearance::GetBlock(Block block) {
    const ObjectLockGuard guard(this);
    return blocks_[static_cast<std::size_t>(block)];
}

std::vector<DWORD> CTSPICallAppearance::GetTerminalModes() {
    const ObjectLockGuard guard(this);
    return terminalModes_;
}

DWORD CTSPICallAppearance::GetTspiVersion() const {
    // A version of 0 means the line has none negotiated yet. For example, a line with 0 and a
    // provider present gives the provider's version, and no provider at all gives
    // CServiceProvider::kProviderVersion.
    if (line_ != nullptr) {
        if (const DWORD version = line_->GetNegotiatedVersion(); version != 0) return version;
    }
    const CServiceProvider* provider = GetSP();
    return provider != nullptr ? provider->GetProviderVersion() : CServiceProvider::kProviderVersion;
}

void CTSPICallAppearance::SetCallType(CallType type) {
    const ObjectLockGuard guard(this);
    callType_.store(type, std::memory_order_release);
}

// ---- Events ----------------------------------------------------------------------------------

void CTSPICallAppearance::SendLineEvent(DWORD message, DWORD_PTR param1, DWORD_PTR param2,
                                        DWORD_PTR param3) {
    // The handle comes from the atomic word without the lock. A call TAPI has no handle for yet,
    // or a line without a callback, makes the event vanish silently.
    const HTAPICALL handle = GetCallHandle();
    if (handle == nullptr || line_ == nullptr) return;
    const LINEEVENT callback = line_->GetLineCallback();
    if (callback == nullptr) return;
    callback(line_->GetLineHandle(), handle, message, param1, param2, param3);
}

void CTSPICallAppearance::OnCallInfoChange(DWORD mask) {
    SendLineEvent(LINE_CALLINFO, mask, 0, 0);
}

// ---- Field setters ---------------------------------------------------------------------------

void CTSPICallAppearance::SetRelatedCallID(DWORD callId) {
    // Each setter of this kind reports only a real change: SetRelatedCallID(5) twice sends one
    // LINE_CALLINFO, and the second call stores nothing.
    if (StoreChanged(*this, callInfo_.dwRelatedCallID, callId)) {
        OnCallInfoChange(LINECALLINFOSTATE_RELATEDCALLID);
    }
}

void CTSPICallAppearance::SetCallReason(DWORD reason) {
    if (StoreChanged(*this, callInfo_.dwReason, reason)) OnCallInfoChange(LINECALLINFOSTATE_REASON);
}

void CTSPICallAppearance::SetCallOrigin(DWORD origin) {
    if (StoreChanged(*this, callInfo_.dwOrigin, origin)) OnCallInfoChange(LINECALLINFOSTATE_ORIGIN);
}

// Call-parameter flags have no state bit of their own and are reported as OTHER.
void CTSPICallAppearance::SetCallParameterFlags(DWORD flags) {
    if (StoreChanged(*this, callInfo_.dwCallParamFlags, flags)) {
        OnCallInfoChange(LINECALLINFOSTATE_OTHER);
    }
}

void CTSPICallAppearance::SetBearerMode(DWORD mode) {
    if (StoreChanged(*this, callInfo_.dwBearerMode, mode)) {
        OnCallInfoChange(LINECALLINFOSTATE_BEARERMODE);
    }
}

void CTSPICallAppearance::SetMediaMode(DWORD mediaMode) {
    if (StoreChanged(*this, callInfo_.dwMediaMode, mediaMode)) {
        OnCallInfoChange(LINECALLINFOSTATE_MEDIAMODE);
    }
}

void CTSPICallAppearance::SetDialParameters(const LINEDIALPARAMS& params) {
    {
        const ObjectLockGuard guard(this);
        // The structures are compared byte for byte, so equal dial parameters send nothing; the
        // lock is let go before the event.
        if (std::memcmp(&callInfo_.DialParams, &params, sizeof(params)) == 0) return;
        callInfo_.DialParams = params;
    }
    OnCallInfoChange(LINECALLINFOSTATE_DIALPARAMS);
}

void CTSPICallAppearance::SetTreatment(DWORD treatment) {
    if (StoreChanged(*this, callInfo_.dwCallTreatment, treatment)) {
        OnCallInfoChange(LINECALLINFOSTATE_TREATMENT);
    }
}

void CTSPICallAppearance::SetFlowSpecs(const void* sending, DWORD sendingSize,
                                       const void* receiving, DWORD receivingSize) {
    {
        const ObjectLockGuard guard(this);
        // A null pointer gives an empty block whatever size came with it; for example, (nullptr,
        // 40) stores size 0. Nothing is compared, so QOS is sent even when the specs are
        // unchanged.
        blocks_[static_cast<std::size_t>(Block::kSendingFlowspec)] =
            SIZEDDATA(sending, sending != nullptr ? sendingSize : 0);
        blocks_[static_cast<std::size_t>(Block::kReceivingFlowspec)] =
            SIZEDDATA(receiving, receiving != nullptr ? receivingSize : 0);
    }
    OnCallInfoChange(LINECALLINFOSTATE_QOS);
}

void CTSPICallAppearance::ReleaseUserUserInfo() {
    bool empty = false;
    {
        const ObjectLockGuard guard(this);
        // Only the oldest block goes. With two blocks one remains and USERUSERINFO is sent. With
        // one block, or none, the list ends empty, the RELEASEUSERUSERINFO feature is cleared in
        // dwCallFeatures and its atomic mirror, and no event follows.
        if (!userUserInfo_.empty()) userUserInfo_.erase(userUserInfo_.begin());
        empty = userUserInfo_.empty();
        if (empty) {
            callStatus_.dwCallFeatures &= ~LINECALLFEATURE_RELEASEUSERUSERINFO;
            callFeatures_.store(callStatus_.dwCallFeatures, std::memory_order_release);
        }
    }
    if (!empty) OnCallInfoChange(LINECALLINFOSTATE_USERUSERINFO);
}

void CTSPICallAppearance::StoreCallData(const void* data, DWORD size) {
    {
        const ObjectLockGuard guard(this);
        // The block is replaced without a change check, so CALLDATA is reported on every store.
        blocks_[static_cast<std::size_t>(Block::kCallData)] = SIZEDDATA(data, size);
    }
    OnCallInfoChange(LINECALLINFOSTATE_CALLDATA);
}

LONG CTSPICallAppearance::SetAppSpecific(DWORD value) {
    {
        const ObjectLockGuard guard(this);
        // The value is not compared with the old one: APPSPECIFIC is always reported and the
        // result is always 0.
        callInfo_.dwAppSpecific = value;
    }
    OnCallInfoChange(LINECALLINFOSTATE_APPSPECIFIC);
    return 0;
}

LONG CTSPICallAppearance::GetCallIDs(DWORD* addressId, DWORD* callId, DWORD* relatedCallId) {
    // One lock hold gives the three ids as a consistent set; a null out-pointer is skipped.
    const ObjectLockGuard guard(this);
    if (addressId != nullptr) *addressId = callInfo_.dwAddressID;
    if (callId != nullptr) *callId = callInfo_.dwCallID;
    if (relatedCallId != nullptr) *relatedCallId = callInfo_.dwRelatedCallID;
    return 0;
}

// ---- Party identities ------------------------------------------------------------------------

DWORD CTSPICallAppearance::PartyFlags(std::u16string_view number, std::u16string_view name) {
    DWORD flags = 0;
    // For example, number "123" with an empty name gives ADDRESS; both empty give UNKNOWN rather
    // than 0.
    if (!number.empty()) flags |= LINECALLPARTYID_ADDRESS;
    if (!name.empty()) flags |= LINECALLPARTYID_NAME;
    return flags != 0 ? flags : LINECALLPARTYID_UNKNOWN;
}

void CTSPICallAppearance::SetPartyID(Party party, DWORD flags, std::u16string_view number,
                                     std::u16string_view name) {
    const auto index = static_cast<std::size_t>(party);
    // convertAsOffered holds for the caller, called and connected parties (enum values up to
    // kConnected) of a call without kPlacedByMakeCall, and goes to the provider's canonical
    // conversion.
    const PartyFields& fields = kPartyFields[index];
    // The conversion keeps access codes for parties of calls TAPI did not place.
    const bool convertAsOffered =
        party <= Party::kConnected && (GetFlags() & kPlacedByMakeCall) == 0;
    {
        const ObjectLockGuard guard(this);
        PartyIdInfo& stored = parties_[index];
        // Returns early only when the flags equal the stored ones and no flagged string differs.
        // An unflagged string is not compared: flags ADDRESS with the same number but a new name
        // count as no change.
        if (flags == callInfo_.*fields.flags) {
            const bool nameDiffers = (flags & LINECALLPARTYID_NAME) != 0 && stored.name != name;
            const bool numberDiffers =
                (flags & LINECALLPARTYID_ADDRESS) != 0 && stored.number != number;
            if (!nameDiffers && !numberDiffers) return;
        }
    }
    // The canonical form is computed without the call's lock (it may load the location).
    std::u16string converted(number);
    // A number is converted only when a provider exists and the number is non-empty; otherwise it
    // is stored as given. The std::u16string copy supplies the terminating null that a string_view
    // does not promise for c_str.
    if (CServiceProvider* provider = GetSP(); provider != nullptr && !number.empty()) {
        const std::u16string text(number);
        converted = provider->ConvertDialableToCanonical(text.c_str(), convertAsOffered);
    }
    {
        const ObjectLockGuard guard(this);
        PartyIdInfo& stored = parties_[index];
        stored.name = std::u16string(name);
        stored.number = std::move(converted);
        DWORD storedFlags = flags;
        // Bits without data are dropped: flags ADDRESS|NAME with an empty name store ADDRESS. The
        // address type stored is the one Init took from the address.
        if (stored.name.empty()) storedFlags &= ~LINECALLPARTYID_NAME;
        if (stored.number.empty()) storedFlags &= ~LINECALLPARTYID_ADDRESS;
        callInfo_.*fields.flags = storedFlags;
        callInfo_.*fields.addressType = addressType_;
    }
    OnCallInfoChange(fields.infoBit);
}

void CTSPICallAppearance::SetRedirectingID(std::u16string_view number, std::u16string_view name) {
    // Both bits are always passed; SetPartyID drops whichever one has an empty string.
    SetPartyID(Party::kRedirecting, LINECALLPARTYID_ADDRESS | LINECALLPARTYID_NAME, number, name);
}

// ---- Links -----------------------------------------------------------------------------------

void CTSPICallAppearance::SetAttachedCall(CTSPICallAppearance* call) {
    // Links one way only and makes the partner's id this call's related call id; a null call goes
    // to DetachCall.
    if (call == nullptr) {
        DetachCall();
        return;
    }
    attachedCall_.store(call);
    SetRelatedCallID(call->GetCallID());
}

void CTSPICallAppearance::AttachCall(CTSPICallAppearance* call) {
    // With null both sides are cleared: the current partner detaches first, then this call.
    if (call == nullptr) {
        if (CTSPICallAppearance* attached = GetAttachedCall()) attached->DetachCall();
        DetachCall();
        return;
    }
    // The other call becomes the consultation call, and each side then names the other as attached
    // and related.
    call->SetCallType(CallType::kConsultation);
    SetAttachedCall(call);
    call->SetAttachedCall(this);
}

void CTSPICallAppearance::DetachCall() {
    // Setting the related call id to 0 sends LINE_CALLINFO only when an id was set before.
    attachedCall_.store(nullptr);
    SetRelatedCallID(0);
}

void CTSPICallAppearance::SetConferenceOwner(CTSPIConferenceCall* conference) {
    conferenceOwner_.store(conference);
    // The conference is told, so it can clear the link again before it goes.
    if (conference != nullptr) conference->NoteOwnedCall(this);
}

void CTSPICallAppearance::ClearConferenceOwner(const CTSPIConferenceCall* conference) {
    // The compare-exchange clears only the expected owner: after owner A is replaced by B, a late
    // ClearConferenceOwner(A) fails and B stays.
    auto* expected = const_cast<CTSPIConferenceCall*>(conference);
    conferenceOwner_.compare_exchange_strong(expected, nullptr);
}

// ---- Call id and hub -------------------------------------------------------------------------

void CTSPICallAppearance::SetCallID(DWORD callId) {
    // The same id changes nothing and sends no event.
    if (GetCallID() == callId) return;
    CTSPIDevice* device = line_ != nullptr ? line_->GetDeviceInfo() : nullptr;
    // The new hub, with a reference the call keeps; a hub closing meanwhile is replaced.
    RefPtr<CTSPICallHub> newHub;
    // AcquireCallHub hands back a hub with a reference; when AddCall refuses (the hub is closing)
    // the loop asks again. No device, id 0 or no hub leaves newHub empty, so the call ends up in
    // no hub.
    while (device != nullptr && callId != 0) {
        newHub = device->AcquireCallHub(callId);
        if (!newHub || newHub->AddCall(this)) break;
    }
    CTSPICallHub* oldHub = nullptr;
    {
        // The id words and hub_ change in one lock hold, and Detach moves the new hub's reference
        // into hub_.
        const ObjectLockGuard guard(this);
        callId_.store(callId, std::memory_order_release);
        callInfo_.dwCallID = callId;
        oldHub = std::exchange(hub_, newHub.Detach());
    }
    // The old hub is left outside the call's lock, which is a leaf and is never held while another
    // object is reached.
    if (oldHub != nullptr) {
        oldHub->RemoveCall(this);
        oldHub->Release();
    }
    OnCallInfoChange(LINECALLINFOSTATE_CALLID);
}

// ---- Offering and device classes -------------------------------------------------------------

bool CTSPICallAppearance::SendNewCall() {
    // A call TAPI already holds a handle for, or an IDLE call, needs no offer and counts as
    // success.
    if (GetCallHandle() != nullptr || GetCallState() == LINECALLSTATE_IDLE) return true;
    const LINEEVENT callback = line_ != nullptr ? line_->GetLineCallback() : nullptr;
    const HTAPILINE htLine = line_ != nullptr ? line_->GetLineHandle() : nullptr;
    // TAPI writes its handle for the call through the pointer passed as dwParam2. It stays null
    // when TAPI refuses or no callback is set.
    HTAPICALL answer = nullptr;
    if (callback != nullptr && htLine != nullptr) {
        // TAPI keeps dwParam1 as the driver's handle for the call: the handle table's, as every
        // driver call handle TAPI is given.
        callback(htLine, nullptr, LINE_NEWCALL, reinterpret_cast<DWORD_PTR>(ToCallHandle(this)),
                 reinterpret_cast<DWORD_PTR>(&answer), 0);
    }
    if (answer == nullptr) {
        TraceGeneral(u"(LINE_NEWCALL failed) TAPI failed to generate a call handle for 0x%lx\n",
                     static_cast<const void*>(this));
        return false;
    }
    SetCallHandle(answer);
    // Features start from 0 without an event and are then computed for the current state.
    SetCallFeatures(0, false);
    RecalcCallFeatures(0);
    return true;
}

LONG CTSPICallAppearance::GetID(std::u16string_view deviceClass, VARSTRING* deviceId,
                                HANDLE targetProcess) {
    CServiceProvider* provider = GetSP();
    if (provider == nullptr) return LINEERR_OPERATIONFAILED;
    // The call's own class map is asked first; only a class it lacks goes on to the address.
    if (provider->FindDeviceClass(deviceClasses_, deviceClass)) {
        return provider->CopyDeviceClass(deviceClasses_, deviceClass, deviceId, targetProcess,
                                         LINEERR_INVALDEVICECLASS);
    }
    // A class the call does not hold is the address's, and through it the line's.
    if (address_ == nullptr) return LINEERR_INVALDEVICECLASS;
    return address_->GetID(deviceClass, deviceId, targetProcess);
}
