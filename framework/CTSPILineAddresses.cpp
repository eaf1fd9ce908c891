// The line's addresses, its provider-data record, its features and its call counters.
#include <algorithm>

#include "framework/CServiceProvider.h"
#include "framework/CTSPIAddressInfo.h"
#include "framework/CTSPICallAppearance.h"
#include "framework/CTSPIDevice.h"
#include "framework/CTSPILineConnection.h"
#include "framework/DynamicCreate.h"
#include "framework/ObjectLockGuard.h"
#include "framework/RequestPayloads.h"
#include "framework/TStream.h"
#include "framework/Trace.h"
#include "framework/TspiFunctionTable.h"
#include "tapi/TapiLineConstants.h"
#include "tapi/TapiResults.h"

namespace {

// A line counts as usable only when both the connected and the in-service flags are set.
constexpr DWORD kUsableFlags = LINEDEVSTATUSFLAGS_CONNECTED | LINEDEVSTATUSFLAGS_INSERVICE;
// Every line feature but MAKECALL and SETTERMINAL, which the line decides itself.
constexpr DWORD kKeptLineFeatures = 0x1D7;
// A call whose state has any of these bits is not active. Any other nonzero state, such as
// CONNECTED, counts as active.
constexpr DWORD kInactiveStates = LINECALLSTATE_IDLE | LINECALLSTATE_ONHOLD |
                                  LINECALLSTATE_CONFERENCED | LINECALLSTATE_ONHOLDPENDCONF |
                                  LINECALLSTATE_ONHOLDPENDTRANSFER | LINECALLSTATE_DISCONNECTED |
                                  LINECALLSTATE_UNKNOWN;
// The two hold-pending states, counted together in dwNumOnHoldPendCalls.
constexpr DWORD kPendingStates = LINECALLSTATE_ONHOLDPENDCONF | LINECALLSTATE_ONHOLDPENDTRANSFER;

// Adds delta and returns true. A decrement of a zero counter is refused and returns false, so the
// counter never wraps. Example: 0 with -1 stays 0 and gives false, while 2 with -1 gives 1 and
// true.
bool Count(DWORD& counter, int delta) {
    if (delta < 0 && counter == 0) return false;
    counter = static_cast<DWORD>(static_cast<LONG>(counter) + delta);
    return true;
}

// Example: 3 gives "Address3". The digits are ASCII, so widening each char to char16_t is exact.
std::u16string NumberedName(DWORD number) {
    const std::string digits = std::to_string(number);
    return u"Address" + std::u16string(digits.begin(), digits.end());
}

}  // namespace

// ---- Addresses ------------------------------------------------------------------------------

CTSPIAddressInfo* CTSPILineConnection::CreateAddress(const AddressSettings& settings) {
    const CServiceProvider* provider = GetSP();
    if (provider == nullptr) return nullptr;
    // If the created object is not a CTSPIAddressInfo it is released and null is returned, so a
    // failed create leaves nothing to free.
    CTSPIBaseObject* object = TDynamicCreate::CreateObjectByName(provider->GetAddressClassName());
    auto* address = dynamic_cast<CTSPIAddressInfo*>(object);
    if (address == nullptr) {
        if (object != nullptr) object->Release();
        return nullptr;
    }
    const bool makeCallExported = provider->IsFunctionExported(tspi_function::kLineMakeCall);
    DWORD addressId = 0;
    DWORD addressCount = 0;
    {
        const ObjectLockGuard guard(this);
        // An address id is its index in addresses_, so ids run from 0 in creation order and
        // GetAddress is a direct index.
        addressId = static_cast<DWORD>(addresses_.size());
        addresses_.push_back(address);
        // addressCount is the new total, so the first address has id 0 but gets the default name
        // "Address1".
        addressCount = ++caps_.dwNumAddresses;
        // MAKECALL is set on the line only when the address allows outgoing calls and the provider
        // exports the make-call function.
        if (settings.allowOutgoing && makeCallExported) {
            status_.dwLineFeatures |= LINEFEATURE_MAKECALL;
        }
        // The line caps gather the union of every address's modes and types, and the highest max
        // rate.
        caps_.dwMediaModes |= settings.mediaModes;
        caps_.dwBearerModes |= settings.bearerModes;
        caps_.dwMaxRate = std::max(caps_.dwMaxRate, settings.maxRate);
        // Each max dial field keeps the largest value seen and each min field keeps the smallest.
        // Example: with min and max dwDialPause both 200, an address giving 100 makes the min 100
        // and leaves the max at 200.
        if (settings.dialParams) {
            const LINEDIALPARAMS& given = *settings.dialParams;
            LINEDIALPARAMS& max = caps_.MaxDialParams;
            LINEDIALPARAMS& min = caps_.MinDialParams;
            max.dwDialPause = std::max(max.dwDialPause, given.dwDialPause);
            max.dwDialSpeed = std::max(max.dwDialSpeed, given.dwDialSpeed);
            max.dwDigitDuration = std::max(max.dwDigitDuration, given.dwDigitDuration);
            max.dwWaitForDialtone = std::max(max.dwWaitForDialtone, given.dwWaitForDialtone);
            min.dwDialPause = std::min(min.dwDialPause, given.dwDialPause);
            min.dwDialSpeed = std::min(min.dwDialSpeed, given.dwDialSpeed);
            min.dwDigitDuration = std::min(min.dwDigitDuration, given.dwDigitDuration);
            min.dwWaitForDialtone = std::min(min.dwWaitForDialtone, given.dwWaitForDialtone);
        }
        caps_.dwAddressTypes |= settings.addressTypes;
    }
    // Init runs outside the line lock. The address is already listed in addresses_ under its id
    // before Init completes.
    address->Init(this, addressId, settings, LINEADDRESSSHARING_PRIVATE);
    if (settings.name.empty()) address->SetAddressName(NumberedName(addressCount));
    return address;
}

CTSPIAddressInfo* CTSPILineConnection::GetAddress(std::size_t addressId) {
    const ObjectLockGuard guard(this);
    return addressId < addresses_.size() ? addresses_[addressId] : nullptr;
}

DWORD CTSPILineConnection::GetAddressCount() const {
    // The vector only grows while the line is set up, before TAPI or any other thread sees it.
    return static_cast<DWORD>(addresses_.size());
}

// The mode is checked before the pointer, so a wrong mode with a null pointer reports
// LINEERR_INVALADDRESSMODE.
LONG CTSPILineConnection::GetAddressID(DWORD* addressId, DWORD addressMode,
                                       std::u16string_view address) {
    if (addressMode != LINEADDRESSMODE_DIALABLEADDR) return LINEERR_INVALADDRESSMODE;
    if (addressId == nullptr) return LINEERR_INVALPOINTER;
    for (DWORD id = 0; id < GetAddressCount(); ++id) {
        CTSPIAddressInfo* candidate = GetAddress(id);
        // An exact match on the dialable number. The first match wins, so duplicate numbers
        // resolve to the lowest id.
        if (candidate != nullptr && candidate->GetDialableNumber() == address) {
            *addressId = id;
            return 0;
        }
    }
    return LINEERR_INVALADDRESS;
}

// Fields are read in a fixed positional order with no keys, so this order must match the writer's
// exactly.
void CTSPILineConnection::InitFromStream(CTSPIDevice* device, DWORD deviceId,
                                         TStream& stream) {
    // The line version is read first but consulted only after the addresses, to decide whether the
    // two GUIDs follow.
    const std::optional<DWORD> version = stream.ReadVersion();
    Init(device, deviceId);
    InitDefaultCaps();
    SetPermanentLineID(stream.ReadDword());
    lineType_.store(stream.ReadDword());
    LinkAssociatedPhone(stream.ReadDword());
    SetName(stream.ReadString());
    // Each address record carries its own version. Records below version 3, or with no version,
    // have no address-type dword.
    const DWORD addressCount = stream.ReadDword();
    for (DWORD i = 0; i < addressCount; ++i) {
        const std::optional<DWORD> addressVersion = stream.ReadVersion();
        AddressSettings settings;
        settings.name = stream.ReadString();
        settings.dialableNumber = stream.ReadString();
        settings.allowIncoming = stream.ReadBool();
        settings.allowOutgoing = stream.ReadBool();
        settings.mediaModes = stream.ReadDword();
        settings.bearerModes = stream.ReadDword();
        settings.minRate = stream.ReadDword();
        settings.maxRate = stream.ReadDword();
        settings.maxActiveCalls = stream.ReadDword();
        settings.maxOnHoldCalls = stream.ReadDword();
        settings.maxOnHoldPendingCalls = stream.ReadDword();
        settings.maxConferenceSize = stream.ReadDword();
        settings.maxTransferConferenceSize = stream.ReadDword();
        LINEDIALPARAMS dialParams{};
        stream.ReadBytes(&dialParams, sizeof(dialParams));
        settings.dialParams = dialParams;
        settings.addressTypes = addressVersion.value_or(0) >= 3 ? stream.ReadDword() : 0;
        CTSPIAddressInfo* address = CreateAddress(settings);
        // A missing address class aborts the load with schema_error. Addresses already created
        // stay on the line.
        if (address == nullptr) throw schema_error("no address class");
        // The address reads its own remaining data here, so the next record starts right after it.
        address->Read(stream);
    }
    // The line type is applied only once every address exists, because it rewrites each address's
    // caps.
    ApplyLineType();
    // The agent-proxy flag is read here but acted on only at the end, after Read.
    const bool agentProxy = stream.ReadBool();
    if (version.value_or(0) >= 3) {
        GUID classId{};
        stream.ReadBytes(&classId, sizeof(classId));
        SetMSPGuid(classId);
        GUID protocol{};
        stream.ReadBytes(&protocol, sizeof(protocol));
        const ObjectLockGuard guard(this);
        caps_.ProtocolGuid = protocol;
    }
    // This is a hook for derived lines; the base Read consumes nothing.
    Read(stream);
    if (agentProxy) EnableAgentProxy();
}

void CTSPILineConnection::Read(TStream& /*stream*/) {}

// For queue, route point, predictive and station lines, each address's cap flags are replaced, not
// ORed. Other types leave the caps untouched.
void CTSPILineConnection::ApplyLineType() {
    const DWORD type = lineType_.load();
    for (DWORD id = 0; id < GetAddressCount(); ++id) {
        CTSPIAddressInfo* address = GetAddress(id);
        if (address == nullptr) continue;
        switch (type) {
            case kLineTypeQueue:
                address->ChangeAddressCaps(
                    [](LINEADDRESSCAPS& caps) { caps.dwAddrCapFlags = LINEADDRCAPFLAGS_QUEUE; });
                break;
            case kLineTypeRoutePoint:
                address->ChangeAddressCaps([](LINEADDRESSCAPS& caps) {
                    caps.dwAddrCapFlags = LINEADDRCAPFLAGS_ROUTEPOINT;
                });
                break;
            case kLineTypePredictive:
                address->ChangeAddressCaps([](LINEADDRESSCAPS& caps) {
                    caps.dwAddrCapFlags = LINEADDRCAPFLAGS_PREDICTIVEDIALER |
                                          LINEADDRCAPFLAGS_ORIGOFFHOOK | LINEADDRCAPFLAGS_DIALED;
                    caps.dwAddressFeatures = LINEADDRFEATURE_MAKECALL;
                    caps.dwPredictiveAutoTransferStates = 0x4364;
                    caps.dwMaxNoAnswerTimeout = 0xFFFF;
                });
                break;
            // Station addresses lose all address features and keep only the drop and set-call-data
            // call features. Their status is changed only when it is nonzero.
            case kLineTypeStation: {
                address->ChangeAddressCaps([](LINEADDRESSCAPS& caps) {
                    caps.dwAddrCapFlags = LINEADDRCAPFLAGS_NOINTERNALCALLS;
                    caps.dwAddressFeatures = 0;
                    caps.dwRemoveFromConfCaps = 0;
                    caps.dwRemoveFromConfState = 0;
                    caps.dwTransferModes = 0;
                    caps.dwCallFeatures &= LINECALLFEATURE_DROP | LINECALLFEATURE_SETCALLDATA;
                });
                if (address->GetAddressStatus().dwAddressFeatures != 0) {
                    address->SetAddressFeatures(0);
                }
                break;
            }
            default:
                break;
        }
    }
    // Only station lines change line-level state.
    if (type != kLineTypeStation) return;
    bool statusChanged = false;
    DWORD capsFeatures = 0;
    {
        const ObjectLockGuard guard(this);
        // A station line gets no answer mode and no line features. A notification is sent only if
        // some features were set before.
        caps_.dwAnswerMode = LINEANSWERMODE_NONE;
        statusChanged = status_.dwLineFeatures != 0;
        status_.dwLineFeatures = 0;
        capsFeatures = caps_.dwLineFeatures;
    }
    if (statusChanged) OnLineStatusChange(LINEDEVSTATE_OTHER, 0, 0);
    TraceGeneral(u"%s: Adjusting line features with 0x%lx, New Caps=0x%lx, New Status=0x%lx\n",
                 GetName(), 0, capsFeatures, 0);
}

// ---- Features -------------------------------------------------------------------------------

DWORD CTSPILineConnection::OnNewLineFeatures(DWORD features) { return features; }

DWORD CTSPILineConnection::OnNewAddressFeatures(CTSPIAddressInfo* /*address*/, DWORD features) {
    return features;
}

DWORD CTSPILineConnection::OnNewCallFeatures(CTSPICallAppearance* /*call*/, DWORD features) {
    return features;
}

void CTSPILineConnection::OnLineCapabilitiesChanged() {
    {
        const ObjectLockGuard guard(this);
        // Status features are clipped to those the caps still list before TAPI hears of the caps
        // change.
        status_.dwLineFeatures &= caps_.dwLineFeatures;
    }
    OnLineStatusChange(LINEDEVSTATE_CAPSCHANGE, 0, 0);
}

void CTSPILineConnection::SetLineFeatures(DWORD features) {
    // A fresh ticket makes this value win over any recalculation whose ticket was taken earlier
    // but is applied later.
    ApplyLineFeatures(features, featureTickets_.Take());
}

void CTSPILineConnection::ApplyLineFeatures(DWORD features, std::uint64_t ticket) {
    bool capsChanged = false;
    bool statusChanged = false;
    DWORD capsFeatures = 0;
    {
        const ObjectLockGuard guard(this);
        if (!featureTickets_.AdmitLockHeld(ticket)) return;  // a newer result is in place
        // The caps gain the features only when none of the given bits is in the caps yet. Example:
        // caps 0x3 with features 0x4 become 0x7, but with features 0x6 the caps stay 0x3 because
        // bit 0x2 overlaps.
        if (features != 0 && (features & caps_.dwLineFeatures) == 0) {
            caps_.dwLineFeatures |= features;
            capsChanged = true;
        }
        if (status_.dwLineFeatures != features) {
            status_.dwLineFeatures = features;
            statusChanged = true;
        }
        capsFeatures = caps_.dwLineFeatures;
    }
    const std::u16string name = GetName();
    // Both notifications run after the lock is released. OnLineCapabilitiesChanged then clips the
    // status against caps that already hold the new bits.
    if (capsChanged) {
        TraceGeneral(u"%s: LINEDEVCAPS.dwLineFeatures missing 0x%lx bit\n", name, features);
        OnLineCapabilitiesChanged();
    }
    if (statusChanged) OnLineStatusChange(LINEDEVSTATE_OTHER, 0, 0);
    TraceGeneral(u"%s: Adjusting line features with 0x%lx, New Caps=0x%lx, New Status=0x%lx\n",
                 name, features, capsFeatures, features);
}

void CTSPILineConnection::RecalcLineFeatures(bool recalcAddresses) {
    // A SetLineFeatures call that arrives while this computes takes a later ticket, so this result
    // cannot overwrite it.
    const std::uint64_t ticket = featureTickets_.Take();  // before any input is read
    const LINEDEVCAPS caps = GetLineDevCaps();
    const DWORD flags = GetDevStatusFlags();
    // If the line is not both connected and in service, computed stays 0, and the line ends with
    // whatever the hook returns for 0.
    const bool usable = (flags & kUsableFlags) == kUsableFlags;
    const LONG connected = connectedCalls_.load();
    DWORD computed = 0;
    if (usable) {
        computed = caps.dwLineFeatures & kKeptLineFeatures;
        bool addressCanCall = false;
        for (DWORD id = 0; id < GetAddressCount(); ++id) {
            CTSPIAddressInfo* address = GetAddress(id);
            if (address != nullptr &&
                (address->GetAddressStatus().dwAddressFeatures & LINEADDRFEATURE_MAKECALL) != 0) {
                addressCanCall = true;
            }
        }
        // MAKECALL needs a free call slot and an address offering MAKECALL. Example: with a
        // maximum of 2 and 2 connected calls, it is left out.
        if (connected < static_cast<LONG>(caps.dwMaxNumActiveCalls) && addressCanCall) {
            computed |= LINEFEATURE_MAKECALL;
        }
        if (GetTerminalCount() > 0) computed |= caps.dwLineFeatures & LINEFEATURE_SETTERMINAL;
    }
    // The hook sees only bits present in the caps, and its result is applied as it stands.
    const DWORD final = OnNewLineFeatures(computed & caps.dwLineFeatures);
    TraceGeneral(
        u"%s: Calculating new line features - 0x%lx, Final=0x%lx, ConnectedCalls=%d, "
        u"Max=%d\n",
        GetName(), computed, final, connected, caps.dwMaxNumActiveCalls);
    ApplyLineFeatures(final, ticket);
    if (!recalcAddresses) return;
    // Address recalculation can change their MAKECALL feature, which the line result depends on. A
    // change therefore triggers one more line pass without addresses, so the recursion goes only
    // one level deep.
    bool addressChanged = false;
    for (DWORD id = 0; id < GetAddressCount(); ++id) {
        CTSPIAddressInfo* address = GetAddress(id);
        if (address == nullptr) continue;
        const DWORD before = address->GetAddressStatus().dwAddressFeatures;
        address->RecalcAddressFeatures();
        addressChanged |= address->GetAddressStatus().dwAddressFeatures != before;
    }
    if (addressChanged && usable) RecalcLineFeatures(false);
}

// ---- Call counters ----------------------------------------------------------------------------

void CTSPILineConnection::OnPreCallStateChange(CTSPIAddressInfo* /*address*/,
                                               CTSPICallAppearance* /*call*/, DWORD newState,
                                               DWORD oldState) {
    // A repeated state changes no counter and skips recalculation.
    if (newState == oldState) return;
    DWORD active = 0;
    DWORD onHold = 0;
    DWORD pending = 0;
    {
        const ObjectLockGuard guard(this);
        bool changed = false;
        // A call without a state yet (0) is not active: its first state counts.
        const bool wasActive = oldState != 0 && (oldState & kInactiveStates) == 0;
        const bool isActive = newState != 0 && (newState & kInactiveStates) == 0;
        if (!wasActive && isActive) changed |= Count(status_.dwNumActiveCalls, +1);
        if (wasActive && !isActive) changed |= Count(status_.dwNumActiveCalls, -1);
        if (newState == LINECALLSTATE_ONHOLD) changed |= Count(status_.dwNumOnHoldCalls, +1);
        if ((newState & kPendingStates) != 0) changed |= Count(status_.dwNumOnHoldPendCalls, +1);
        if (oldState == LINECALLSTATE_ONHOLD) changed |= Count(status_.dwNumOnHoldCalls, -1);
        if ((oldState & kPendingStates) != 0) changed |= Count(status_.dwNumOnHoldPendCalls, -1);
        // This flag defers the NUMCALLS notification to OnCallStateChange, which follows this
        // pre-change step.
        if (changed) numCallsPending_.store(true);
        active = status_.dwNumActiveCalls;
        onHold = status_.dwNumOnHoldCalls;
        pending = status_.dwNumOnHoldPendCalls;
    }
    TraceGeneral(u"%s: Line 0x%lx Active=%ld, OnHold=%ld,  OnHoldPend=%ld\n", GetName(),
                 GetPermanentDeviceID(), active, onHold, pending);
    RecalcLineFeatures(true);
}

void CTSPILineConnection::OnCallStateChange(CTSPIAddressInfo* /*address*/,
                                            CTSPICallAppearance* /*call*/, DWORD /*newState*/,
                                            DWORD /*oldState*/) {
    // The exchange clears the flag as it reads it, so each batch of counter changes is reported
    // once.
    if (numCallsPending_.exchange(false)) OnLineStatusChange(LINEDEVSTATE_NUMCALLS, 0, 0);
    RecalcLineFeatures(true);
}

void CTSPILineConnection::OnConnectedCallCountChange(CTSPIAddressInfo* /*address*/, LONG delta) {
    // The delta is added unless the result would go negative, in which case the count is left
    // unchanged. Example: 0 with -1 stays 0. A failed compare_exchange_weak reloads expected, so
    // the check is redone against the current value.
    LONG expected = connectedCalls_.load();
    while (expected + delta >= 0 &&
           !connectedCalls_.compare_exchange_weak(expected, expected + delta)) {
    }
    TraceGeneral(u"%s: OnConnectedCallCountChange: Delta=%d, New Count=%ld\n", GetName(), delta,
                 connectedCalls_.load());
    RecalcLineFeatures(false);
}

void CTSPILineConnection::OnCallDeleted(CTSPICallAppearance* /*call*/) {}
