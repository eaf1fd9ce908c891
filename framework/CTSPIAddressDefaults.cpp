// The address's default LINEADDRESSCAPS and LINEADDRESSSTATUS, widened by the TSPI functions the
// provider module exports, and its address features.
#include <algorithm>
#include <string_view>

#include "framework/CServiceProvider.h"
#include "framework/CTSPIAddressInfo.h"
#include "framework/CTSPICallAppearance.h"
#include "framework/CTSPILineConnection.h"
#include "framework/Trace.h"
#include "framework/TspiFunctionTable.h"
#include "tapi/TapiLineConstants.h"

namespace {

// What one exported function adds; every field is ORed in, none assigns over bits set before.
struct ExportDefaults {
    // Matched against TspiFunctionTable by Exported. A name missing from that table never counts
    // as exported.
    std::string_view function;
    DWORD callInfoStates;
    DWORD callFeatures;
    DWORD addressFeatures;
    DWORD callStates;
    DWORD disconnectModes;
    DWORD addressStates;
};

// Applied in Init only to addresses that are not monitored, one row for each function the provider
// module exports.
constexpr ExportDefaults kExportDefaults[] = {
    {"TSPI_lineMonitorMedia", LINECALLINFOSTATE_MONITORMODES, LINECALLFEATURE_MONITORMEDIA, 0, 0, 0,
     0},
    {"TSPI_lineSetCallTreatment", LINECALLINFOSTATE_TREATMENT, LINECALLFEATURE_SETTREATMENT, 0, 0,
     0, 0},
    {"TSPI_lineSetCallQualityOfService", LINECALLINFOSTATE_QOS, LINECALLFEATURE_SETQOS, 0, 0, 0, 0},
    {"TSPI_lineSetCallData", LINECALLINFOSTATE_CALLDATA, LINECALLFEATURE_SETCALLDATA, 0, 0, 0, 0},
    {"TSPI_lineSetTerminal", LINECALLINFOSTATE_TERMINAL, LINECALLFEATURE_SETTERMINAL,
     LINEADDRFEATURE_SETTERMINAL, 0, 0, LINEADDRESSSTATE_TERMINALS},
    {"TSPI_lineDial", 0, LINECALLFEATURE_DIAL, 0, 0, 0, 0},
    {"TSPI_lineSetupConference", 0, LINECALLFEATURE_SETUPCONF, LINEADDRFEATURE_SETUPCONF, 0, 0, 0},
    {"TSPI_lineSetupTransfer", 0, LINECALLFEATURE_SETUPTRANSFER, 0, 0, 0, 0},
    {"TSPI_linePark", 0, LINECALLFEATURE_PARK, 0, 0, 0, 0},
    {"TSPI_lineAddToConference", 0, LINECALLFEATURE_ADDTOCONF, 0,
     LINECALLSTATE_CONFERENCED | LINECALLSTATE_ONHOLDPENDCONF, 0, 0},
    {"TSPI_lineBlindTransfer", 0, LINECALLFEATURE_BLINDTRANSFER, 0, 0, 0, 0},
    {"TSPI_lineHold", 0, LINECALLFEATURE_HOLD, 0, LINECALLSTATE_ONHOLD, 0, 0},
    {"TSPI_lineSendUserUserInfo", 0, LINECALLFEATURE_SENDUSERUSER, 0, 0, 0, 0},
    {"TSPI_lineSwapHold", 0, LINECALLFEATURE_SWAPHOLD, 0, 0, 0, 0},
    {"TSPI_lineRedirect", 0, LINECALLFEATURE_REDIRECT, 0, 0, 0, 0},
    {"TSPI_lineAccept", 0, LINECALLFEATURE_ACCEPT, 0, 0, 0, 0},
    {"TSPI_lineRemoveFromConference", 0, LINECALLFEATURE_REMOVEFROMCONF, 0, 0, 0, 0},
    {"TSPI_lineUnhold", 0, LINECALLFEATURE_UNHOLD, 0, 0, 0, 0},
    {"TSPI_lineCompleteTransfer", 0, LINECALLFEATURE_COMPLETETRANSF, 0,
     LINECALLSTATE_ONHOLDPENDTRANSFER, 0, 0},
    {"TSPI_lineCompleteCall", 0, LINECALLFEATURE_COMPLETECALL, 0, 0, 0, 0},
    {"TSPI_lineSecureCall", 0, LINECALLFEATURE_SECURECALL, 0, 0, 0, 0},
    {"TSPI_lineSetCallParams", 0, LINECALLFEATURE_SETCALLPARAMS, 0, 0, 0, 0},
    {"TSPI_lineSetMediaControl", 0, LINECALLFEATURE_SETMEDIACONTROL,
     LINEADDRFEATURE_SETMEDIACONTROL, 0, 0, 0},
    {"TSPI_lineForward", 0, 0, LINEADDRFEATURE_FORWARD, 0, LINEDISCONNECTMODE_FORWARDED, 0},
    {"TSPI_linePickup", 0, 0, LINEADDRFEATURE_PICKUP, 0, LINEDISCONNECTMODE_PICKUP, 0},
    {"TSPI_lineUncompleteCall", 0, 0, LINEADDRFEATURE_UNCOMPLETECALL, 0, 0, 0},
    {"TSPI_lineUnpark", 0, 0, LINEADDRFEATURE_UNPARK, 0, 0, 0},
    {"TSPI_lineGatherDigits", 0, LINECALLFEATURE_GATHERDIGITS, 0, 0, 0, 0},
    {"TSPI_lineGenerateDigits", 0, LINECALLFEATURE_GENERATEDIGITS, 0, 0, 0, 0},
    {"TSPI_lineGenerateTone", 0, LINECALLFEATURE_GENERATETONE, 0, 0, 0, 0},
    {"TSPI_lineMonitorDigits", 0, LINECALLFEATURE_MONITORDIGITS, 0, 0, 0, 0},
    {"TSPI_lineMonitorTones", 0, LINECALLFEATURE_MONITORTONES, 0, 0, 0, 0},
    {"TSPI_linePrepareAddToConference", 0, LINECALLFEATURE_PREPAREADDCONF, 0, 0, 0, 0},
    {"TSPI_lineReleaseUserUserInfo", 0, LINECALLFEATURE_RELEASEUSERUSERINFO, 0, 0, 0, 0},
};

// Always ORed into the address states, for monitored addresses too, unlike most of the values
// below.
constexpr DWORD kAddressStates = 0x17D;         // OTHER, INUSE*, NUMCALLS, FORWARD, CAPSCHANGE
constexpr DWORD kCallInfoStates = 0x042FC7FDu;  // every state the framework itself reports
constexpr DWORD kAllPartyIdFlags = 0x7F;
constexpr DWORD kCallStates = 0xC3C1;  // IDLE BUSY SPECIALINFO CONNECTED PROCEEDING DISC. UNKNOWN
constexpr DWORD kOutgoingCallStates =
    LINECALLSTATE_DIALTONE | LINECALLSTATE_DIALING | LINECALLSTATE_RINGBACK;
constexpr DWORD kIncomingCallStates = LINECALLSTATE_OFFERING | LINECALLSTATE_ACCEPTED;
constexpr DWORD kDisconnectModes = 0xFFFE7;  // NORMAL..CANCELLED but PICKUP and FORWARDED
constexpr DWORD kAddrCapFlags =
    LINEADDRCAPFLAGS_DIALED | LINEADDRCAPFLAGS_ORIGOFFHOOK | LINEADDRCAPFLAGS_COMPLETIONID;
constexpr DWORD kStatusFeatureMask = 0x1F;
constexpr DWORD kAgentStateUnknown = 0x100;

// Features an address loses while it has connected calls, or while it has none.
constexpr DWORD kForwardFeatures =
    LINEADDRFEATURE_FORWARD | LINEADDRFEATURE_FORWARDFWD | LINEADDRFEATURE_FORWARDDND;
// Features an address loses when it cannot take another active call.
constexpr DWORD kNewCallFeatures = 0xF86;
// How long a recalculation waits for the address lock before it leaves the features as they
// are: bounded, so that a caller holding a call's lock can never wait on the address forever.
constexpr DWORD kRecalcLockWaitMs = 100;

// Looks the function up by its position in TspiFunctionTable, then asks the provider whether the
// entry at that index is exported.
bool Exported(const CServiceProvider* provider, std::string_view function) {
    if (provider == nullptr) return false;
    const auto found = std::find(TspiFunctionTable.begin(), TspiFunctionTable.end(), function);
    // A name that is not in the table counts as not exported, and the provider is never asked
    // about it.
    if (found == TspiFunctionTable.end()) return false;
    return provider->IsFunctionExported(
        static_cast<std::size_t>(found - TspiFunctionTable.begin()));
}

}  // namespace

void CTSPIAddressInfo::Init(CTSPILineConnection* line, DWORD addressId,
                            const AddressSettings& settings, DWORD addressSharing) {
    line_ = line;
    addressId_ = addressId;
    bearerModes_ = settings.bearerModes;
    minRate_ = settings.minRate;
    maxRate_ = settings.maxRate;
    // The current rate starts at the minimum rate.
    currentRate_ = settings.minRate;
    addressTypes_ = settings.addressTypes;
    DWORD flags = 0;
    if (settings.allowIncoming) flags |= kAllowIncoming;
    if (settings.allowOutgoing) flags |= kAllowOutgoing;
    flags_.store(flags);
    // Zero is read as private sharing before the monitored test below, so zero never counts as
    // monitored.
    if (addressSharing == 0) addressSharing = LINEADDRESSSHARING_PRIVATE;
    const bool monitored = addressSharing == LINEADDRESSSHARING_MONITORED;

    std::u16string digits;
    CServiceProvider* provider = GetSP();
    if (!settings.dialableNumber.empty()) {
        // Turned into dialable digits before the address lock is taken. Without a provider the
        // number is kept as given.
        digits = provider != nullptr
                     ? provider->GetDialableDigits(settings.dialableNumber.c_str(), nullptr)
                     : settings.dialableNumber;
    }
    // The terminal count is read from the line before the address lock is taken.
    const std::size_t terminals = line != nullptr ? line->GetTerminalCount() : 0;

    const ObjectLockGuard guard(this);
    // An empty name in the settings leaves the existing name in place.
    if (!settings.name.empty()) name_ = settings.name;
    dialableNumber_ = std::move(digits);
    if (settings.dialParams) dialParams_ = *settings.dialParams;
    // One entry for each of the line's terminals, each starting at zero.
    terminalModes_.assign(terminals, 0);

    LINEADDRESSCAPS& caps = caps_;
    caps.dwLineDeviceID = line != nullptr ? line->GetDeviceID() : 0;
    caps.dwAddressSharing = addressSharing;
    // Every caps field below is ORed into or set alongside values already there, so bits set
    // before Init are kept.
    caps.dwAddressStates |= kAddressStates;
    caps.dwAvailableMediaModes |= settings.mediaModes | LINEMEDIAMODE_UNKNOWN;
    // A monitored address gets only UNAVAIL party ID flags on top of the states and media modes
    // above. No call states, features or limits are added.
    if (monitored) {
        caps.dwCallerIDFlags |= LINECALLPARTYID_UNAVAIL;
        caps.dwCalledIDFlags |= LINECALLPARTYID_UNAVAIL;
    } else {
        caps.dwCallInfoStates |= kCallInfoStates;
        caps.dwCallerIDFlags |= kAllPartyIdFlags;
        caps.dwCalledIDFlags |= kAllPartyIdFlags;
        caps.dwConnectedIDFlags |= kAllPartyIdFlags;
        caps.dwRedirectionIDFlags |= kAllPartyIdFlags;
        caps.dwRedirectingIDFlags |= kAllPartyIdFlags;
        caps.dwCallStates |= kCallStates;
        caps.dwDialToneModes |= 0x3F;
        caps.dwBusyModes |= 0xF;
        caps.dwSpecialInfo |= 0x18;
        caps.dwDisconnectModes |= kDisconnectModes;
        caps.dwMaxNumActiveCalls = settings.maxActiveCalls;
        caps.dwMaxNumOnHoldCalls = settings.maxOnHoldCalls;
        caps.dwMaxNumOnHoldPendingCalls = settings.maxOnHoldPendingCalls;
        caps.dwMaxNumConference = settings.maxConferenceSize;
        caps.dwMaxNumTransConf = settings.maxTransferConferenceSize;
        caps.dwAddrCapFlags |= kAddrCapFlags;
        caps.dwCallFeatures |= LINECALLFEATURE_DROP;
        caps.dwRemoveFromConfCaps |= LINEREMOVEFROMCONF_NONE;
        caps.dwConnectedModes |= 0x1F;
        caps.dwOfferingModes |= 0x3;

        // Each exported function adds its bits on top. For example, an exported TSPI_lineHold adds
        // LINECALLFEATURE_HOLD and LINECALLSTATE_ONHOLD.
        for (const ExportDefaults& entry : kExportDefaults) {
            if (!Exported(provider, entry.function)) continue;
            caps.dwCallInfoStates |= entry.callInfoStates;
            caps.dwCallFeatures |= entry.callFeatures;
            caps.dwAddressFeatures |= entry.addressFeatures;
            caps.dwCallStates |= entry.callStates;
            caps.dwDisconnectModes |= entry.disconnectModes;
            caps.dwAddressStates |= entry.addressStates;
        }
        // Outgoing call states and MAKECALL need both the setting and the exported function.
        // Either one alone adds nothing.
        if (settings.allowOutgoing && Exported(provider, "TSPI_lineMakeCall")) {
            caps.dwCallStates |= kOutgoingCallStates;
            caps.dwAddressFeatures |= LINEADDRFEATURE_MAKECALL;
        }
        if (settings.allowIncoming && Exported(provider, "TSPI_lineAnswer")) {
            caps.dwCallStates |= kIncomingCallStates;
            caps.dwCallFeatures |= LINECALLFEATURE_ANSWER;
        }
        if (Exported(provider, "TSPI_lineRemoveFromConference")) {
            caps.dwRemoveFromConfCaps |= LINEREMOVEFROMCONF_ANY;
            caps.dwRemoveFromConfState |= LINECALLSTATE_IDLE;
        }
        if (Exported(provider, "TSPI_lineForward")) {
            // Existing forward entries are kept when there are more than one, so the forwarding
            // feature always has room for at least one entry.
            caps.dwMaxForwardEntries = std::max<DWORD>(caps.dwMaxForwardEntries, 1);
        }
    }
    status_.dwTotalSize = kAddressStatusSize;
    // The status starts with the caps features masked by kStatusFeatureMask. RecalcAddressFeatures
    // replaces this value later.
    status_.dwAddressFeatures = caps.dwAddressFeatures & kStatusFeatureMask;
    (void)kAgentStateUnknown;
}

void CTSPIAddressInfo::SetAddressFeatures(DWORD features) {
    // A fresh ticket is taken here, so this explicit set supersedes any recalculation that took
    // its ticket earlier.
    ApplyAddressFeatures(features, featureTickets_.Take());
}

void CTSPIAddressInfo::ApplyAddressFeatures(DWORD features, std::uint64_t ticket) {
    bool capsChanged = false;
    bool statusChanged = false;
    std::u16string number;
    {
        const ObjectLockGuard guard(this);
        // A result whose ticket is older than one already applied is dropped with no events.
        if (!featureTickets_.AdmitLockHeld(ticket)) return;  // a newer result is in place
        // The caps are widened only when the new features share no bit with them. Example: caps
        // 0x4 and features 0x3 make caps 0x7, while features 0x5 leave the caps as they were.
        if (features != 0 && (features & caps_.dwAddressFeatures) == 0) {
            caps_.dwAddressFeatures |= features;
            capsChanged = true;
        }
        if (status_.dwAddressFeatures != features) {
            status_.dwAddressFeatures = features;
            statusChanged = true;
        }
        // The number is copied for the trace below, which runs after the lock is released.
        number = dialableNumber_;
    }
    if (capsChanged) {
        // The trace and both notifications run with no address lock held.
        TraceGeneral(u"%s: LINEADDRCAPS.dwAddressFeatures missing 0x%lx bit\n", number, features);
        OnAddressCapabilitiesChanged();
    }
    if (statusChanged) OnAddressStateChange(LINEADDRESSSTATE_OTHER);
}

void CTSPIAddressInfo::RecalcAddressFeatures() {
    // Taking the ticket before reading means a recalculation that started later, and so read newer
    // inputs, wins over this one in ApplyAddressFeatures.
    const std::uint64_t ticket = featureTickets_.Take();  // before any input is read
    const bool usable =
        line_ != nullptr && (line_->GetDevStatusFlags() &
                             (LINEDEVSTATUSFLAGS_CONNECTED | LINEDEVSTATUSFLAGS_INSERVICE)) ==
                                (LINEDEVSTATUSFLAGS_CONNECTED | LINEDEVSTATUSFLAGS_INSERVICE);
    // This runs inside calls' state changes on any thread, perhaps under a call's lock: the
    // address lock is waited for only briefly (its holders copy or count and let go), calls'
    // locks only tried.
    ObjectLockGuard guard(this, ObjectLockGuard::LockMode::kReferenceOnly);
    // When the lock is not free within the wait, the features stay as they are and nothing is
    // applied.
    if (!guard.Lock(kRecalcLockWaitMs)) return;
    const DWORD capsFeatures = caps_.dwAddressFeatures;
    const DWORD active = status_.dwNumActiveCalls;
    const DWORD maxActive = caps_.dwMaxNumActiveCalls;
    // The call list is copied so that the calls can be visited after the lock is released.
    const std::vector<CTSPICallAppearance*> calls = calls_;
    const std::u16string number = dialableNumber_;
    guard.Unlock();

    DWORD computed = 0;
    // With no caps features, the address itself gets no features; only the calls that are not idle
    // have their call features recalculated.
    if (usable && capsFeatures == 0) {
        // Each call is held by reference while its features are recalculated.
        for (CTSPICallAppearance* call : calls) {
            // RecalcCallFeatures only tries the call's state-change lock; the call's own lock
            // is a leaf and is not held here (docs/DESIGN.md).
            const ObjectLockGuard reference(call, ObjectLockGuard::LockMode::kReferenceOnly);
            if (call->GetCallState() != LINECALLSTATE_IDLE) call->RecalcCallFeatures(0);
        }
    } else if (usable) {
        computed = capsFeatures;
        // SETTERMINAL is kept only on a line that has terminals.
        if (line_->GetTerminalCount() == 0) computed &= ~LINEADDRFEATURE_SETTERMINAL;
        // Connected calls take away forwarding, and an address without connected calls loses
        // SETUPCONF.
        if (connectedCalls_.load() != 0) {
            computed &= ~kForwardFeatures;
        } else {
            computed &= ~LINEADDRFEATURE_SETUPCONF;
        }
        // A call of the address camps on: decided only when the line's lock is free at once.
        if ((computed & LINEADDRFEATURE_UNCOMPLETECALL) != 0 &&
            !line_->TryHasCampOnCompletion(calls)) {
            computed &= ~LINEADDRFEATURE_UNCOMPLETECALL;
        }
        // A maximum of zero active calls always removes the new-call features.
        if (active >= maxActive) computed &= ~kNewCallFeatures;
    }
    // Masked with the caps again, so the hook only ever sees bits the caps hold. When the line is
    // unusable, the hook is passed zero.
    const DWORD final = OnNewAddressFeatures(computed & capsFeatures);
    Trace(0x1,
          u"%s: Calculating new address features - 0x%lx, Final=0x%lx, ConnectedCalls=%d, "
          u"Max=%d\n",
          number, computed, final, active, maxActive);
    // The ticket taken at the start may make ApplyAddressFeatures drop this result if a newer one
    // has already been applied.
    ApplyAddressFeatures(final, ticket);
}
