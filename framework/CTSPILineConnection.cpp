/*
 * Keeps one line device's caps, status and TAPI link. The permanent id is kept in step with the
 * owning device's map, Open and Close attach and detach TAPI's line handle and callback, and
 * status-flag changes become LINE_LINEDEVSTATE events filtered by TAPI's mask. Caps and status are
 * copied out under the object lock, while the handle, callback and mask are atomics read without
 * it when an event is sent. Close runs in order: calls dropped and awaited, requests completed,
 * the close event sent while TAPI is attached, then the link cleared and calls removed.
 */
#include "framework/CTSPILineConnection.h"

#include "framework/CServiceProvider.h"
#include "framework/CTSPIAddressInfo.h"
#include "framework/CTSPIDevice.h"
#include "framework/DialogInstance.h"
#include "framework/DynamicCreate.h"
#include "framework/ObjectLockGuard.h"
#include "framework/RequestPayloads.h"
#include "tapi/TapiLineConstants.h"
#include "tapi/TapiMessages.h"
#include "tapi/TapiResults.h"

namespace {
// Registers the class under its name for dynamic creation.
const TDynamicCreate::TFactory<CTSPILineConnection> lineFactory("CTSPILineConnection");

// The LINEDEVSTATE_ states that report one LINEDEVSTATUSFLAGS_ flag turning on and off.
struct FlagEdge {
    DWORD flag;
    DWORD whenSet;
    DWORD whenCleared;
};
// The lock flag reports LINEDEVSTATE_LOCK whether it turns on or off.
constexpr FlagEdge kFlagEdges[] = {
    {LINEDEVSTATUSFLAGS_CONNECTED, LINEDEVSTATE_CONNECTED, LINEDEVSTATE_DISCONNECTED},
    {LINEDEVSTATUSFLAGS_MSGWAIT, LINEDEVSTATE_MSGWAITON, LINEDEVSTATE_MSGWAITOFF},
    {LINEDEVSTATUSFLAGS_INSERVICE, LINEDEVSTATE_INSERVICE, LINEDEVSTATE_OUTOFSERVICE},
    {LINEDEVSTATUSFLAGS_LOCKED, LINEDEVSTATE_LOCK, LINEDEVSTATE_LOCK},
};

// Example: before CONNECTED, after CONNECTED|MSGWAIT gives LINEDEVSTATE_MSGWAITON; flags that did
// not change add nothing.
DWORD StatesForFlagChange(DWORD before, DWORD after) {
    DWORD states = 0;
    for (const FlagEdge& edge : kFlagEdges) {
        const bool was = (before & edge.flag) != 0;
        const bool is = (after & edge.flag) != 0;
        if (was == is) continue;
        states |= is ? edge.whenSet : edge.whenCleared;
    }
    return states;
}
}  // namespace

CTSPILineConnection::CTSPILineConnection() : CTSPIConnection(Kind::kLine) {}

CTSPILineConnection::~CTSPILineConnection() {
    // A zero id makes the device drop its map entry for this line.
    SetPermanentLineID(0);
    // Each open dialog instance hears that the line went (no data), then the records go.
    for (const RefPtr<DialogInstance>& instance : dialogInstances_) {
        SendLineEvent(nullptr, LINE_SENDDIALOGINSTANCEDATA, 0, 0,
                      static_cast<DWORD_PTR>(instance->GetTapiHandle()));
    }
    dialogInstances_.clear();
    completions_.clear();  // each holds its call, which its address holds
    // The line holds one reference to each address.
    for (CTSPIAddressInfo* address : addresses_) address->Release();
}

void CTSPILineConnection::InitLine(CTSPIDevice* device, DWORD deviceId, DWORD lineIndex) {
    Init(device, deviceId);
    // The upper 16 bits hold lineIndex+1 and the lower 16 the provider id; e.g. index 0 with
    // provider 5 gives 0x00010005.
    SetPermanentLineID(((lineIndex + 1) << 16) | (device->GetProviderID() & 0xFFFFu));
    InitDefaultCaps();
}

void CTSPILineConnection::SetPermanentLineID(DWORD permanentId) {
    // The swap returns the old id, which the device map needs in order to move the entry.
    const DWORD previous = permanentId_.exchange(permanentId);
    {
        const ObjectLockGuard guard(this);
        caps_.dwPermanentLineID = permanentId;
    }
    if (previous == 0 && permanentId == 0) return;  // the device already let go of the entry
    if (CTSPIDevice* device = GetDeviceInfo()) {
        device->MapPermanentLineID(previous, permanentId, this);
    }
}

LINEDEVCAPS CTSPILineConnection::GetLineDevCaps() { return CopyUnderLock(caps_); }

LINEDEVSTATUS CTSPILineConnection::GetLineDevStatus() { return CopyUnderLock(status_); }

// ---- Open and close ---------------------------------------------------------------------------

LONG CTSPILineConnection::Open(HTAPILINE htLine, LINEEVENT callback, DWORD tspiVersion) {
    {
        const ObjectLockGuard guard(this);
        // A second Open while attached fails without touching the first caller's handle.
        if (htLine_.load() != nullptr) return LINEERR_ALLOCATED;
        htLine_.store(htLine);
        callback_.store(callback);
        SetNegotiatedVersion(tspiVersion);
    }
    // A failed device open undoes the attach, so the line reads as closed again.
    if (!OpenDevice()) {
        const ObjectLockGuard guard(this);
        htLine_.store(nullptr);
        callback_.store(nullptr);
        return LINEERR_RESOURCEUNAVAIL;
    }
    RecalcLineFeatures(true);
    return 0;
}

LONG CTSPILineConnection::Close() {
    // Closing a line that is not open fails.
    if (!IsOpen()) return LINEERR_OPERATIONFAILED;
    DropCallsOnClose();
    WaitForPendingDrops(nullptr);
    CompleteAllRequestsOnClose();
    // Sent before the handle and callback are cleared, since OnLineStatusChange sends nothing once
    // they are null.
    OnLineStatusChange(LINEDEVSTATE_CLOSE, 0, 0);
    {
        const ObjectLockGuard guard(this);
        callback_.store(nullptr);
        htLine_.store(nullptr);
        lineStateMask_.store(0);
        const CServiceProvider* provider = GetSP();
        // The version returns to the provider's, or 0 with no provider.
        SetNegotiatedVersion(provider != nullptr ? provider->GetProviderVersion() : 0);
    }
    // A removal that was waiting for the close is marked complete.
    if ((GetFlags() & kRemovePending) != 0) SetFlags(kRemoved);
    RemoveCallsOnClose();
    connectedCalls_.store(0);
    CloseDevice();
    RecalcLineFeatures(true);
    return 0;
}

void CTSPILineConnection::SetLineStatusMessages(DWORD lineStates) {
    const ObjectLockGuard guard(this);
    // States the caps lack are dropped from the mask.
    lineStateMask_.store(lineStates & caps_.dwLineStates);
}

// ---- Events and status ------------------------------------------------------------------------

void CTSPILineConnection::OnLineStatusChange(DWORD state, DWORD param2, DWORD param3) {
    const HTAPILINE htLine = htLine_.load();
    const LINEEVENT callback = callback_.load();
    if (htLine == nullptr || callback == nullptr) return;
    // REINIT is sent whatever the mask.
    if ((state & lineStateMask_.load()) == 0 && state != LINEDEVSTATE_REINIT) return;
    callback(htLine, nullptr, LINE_LINEDEVSTATE, state, param2, param3);
}

DWORD CTSPILineConnection::GetDevStatusFlags() {
    const ObjectLockGuard guard(this);
    return status_.dwDevStatusFlags;
}

void CTSPILineConnection::SetDeviceStatusFlags(DWORD flags) {
    DWORD before = 0;
    {
        const ObjectLockGuard guard(this);
        before = status_.dwDevStatusFlags;
        status_.dwDevStatusFlags = flags;
    }
    // Features are recalculated before the event, so TAPI reads the new features when it hears of
    // the change.
    RecalcLineFeatures(true);
    const DWORD states = StatesForFlagChange(before, flags);
    if (states != 0) OnLineStatusChange(states, 0, 0);
}


