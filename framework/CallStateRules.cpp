/*
 * Maps TAPI call state bits to the CallState enum and its names, sorts states into classes, picks
 * the second parameter of LINE_CALLSTATE by negotiated version, and computes the call feature mask
 * of a state. ComputeCallFeatures builds a base mask and adds the connected-state features. It
 * then hands the mask to StateFeatures for the per-state table, which uses ConnectedFeatures for
 * CONNECTED. Last, it narrows the mask by the address's mask, by consultation and by pass-through
 * bearer mode. FilterCallFeatures2 then drops second-mask bits whose first-mask feature did not
 * survive. No function keeps state; every input comes in by argument.
 */
#include "framework/CallStateRules.h"

#include "tapi/TapiLineConstants.h"
#include "tapi/TapiVersions.h"

namespace {

constexpr DWORD kInactiveStates = 0xFC01;   // IDLE, ONHOLD.., CONFERENCED, DISCONNECTED, UNKNOWN
constexpr DWORD kConnectedStates = 0x378;   // DIALTONE, DIALING, RINGBACK, BUSY, CONNECTED, PROCEEDING
constexpr DWORD kBaseFeatures = 0xE0687080;  // SETCALLDATA .. DROP
constexpr DWORD kConnectedModesActive = LINECONNECTEDMODE_ACTIVEHELD |
                                        LINECONNECTEDMODE_INACTIVEHELD |
                                        LINECONNECTEDMODE_CONFIRMED;
constexpr DWORD kDisconnectModesFrom2_0 = 0xFE000;  // NUMBERCHANGED .. CANCELLED
constexpr DWORD kPassThroughFeatures = 0x90A00000;  // SETCALLDATA, RELEASEUUI, SETTERMINAL, SETCALLPARAMS

// Gives `bits` or nothing, so each condition can be ORed into a mask within one expression.
DWORD AddIf(bool condition, DWORD bits) { return condition ? bits : 0; }

// The additions of the CONNECTED row.
DWORD ConnectedFeatures(const CallFeatureInputs& in) {
    // These four are added in CONNECTED whatever the inputs; the rest depend on the call's
    // conference role and on the other calls of the line.
    DWORD features = LINECALLFEATURE_PARK | LINECALLFEATURE_SENDUSERUSER | LINECALLFEATURE_HOLD |
                     LINECALLFEATURE_BLINDTRANSFER;
    features |= AddIf(!in.isConference, LINECALLFEATURE_SETUPCONF);
    features |= AddIf(in.roomToHold, LINECALLFEATURE_SETUPTRANSFER);
    // Adding to a conference is offered only to a call that is neither a conference itself nor
    // already has a conference owner.
    features |= AddIf(in.canAddToConference && !in.isConference && !in.hasConferenceOwner,
                      LINECALLFEATURE_ADDTOCONF);
    features |= AddIf(in.isConference, LINECALLFEATURE_PREPAREADDCONF);
    features |= AddIf(in.heldCallOnLine, LINECALLFEATURE_SWAPHOLD);
    // Completing a transfer needs either a call pending transfer on the line, or a held call when
    // the address allows transferring held calls.
    features |= AddIf(in.pendingTransferOnLine ||
                          (in.onHoldCallOnLine &&
                           (in.addressCapFlags & LINEADDRCAPFLAGS_TRANSFERHELD) != 0),
                      LINECALLFEATURE_COMPLETETRANSF);
    return features;
}

// The per-state additions to `features`; the states that replace the mask return it whole.
DWORD StateFeatures(const CallFeatureInputs& in, CallState state, DWORD features) {
    // Every case returns, so the final return 0 is reached only by a value outside the enum.
    switch (state) {
        case CallState::kIdle:
        case CallState::kUnknown:
            // IDLE and UNKNOWN discard the whole mask built so far, base features included.
            return 0;
        case CallState::kDisconnected:
            // DISCONNECTED likewise replaces the mask with DROP alone; the address filter in
            // ComputeCallFeatures still applies afterwards.
            return LINECALLFEATURE_DROP;
        case CallState::kOffering:
            // ANSWER is offered only when the address allows incoming calls.
            return features | LINECALLFEATURE_ACCEPT | LINECALLFEATURE_REDIRECT |
                   AddIf(in.incomingAllowed, LINECALLFEATURE_ANSWER);
        case CallState::kAccepted:
            return features | LINECALLFEATURE_REDIRECT |
                   AddIf(in.incomingAllowed, LINECALLFEATURE_ANSWER);
        case CallState::kDialtone:
        case CallState::kDialing:
            return features | AddIf(in.heldCallOnLine, LINECALLFEATURE_SWAPHOLD);
        case CallState::kRingback:
            return features | AddIf(in.canAddToConference, LINECALLFEATURE_ADDTOCONF) |
                   AddIf(in.heldCallOnLine, LINECALLFEATURE_SWAPHOLD) |
                   LINECALLFEATURE_COMPLETECALL;
        case CallState::kBusy:
            return features | LINECALLFEATURE_COMPLETECALL |
                   AddIf(in.heldCallOnLine, LINECALLFEATURE_SWAPHOLD);
        case CallState::kSpecialInfo:
            // SPECIALINFO keeps the base and connected-state features and adds nothing of its own.
            return features;
        case CallState::kConnected:
            return features | ConnectedFeatures(in);
        case CallState::kProceeding:
            return features | AddIf(in.canAddToConference, LINECALLFEATURE_ADDTOCONF) |
                   AddIf(in.heldCallOnLine, LINECALLFEATURE_SWAPHOLD) |
                   LINECALLFEATURE_BLINDTRANSFER | LINECALLFEATURE_HOLD;
        case CallState::kOnHold:
            // From ONHOLD, swapping needs an active call on the line to swap with, and
            // conferencing the held call needs the address's CONFERENCEHELD flag.
            return features | AddIf(in.activeCallOnLine, LINECALLFEATURE_SWAPHOLD) |
                   AddIf((in.addressCapFlags & LINEADDRCAPFLAGS_CONFERENCEHELD) != 0 &&
                             in.canAddToConference,
                         LINECALLFEATURE_ADDTOCONF) |
                   AddIf(in.canCompleteTransfer &&
                             (in.addressCapFlags & LINEADDRCAPFLAGS_TRANSFERHELD) != 0,
                         LINECALLFEATURE_COMPLETETRANSF) |
                   LINECALLFEATURE_UNHOLD;
        case CallState::kConferenced:
            return features |
                   AddIf(in.hasConferenceOwner && in.canRemoveFromConference,
                         LINECALLFEATURE_REMOVEFROMCONF);
        case CallState::kOnHoldPendConf:
            return features | AddIf(in.activeCallOnLine, LINECALLFEATURE_SWAPHOLD) |
                   LINECALLFEATURE_UNHOLD;
        case CallState::kOnHoldPendTransfer:
            // A call held pending transfer can complete the transfer whenever canCompleteTransfer
            // is set, without the TRANSFERHELD flag that ONHOLD needs.
            return features | AddIf(in.canCompleteTransfer, LINECALLFEATURE_COMPLETETRANSF) |
                   AddIf(in.activeCallOnLine, LINECALLFEATURE_SWAPHOLD) | LINECALLFEATURE_UNHOLD;
    }
    return 0;
}

}  // namespace

std::optional<CallState> ToCallState(DWORD state) {
    // Accepts exactly one bit from 0x1 to 0x8000. For example, 0x100 passes; 0x300 fails because
    // 0x300 & 0x2FF is 0x200; 0x10000 fails the bound.
    if (state == 0 || (state & (state - 1)) != 0 || state > 0x8000) return std::nullopt;
    return static_cast<CallState>(state);
}

std::string_view CallStateName(CallState state) {
    switch (state) {
        case CallState::kIdle: return "IDLE";
        case CallState::kOffering: return "OFFERING";
        case CallState::kAccepted: return "ACCEPTED";
        case CallState::kDialtone: return "DIALTONE";
        case CallState::kDialing: return "DIALING";
        case CallState::kRingback: return "RINGBACK";
        case CallState::kBusy: return "BUSY";
        case CallState::kSpecialInfo: return "SPECIALINFO";
        case CallState::kConnected: return "CONNECTED";
        case CallState::kProceeding: return "PROCEEDING";
        case CallState::kOnHold: return "ONHOLD";
        case CallState::kConferenced: return "CONFERENCED";
        case CallState::kOnHoldPendConf: return "ONHOLDPENDCONF";
        case CallState::kOnHoldPendTransfer: return "ONHOLDPENDTRANSFER";
        case CallState::kDisconnected: return "DISCONNECTED";
        case CallState::kUnknown: return "UNKNOWN";
    }
    return "?";
}

// Tests the raw word: a value with several bits set counts as active only when none of them is an
// inactive state.
bool IsActiveCallState(DWORD state) { return (state & kInactiveStates) == 0; }

// True when any bit set is one of the connected states.
bool IsConnectedCallState(DWORD state) { return (state & kConnectedStates) != 0; }

DWORD_PTR CallStateParam2(DWORD state, DWORD stateMode, DWORD tspiVersion,
                          DWORD_PTR conferenceHandle) {
    const std::optional<CallState> known = ToCallState(state);
    // An invalid or multi-bit state carries 0.
    if (!known) return 0;
    switch (*known) {
        case CallState::kOffering:
        case CallState::kDialtone:
        case CallState::kBusy:
        case CallState::kSpecialInfo:
            return stateMode;
        case CallState::kConnected:
            // Below TAPI 1.4, CONNECTED carries no mode.
            if (tspiVersion < TAPI_VERSION1_4) return 0;
            // From 1.4 up to 2.0, a mode with any of the held or confirmed bits is reported as
            // plain ACTIVE; for example, CONFIRMED becomes ACTIVE.
            if (tspiVersion < TAPI_VERSION2_0 && (stateMode & kConnectedModesActive) != 0) {
                return LINECONNECTEDMODE_ACTIVE;
            }
            return stateMode;
        case CallState::kConferenced:
            return conferenceHandle;
        case CallState::kDisconnected:
            // Disconnect modes that arrived with 2.0 are reported to older lines as UNKNOWN, and
            // NODIALTONE is reported the same way to lines below 1.4.
            if (tspiVersion < TAPI_VERSION2_0 && (stateMode & kDisconnectModesFrom2_0) != 0) {
                return LINEDISCONNECTMODE_UNKNOWN;
            }
            if (tspiVersion < TAPI_VERSION1_4 && stateMode == LINEDISCONNECTMODE_NODIALTONE) {
                return LINEDISCONNECTMODE_UNKNOWN;
            }
            return stateMode;
        case CallState::kIdle:
        case CallState::kAccepted:
        case CallState::kDialing:
        case CallState::kRingback:
        case CallState::kProceeding:
        case CallState::kOnHold:
        case CallState::kOnHoldPendConf:
        case CallState::kOnHoldPendTransfer:
        case CallState::kUnknown:
            return 0;
    }
    return 0;
}

DWORD ComputeCallFeatures(const CallFeatureInputs& in) {
    const std::optional<CallState> state = ToCallState(in.state);
    if (!state) return 0;
    // Every valid state starts from the base mask; StateFeatures may still discard it.
    DWORD features = kBaseFeatures;
    features |= AddIf(in.hasUserUserInfo, LINECALLFEATURE_RELEASEUSERUSERINFO);
    features |= AddIf(in.hasTerminals, LINECALLFEATURE_SETTERMINAL);
    // DIAL is offered only in a connected state, and only when outgoing calls are allowed and the
    // address has the DIALED flag.
    if (IsConnectedCallState(in.state)) {
        features |= AddIf(in.outgoingAllowed &&
                              (in.addressCapFlags & LINEADDRCAPFLAGS_DIALED) != 0,
                          LINECALLFEATURE_DIAL);
        features |= LINECALLFEATURE_GATHERDIGITS | LINECALLFEATURE_GENERATEDIGITS |
                    LINECALLFEATURE_GENERATETONE;
    }
    // The address mask and the limits come after the per-state table, so even the DROP that
    // DISCONNECTED sets is kept only when the address offers it.
    features = StateFeatures(in, *state, features);
    features &= in.addressCallFeatures;
    // A consultation call may not set up another conference or transfer.
    if (in.isConsultation) features &= ~(LINECALLFEATURE_SETUPCONF | LINECALLFEATURE_SETUPTRANSFER);
    // Pass-through bearer mode keeps only the four features in kPassThroughFeatures.
    if (in.bearerMode == LINEBEARERMODE_PASSTHROUGH) features &= kPassThroughFeatures;
    return features;
}

DWORD FilterCallFeatures2(DWORD features2, DWORD callFeatures) {
    // Clears `bits2` from the second mask when `feature` is missing from the first; `features2` is
    // the by-value parameter, changed through the reference capture.
    const auto keepWith = [&](DWORD bits2, DWORD feature) {
        if ((callFeatures & feature) == 0) features2 &= ~bits2;
    };
    keepWith(LINECALLFEATURE2_NOHOLDCONFERENCE, LINECALLFEATURE_SETUPCONF);
    keepWith(LINECALLFEATURE2_ONESTEPTRANSFER, LINECALLFEATURE_SETUPTRANSFER);
    keepWith(0x3C, LINECALLFEATURE_COMPLETECALL);
    keepWith(0xC0, LINECALLFEATURE_COMPLETETRANSF);
    keepWith(0x300, LINECALLFEATURE_PARK);
    return features2;
}
