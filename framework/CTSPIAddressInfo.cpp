/*
 * Keeps one TAPI address: its capabilities, its status counters, its forwarding list and its list
 * of call appearances. Calls are built by class name through TDynamicCreate and held by calls_
 * through their creation reference, which RemoveCallAppearance or the destructor releases. Call
 * state changes come in two steps: OnPreCallStateChange updates the counters under the address
 * lock, and OnCallStateChange later reports LINEADDRESSSTATE_NUMCALLS and the in-use changes.
 * Events reach TAPI through the owning line's callback. The line is always called after the
 * address lock is dropped, which keeps the line-before-address lock order.
 */
#include "framework/CTSPIAddressInfo.h"

#include <algorithm>

#include "framework/CMSPDriver.h"
#include "framework/CServiceProvider.h"
#include "framework/CTSPICallAppearance.h"
#include "framework/CTSPIConferenceCall.h"
#include "framework/CTSPIDevice.h"
#include "framework/CTSPILineConnection.h"
#include "framework/CTSPIRequest.h"
#include "framework/DynamicCreate.h"
#include "framework/LiveObjectTable.h"
#include "framework/TStream.h"
#include "tapi/TapiLineConstants.h"
#include "tapi/TapiMessages.h"
#include "tapi/TapiResults.h"

namespace {
// Registers this class under the name "CTSPIAddressInfo" with TDynamicCreate.
const TDynamicCreate::TFactory<CTSPIAddressInfo> addressFactory("CTSPIAddressInfo");

// States in which a call is not active, and in which it counts as connected.
constexpr DWORD kInactiveStates = LINECALLSTATE_IDLE | LINECALLSTATE_ONHOLD |
                                  LINECALLSTATE_CONFERENCED | LINECALLSTATE_ONHOLDPENDCONF |
                                  LINECALLSTATE_ONHOLDPENDTRANSFER | LINECALLSTATE_DISCONNECTED |
                                  LINECALLSTATE_UNKNOWN;
// No state here is also in kInactiveStates, so a connected state is always active too.
constexpr DWORD kConnectedStates = LINECALLSTATE_DIALTONE | LINECALLSTATE_DIALING |
                                   LINECALLSTATE_RINGBACK | LINECALLSTATE_BUSY |
                                   LINECALLSTATE_CONNECTED | LINECALLSTATE_PROCEEDING;
// Both pending states are also in kInactiveStates, so a pending call is never active.
constexpr DWORD kPendingStates = LINECALLSTATE_ONHOLDPENDCONF | LINECALLSTATE_ONHOLDPENDTRANSFER;

// A call without a state yet (0) is neither active nor connected: its first state counts.
bool IsActive(DWORD state) { return state != 0 && (state & kInactiveStates) == 0; }
bool IsConnected(DWORD state) { return (state & kConnectedStates) != 0; }
bool IsPending(DWORD state) { return (state & kPendingStates) != 0; }

// Adds `delta` to a counter, never below zero; true when it changed.
bool Count(DWORD& counter, int delta) {
    // Example: counter 0 with delta -1 returns false and stays 0; counter 2 with delta -1 becomes
    // 1 and returns true.
    if (delta < 0 && counter == 0) return false;
    counter = static_cast<DWORD>(static_cast<LONG>(counter) + delta);
    return true;
}

// UpdateNumInUse uses this test. A call keeps the address in use unless it is deleted, has no
// state yet, or is idle.
bool IsLive(const CTSPICallAppearance* call) {
    const DWORD state = call->GetCallState();
    return !call->IsDeleted() && state != 0 && state != LINECALLSTATE_IDLE;
}
}  // namespace

CTSPIAddressInfo::CTSPIAddressInfo() = default;

// The list is swapped out under the lock, and each call's list reference is released only after
// the lock is dropped.
CTSPIAddressInfo::~CTSPIAddressInfo() {
    std::vector<CTSPICallAppearance*> calls;
    {
        const ObjectLockGuard guard(this);
        calls.swap(calls_);
        forwardList_.clear();
        mediaControl_.Reset();
        mspDrivers_.clear();
    }
    for (CTSPICallAppearance* call : calls) call->Release();
}

// Reads nothing from the stream.
void CTSPIAddressInfo::Read(TStream& /*stream*/) {}

std::u16string CTSPIAddressInfo::GetDialableNumber() {
    const ObjectLockGuard guard(this);
    return dialableNumber_;
}

std::u16string CTSPIAddressInfo::GetName() {
    const ObjectLockGuard guard(this);
    return name_;
}

bool CTSPIAddressInfo::IsMonitored() {
    const ObjectLockGuard guard(this);
    // A monitored address sends no LINE_NEWCALL for new calls and skips feature recalculation on
    // state changes.
    return caps_.dwAddressSharing == LINEADDRESSSHARING_MONITORED;
}

void CTSPIAddressInfo::SetDialableNumber(std::u16string_view number) {
    std::u16string digits;
    // An empty number clears the dialable number. Without a provider the text is kept as given
    // rather than filtered to digits.
    if (!number.empty()) {
        const std::u16string text(number);
        CServiceProvider* provider = GetSP();
        digits = provider != nullptr ? provider->GetDialableDigits(text.c_str(), nullptr) : text;
    }
    {
        const ObjectLockGuard guard(this);
        dialableNumber_ = std::move(digits);
    }
    // Sent after the lock is dropped, because OnAddressStateChange calls into the line.
    OnAddressCapabilitiesChanged();
}

void CTSPIAddressInfo::SetAddressName(std::u16string_view name) {
    {
        const ObjectLockGuard guard(this);
        name_ = std::u16string(name);
    }
    OnAddressCapabilitiesChanged();
}

DWORD CTSPIAddressInfo::GetTerminalModes(std::size_t terminal) {
    const ObjectLockGuard guard(this);
    // A terminal index past the list gives 0.
    return terminal < terminalModes_.size() ? terminalModes_[terminal] : 0;
}

std::u16string CTSPIAddressInfo::GetCallTreatmentName(DWORD treatmentId) {
    const ObjectLockGuard guard(this);
    const auto found = callTreatments_.find(treatmentId);
    return found != callTreatments_.end() ? found->second : std::u16string();
}

void CTSPIAddressInfo::SetCallTreatment(DWORD treatmentId, std::u16string name) {
    const ObjectLockGuard guard(this);
    // Setting an existing id replaces its name, so the count does not grow.
    callTreatments_[treatmentId] = std::move(name);
    // Kept in step with the map. GatherCapabilities also recounts from its own snapshot.
    caps_.dwNumCallTreatments = static_cast<DWORD>(callTreatments_.size());
}

void CTSPIAddressInfo::AddCompletionMessage(std::u16string text) {
    const ObjectLockGuard guard(this);
    // Duplicate texts are kept as separate messages.
    completionMessages_.push_back(std::move(text));
    caps_.dwNumCompletionMessages = static_cast<DWORD>(completionMessages_.size());
}

bool CTSPIAddressInfo::AddDeviceClass(std::u16string_view name, DWORD value) {
    CServiceProvider* provider = GetSP();
    if (provider == nullptr) return false;
    const auto* bytes = reinterpret_cast<const BYTE*>(&value);
    // The DWORD is stored as its raw bytes in native byte order. Without a provider nothing is
    // stored and false is returned.
    return provider->AddDeviceClass(deviceClasses_, name,
                                    std::span<const BYTE>(bytes, sizeof(value)));
}

std::optional<DEVICECLASSENTRY> CTSPIAddressInfo::FindDeviceClass(std::u16string_view name) {
    CServiceProvider* provider = GetSP();
    if (provider == nullptr) return std::nullopt;
    return provider->FindDeviceClass(deviceClasses_, name);
}

bool CTSPIAddressInfo::AddAsynchRequest(RefPtr<CTSPIRequest> request) {
    // False when there is no line or the line does not queue the request.
    return line_ != nullptr && line_->QueueRequest(std::move(request));
}

// ---- Calls --------------------------------------------------------------------------------------

CTSPICallAppearance* CTSPIAddressInfo::CreateCallAppearance(HTAPICALL htCall, DWORD callParamFlags,
                                                            DWORD origin, DWORD reason) {
    // A handle already held by a call that is not deleted returns that call instead of a second
    // one.
    if (htCall != nullptr) {
        if (CTSPICallAppearance* existing = FindCallAppearance(htCall)) return existing;
    }
    const CServiceProvider* provider = GetSP();
    if (provider == nullptr) return nullptr;
    CTSPIBaseObject* object = TDynamicCreate::CreateObjectByName(provider->GetCallClassName());
    // The provider's class name must build a CTSPICallAppearance. Any other object is released and
    // nullptr is returned.
    auto* call = dynamic_cast<CTSPICallAppearance*>(object);
    if (call == nullptr) {
        if (object != nullptr) object->Release();
        return nullptr;
    }
    call->Init(this, bearerModes_, currentRate_, callParamFlags, origin, reason,
               /*trunk=*/0xFFFFFFFFu, /*completionId=*/0);
    {
        const ObjectLockGuard guard(this);
        calls_.push_back(call);  // the list takes the creation reference
    }
    // A new call with no TAPI handle on an address that is not monitored asks TAPI for one through
    // LINE_NEWCALL. TAPI writes its handle into answer; without a callback or line handle, the
    // call keeps a null handle.
    if (htCall == nullptr && !IsMonitored() && line_ != nullptr) {
        const LINEEVENT callback = line_->GetLineCallback();
        const HTAPILINE htLine = line_->GetLineHandle();
        if (callback != nullptr && htLine != nullptr) {
            HTAPICALL answer = nullptr;
            callback(htLine, nullptr, LINE_NEWCALL, reinterpret_cast<DWORD_PTR>(ToCallHandle(call)),
                     reinterpret_cast<DWORD_PTR>(&answer), 0);
            htCall = answer;
        }
    }
    call->SetCallHandle(htCall);
    // May send LINEADDRESSSTATE_INUSEONE if this is the first call in use.
    OnCallCreated();
    return call;
}

CTSPIConferenceCall* CTSPIAddressInfo::CreateConferenceCall(HTAPICALL htConfCall) {
    // Unlike CreateCallAppearance, a handle already in use gives nullptr here. No LINE_NEWCALL is
    // ever sent for a conference.
    if (htConfCall != nullptr && FindCallAppearance(htConfCall) != nullptr) return nullptr;
    const CServiceProvider* provider = GetSP();
    if (provider == nullptr) return nullptr;
    CTSPIBaseObject* object =
        TDynamicCreate::CreateObjectByName(provider->GetConferenceCallClassName());
    auto* conference = dynamic_cast<CTSPIConferenceCall*>(object);
    if (conference == nullptr) {
        if (object != nullptr) object->Release();
        return nullptr;
    }
    conference->Init(this, bearerModes_, currentRate_, /*callParamFlags=*/0,
                     LINECALLORIGIN_CONFERENCE, LINECALLREASON_DIRECT, /*trunk=*/0xFFFFFFFFu,
                     /*completionId=*/0);
    conference->SetCallType(CTSPICallAppearance::CallType::kConference);
    {
        const ObjectLockGuard guard(this);
        calls_.push_back(conference);
    }
    conference->SetCallHandle(htConfCall);
    OnCallCreated();
    return conference;
}

bool CTSPIAddressInfo::UnlistCall(CTSPICallAppearance* call) {
    const ObjectLockGuard guard(this);
    const auto before = calls_.size();
    // Removes every occurrence; true only if at least one was removed.
    calls_.erase(std::remove(calls_.begin(), calls_.end(), call), calls_.end());
    return calls_.size() != before;
}

void CTSPIAddressInfo::RemoveCallAppearance(CTSPICallAppearance* call) {
    // The deleted flag set next makes a repeat call return here, and it hides the call from
    // FindCallAppearance from then on.
    if (call == nullptr || call->IsDeleted()) return;
    call->SetFlags(CTSPICallAppearance::kDeleted);
    if (CTSPICallAppearance* partner = call->GetAttachedCall()) {
        partner->OnRelatedCallStateChange(call, LINECALLSTATE_IDLE, LINECALLSTATE_UNKNOWN);
    }
    const bool listed = UnlistCall(call);
    // The idle state is set without telling TAPI, but it still passes through the call's own state
    // handling.
    call->SetCallState(LINECALLSTATE_IDLE, 0, 0, /*tellTapi=*/false);
    call->SetCallID(0);  // leaves its call hub
    if (line_ != nullptr) line_->OnCallDeleted(call);
    call->SetCallHandle(nullptr);
    // The list's reference is dropped last, so the call stays valid through every step above. It
    // is dropped only when this call took it out of the list.
    if (listed) call->Release();
}

std::size_t CTSPIAddressInfo::GetCallCount() {
    const ObjectLockGuard guard(this);
    return calls_.size();
}

CTSPICallAppearance* CTSPIAddressInfo::GetCallAppearance(std::size_t index) {
    const ObjectLockGuard guard(this);
    return index < calls_.size() ? calls_[index] : nullptr;
}

// The visitor runs with the address lock held. Returns true at the first visitor that returns
// true, and false on a lock timeout or when no visitor stops the walk.
bool CTSPIAddressInfo::ForEachCall(const CallVisitor& visit, DWORD lockWaitMs) {
    // A failed lock is traced by the guard's lock.
    ObjectLockGuard guard(this, ObjectLockGuard::LockMode::kReferenceOnly);
    if (!guard.Lock(lockWaitMs)) return false;
    for (CTSPICallAppearance* call : calls_) {
        if (visit(*call)) return true;
    }
    return false;
}

CTSPICallAppearance* CTSPIAddressInfo::FindCallAppearance(HTAPICALL htCall) {
    const ObjectLockGuard guard(this);
    for (CTSPICallAppearance* call : calls_) {
        // Deleted calls are skipped, so a removed call's old handle is never matched.
        if (!call->IsDeleted() && call->GetCallHandle() == htCall) return call;
    }
    return nullptr;
}

// ---- Call counters
// --------------------------------------------------------------------------------

void CTSPIAddressInfo::OnCallCreated() {
    {
        const ObjectLockGuard guard(this);
        // Only the change from 0 to 1 sends INUSEONE. The event goes out after the lock is
        // dropped.
        if (status_.dwNumInUse != 0) return;
        status_.dwNumInUse = 1;
    }
    OnAddressStateChange(LINEADDRESSSTATE_INUSEONE);
}

bool CTSPIAddressInfo::UpdateNumInUse() {
    {
        const ObjectLockGuard guard(this);
        if (status_.dwNumInUse == 0) return false;
        // Example: one idle call and one deleted call leave no live call, so dwNumInUse drops to 0
        // and INUSEZERO is sent.
        if (std::any_of(calls_.begin(), calls_.end(), IsLive)) return false;
        status_.dwNumInUse = 0;
    }
    OnAddressStateChange(LINEADDRESSSTATE_INUSEZERO);
    return true;
}

void CTSPIAddressInfo::OnPreCallStateChange(CTSPICallAppearance* call, DWORD newState,
                                            DWORD oldState) {
    // Repeating the same state changes no counter.
    if (newState == oldState) return;
    LONG connectedDelta = 0;
    {
        const ObjectLockGuard guard(this);
        bool changed = false;
        const bool wasActive = IsActive(oldState);
        const bool isActive = IsActive(newState);
        // Example: DIALING to ONHOLD ends an active state, so the active count drops by 1 and the
        // on-hold count below rises by 1.
        if (!wasActive && isActive) changed |= Count(status_.dwNumActiveCalls, +1);
        if (wasActive && !isActive) changed |= Count(status_.dwNumActiveCalls, -1);

        const bool wasConnected = IsConnected(oldState);
        const bool isConnected = IsConnected(newState);
        if (wasConnected != isConnected) {
            const LONG delta = isConnected ? +1 : -1;
            LONG expected = connectedCalls_.load();
            // The loop retries until the change is stored, or gives up when the result would fall
            // below zero.
            while (expected + delta >= 0 &&
                   !connectedCalls_.compare_exchange_weak(expected, expected + delta)) {
            }
            connectedDelta = delta;
        }

        if (newState == LINECALLSTATE_ONHOLD) changed |= Count(status_.dwNumOnHoldCalls, +1);
        if (IsPending(newState) && !IsPending(oldState)) {
            changed |= Count(status_.dwNumOnHoldPendCalls, +1);
        }
        if (oldState == LINECALLSTATE_ONHOLD) changed |= Count(status_.dwNumOnHoldCalls, -1);
        if (IsPending(oldState) && !IsPending(newState)) {
            changed |= Count(status_.dwNumOnHoldPendCalls, -1);
        }
        // Records that a counter changed, so that OnCallStateChange sends NUMCALLS once.
        if (changed) flags_.fetch_or(kNumCallsPending);
    }
    // The line recalculates its features under its own lock: told after the address lock is
    // dropped (line before address in the lock order).
    if (line_ == nullptr) return;
    if (connectedDelta != 0) line_->OnConnectedCallCountChange(this, connectedDelta);
    line_->OnPreCallStateChange(this, call, newState, oldState);
}

void CTSPIAddressInfo::OnCallStateChange(CTSPICallAppearance* call, DWORD newState,
                                         DWORD oldState) {
    // The flag is cleared and tested in one atomic step, so only one caller reports NUMCALLS for a
    // batch of changes.
    if ((flags_.fetch_and(~kNumCallsPending) & kNumCallsPending) != 0) {
        OnAddressStateChange(LINEADDRESSSTATE_NUMCALLS);
    }
    if (!IsMonitored()) RecalcAddressFeatures();
    if (line_ != nullptr) line_->OnCallStateChange(this, call, newState, oldState);
    // Runs last, after the line has seen the new state, and may send INUSEZERO.
    UpdateNumInUse();
}

// ---- Events
// -----------------------------------------------------------------------------------------

void CTSPIAddressInfo::OnAddressStateChange(DWORD states) {
    // Sent only when every bit of states is enabled in stateMask_. Example: INUSEONE|NUMCALLS with
    // only NUMCALLS enabled sends nothing.
    if (states == 0 || (states & stateMask_.load()) != states || line_ == nullptr) return;
    const LINEEVENT callback = line_->GetLineCallback();
    const HTAPILINE htLine = line_->GetLineHandle();
    if (callback == nullptr || htLine == nullptr) return;
    callback(htLine, nullptr, LINE_ADDRESSSTATE, addressId_, states, 0);
}

void CTSPIAddressInfo::OnAddressCapabilitiesChanged() {
    OnAddressStateChange(LINEADDRESSSTATE_CAPSCHANGE);
}

DWORD CTSPIAddressInfo::OnNewAddressFeatures(DWORD features) {
    // The line may change the features. Without a line they come back unchanged.
    return line_ != nullptr ? line_->OnNewAddressFeatures(this, features) : features;
}

DWORD CTSPIAddressInfo::OnNewCallFeatures(CTSPICallAppearance* call, DWORD features) {
    return line_ != nullptr ? line_->OnNewCallFeatures(call, features) : features;
}

LONG CTSPIAddressInfo::GetID(std::u16string_view deviceClass, VARSTRING* deviceId,
                             HANDLE targetProcess) {
    CServiceProvider* provider = GetSP();
    // The address's own device classes are searched before the line's.
    if (provider != nullptr && provider->FindDeviceClass(deviceClasses_, deviceClass)) {
        return provider->CopyDeviceClass(deviceClasses_, deviceClass, deviceId, targetProcess,
                                         LINEERR_INVALDEVICECLASS);
    }
    if (line_ == nullptr) return LINEERR_INVALDEVICECLASS;
    return line_->GetID(deviceClass, deviceId, targetProcess);
}

LONG CTSPIAddressInfo::DevSpecific(DRV_REQUESTID /*requestId*/, void* /*params*/, DWORD /*size*/) {
    return LINEERR_OPERATIONUNAVAIL;
}

// ---- Media -----------------------------------------------------------------------------------

bool CTSPIAddressInfo::CanSupportMediaModes(DWORD mediaModes) {
    const ObjectLockGuard guard(this);
    const DWORD available = caps_.dwAvailableMediaModes;
    // An address with no available media modes accepts any request. Otherwise the UNKNOWN bit
    // alone never matches.
    return available == 0 || (mediaModes & available & ~LINEMEDIAMODE_UNKNOWN) != 0;
}

void CTSPIAddressInfo::ClearForwardList() {
    const ObjectLockGuard guard(this);
    forwardList_.clear();
}

std::size_t CTSPIAddressInfo::GetForwardEntryCount() {
    const ObjectLockGuard guard(this);
    return forwardList_.size();
}

LINEADDRESSCAPS CTSPIAddressInfo::GetAddressCaps() {
    const ObjectLockGuard guard(this);
    return caps_;
}

LINEADDRESSSTATUS CTSPIAddressInfo::GetAddressStatus() {
    const ObjectLockGuard guard(this);
    return status_;
}
