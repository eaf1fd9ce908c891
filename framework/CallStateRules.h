// The rules of TAPI call states that need no call object: the state classes, the parameter
// LINE_CALLSTATE carries by negotiated version, and the call features a state offers.
#pragma once

#include <optional>
#include <string_view>

#include "platform/Types.h"

// TAPI's call states by name. Every switch over a call state names each of them and has no
// default label, so a compiler warning (-Wswitch) shows a state that was forgotten.
enum class CallState : DWORD {
    kIdle = 0x1,
    kOffering = 0x2,
    kAccepted = 0x4,
    kDialtone = 0x8,
    kDialing = 0x10,
    kRingback = 0x20,
    kBusy = 0x40,
    kSpecialInfo = 0x80,
    kConnected = 0x100,
    kProceeding = 0x200,
    kOnHold = 0x400,
    kConferenced = 0x800,
    kOnHoldPendConf = 0x1000,
    kOnHoldPendTransfer = 0x2000,
    kDisconnected = 0x4000,
    kUnknown = 0x8000,
};

// The state of exactly one LINECALLSTATE_ bit; empty for 0, several bits or an unknown bit.
std::optional<CallState> ToCallState(DWORD state);
// "IDLE", "CONNECTED", ...
std::string_view CallStateName(CallState state);

// Neither idle, held, conferenced, disconnected nor unknown.
bool IsActiveCallState(DWORD state);
// DIALTONE, DIALING, RINGBACK, BUSY, CONNECTED or PROCEEDING.
bool IsConnectedCallState(DWORD state);

// LINE_CALLSTATE's dwParam2 for a call in `state` with `stateMode` reported to a line
// negotiated at `tspiVersion`; `conferenceHandle` is the TAPI handle of the call's conference
// (the parameter of CONFERENCED).
DWORD_PTR CallStateParam2(DWORD state, DWORD stateMode, DWORD tspiVersion,
                          DWORD_PTR conferenceHandle);

// What the call features of a state depend on, gathered from the call, its address and its
// line before the calculation.
struct CallFeatureInputs {
    DWORD state = 0;
    bool isConference = false;
    bool isConsultation = false;
    bool hasConferenceOwner = false;
    bool hasUserUserInfo = false;
    bool hasTerminals = false;
    bool incomingAllowed = false;       // address flag 0x1
    bool outgoingAllowed = false;       // address flag 0x2
    DWORD addressCapFlags = 0;          // LINEADDRESSCAPS.dwAddrCapFlags
    DWORD addressCallFeatures = 0;      // LINEADDRESSCAPS.dwCallFeatures
    DWORD bearerMode = 0;               // LINECALLINFO.dwBearerMode
    bool heldCallOnLine = false;        // a call of the line ONHOLD, ONHOLDPENDCONF or ..TRANSFER
    bool activeCallOnLine = false;      // a call of the line in a connected state
    bool onHoldCallOnLine = false;      // a call of the line ONHOLD
    bool pendingTransferOnLine = false;  // a call of the line ONHOLDPENDTRANSFER
    bool canAddToConference = false;
    bool canCompleteTransfer = false;
    bool canRemoveFromConference = false;
    bool roomToHold = false;  // on-hold and on-hold-pending counts both below their maximums
};

// The call features of `inputs.state` before the address's and line's filter hook: the base
// mask, the connected-state additions, the per-state table, then the address's mask, the
// consultation and pass-through limits. IDLE and UNKNOWN give 0, DISCONNECTED only DROP.
DWORD ComputeCallFeatures(const CallFeatureInputs& inputs);

// The second feature mask kept only where the first allows it.
DWORD FilterCallFeatures2(DWORD features2, DWORD callFeatures);
