// A call as the framework knows it.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "framework/CTSPIBaseObject.h"
#include "framework/CallMediaRecords.h"
#include "framework/CallParamsCopy.h"
#include "framework/DeviceClassEntry.h"
#include "framework/DialableAddress.h"
#include "framework/MediaControlInfo.h"
#include "framework/RefPtr.h"
#include "framework/RequestTypes.h"
#include "framework/SizedData.h"
#include "platform/Types.h"
#include "tapi/TapiStructs.h"
#include "tapi/TapiTypes.h"

class CTSPIAddressInfo;
class CTSPICallHub;
class CTSPIConferenceCall;
class CTSPILineConnection;
class CTSPIRequest;
struct VARSTRING;

// A party of a call: its number and name.
struct PartyIdInfo {
    std::u16string number;
    std::u16string name;
};

// A call on one address of one line: TAPI's LINECALLINFO and LINECALLSTATUS kept live and
// copied out by the line's negotiated version, the party identities, the TAPI call handle, the
// data blocks TAPI attaches, the links to other calls (consultation partner, conference, call
// hub), the request entry points of TAPI's call functions, and the one state setter,
// SetCallState, with everything a state change drives (features, LINE_CALLSTATE, hub peers,
// the IDLE clean-up).
//
// Lifetime: the address creates the call by class name, calls Init and keeps one reference in
// its call list; Init makes the call reachable by handle (live-object table). Requests hold a
// reference each. The last Release does not delete the call: FinalRelease takes it out of the
// live-object table and hands it to the provider's deleted-call list, from which the library
// timer thread deletes it after a delay. The address and line outlive their calls; the
// attached call, the conference owner and the hub are not referenced and are cleared before
// they go.
//
// Thread-safe. Locks (order in docs/DESIGN.md): the state-change mutex serialises SetCallState
// and feature recalculations of this call and is taken with no object lock held; the call's
// own lock guards the live structures, party ids, blocks, links, terminal modes, the
// media-control record, tone lists, timed events and the digit gathering, and is a leaf: it is
// held only to read or store, never while another object's lock is taken or while TAPI is
// called back. Digit and media detections, a gathering's end and the library timer's pass
// (OnTimer, which only tries it) also hold the state-change mutex. The TAPI handle, flags,
// state and call type are atomic words, readable without a lock. TAPI's callbacks
// (LINE_CALLSTATE, LINE_CALLINFO, completions, the media events) are made with no object lock
// held; only the state-change mutex of the call may be held.
class CTSPICallAppearance : public CTSPIBaseObject {
public:
    // Call flags.
    static constexpr DWORD kDeleted = 0x2;             // refused by the TSPI handle checks
    static constexpr DWORD kDropPending = 0x4;         // a lineDrop is queued
    static constexpr DWORD kFirstStateSeen = 0x8;      // SetCallState has run once
    static constexpr DWORD kInStateChange = 0x10;      // SetCallState is running
    static constexpr DWORD kPlacedByMakeCall = 0x20;   // made through lineMakeCall
    static constexpr DWORD kBeingOffered = 0x40;       // a LINE_NEWCALL for it is out

    // What the call stands for.
    enum class CallType : DWORD { kNormal = 1, kConference = 2, kConsultation = 3 };

    // The party identities, in LINECALLINFO order.
    enum class Party { kCaller, kCalled, kConnected, kRedirection, kRedirecting, kCount };

    // The byte blocks TAPI may attach.
    enum class Block {
        kCallData,
        kSendingFlowspec,
        kReceivingFlowspec,
        kChargingInfo,
        kLowLevelComp,
        kHighLevelComp,
        kCount
    };

    // LINECALLINFO and LINECALLSTATUS fixed sizes by version.
    static constexpr DWORD kCallInfoSize = sizeof(LINECALLINFO);                          // 3.0
    static constexpr DWORD kCallInfoSize2x = offsetof(LINECALLINFO, dwCallerIDAddressType);  // 2.x
    static constexpr DWORD kCallInfoSize1x = offsetof(LINECALLINFO, dwCallTreatment);     // 1.x
    static constexpr DWORD kCallStatusSize = sizeof(LINECALLSTATUS);
    static constexpr DWORD kCallStatusSize1x = offsetof(LINECALLSTATUS, dwCallFeatures2);

    CTSPICallAppearance();
    ~CTSPICallAppearance() override;

    // Interface
    void FinalRelease() override;

    // ---- Life -----------------------------------------------------------------------------------

    // Joins `address` (and its line), fills LINECALLINFO from the arguments and the address,
    // and makes the call reachable by its handle.
    virtual void Init(CTSPIAddressInfo* address, DWORD bearerMode, DWORD rate,
                      DWORD callParamFlags, DWORD origin, DWORD reason, DWORD trunk,
                      DWORD completionId);
    // Makes a call without an address reachable by its handle, with `callId` (tests, and
    // calls the provider keeps outside any address).
    void Init(DWORD callId);

    // TSPI_lineCloseCall: waits until no lineDrop of the call is queued, forgets TAPI's handle
    // and, for an IDLE call, leaves the address. 0.
    virtual LONG Close();

    // ---- Accessors ------------------------------------------------------------------------------

    CTSPIAddressInfo* GetAddressOwner() const { return address_; }
    CTSPILineConnection* GetLineOwner() const { return line_; }
    DWORD GetCallID() const { return callId_.load(std::memory_order_acquire); }
    DWORD GetCallState() const { return callState_.load(std::memory_order_acquire); }
    DWORD GetCallStateMode();
    DWORD GetCallFeatures() const { return callFeatures_.load(std::memory_order_acquire); }
    DWORD GetCallFeatures2() const { return callFeatures2_.load(std::memory_order_acquire); }
    DWORD GetCallFlags() const { return GetFlags(); }
    DWORD GetFlags() const { return flags_.load(std::memory_order_acquire); }
    void SetFlags(DWORD flags) { flags_.fetch_or(flags, std::memory_order_acq_rel); }
    void ClearFlags(DWORD flags) { flags_.fetch_and(~flags, std::memory_order_acq_rel); }
    bool IsDeleted() const { return (GetFlags() & kDeleted) != 0; }
    // Claims the offering of the call to TAPI: false while another thread offers it.
    bool BeginOffer() { return (flags_.fetch_or(kBeingOffered) & kBeingOffered) == 0; }
    void EndOffer() { ClearFlags(kBeingOffered); }
    HTAPICALL GetCallHandle() const { return callHandle_.load(std::memory_order_acquire); }
    void SetCallHandle(HTAPICALL handle) { callHandle_.store(handle, std::memory_order_release); }
    CallType GetCallType() const { return callType_.load(std::memory_order_acquire); }
    void SetCallType(CallType type);
    // Copies of the live structures, taken under the call's lock.
    LINECALLINFO GetCallInfo();
    LINECALLSTATUS GetCallStatus();
    PartyIdInfo GetPartyInfo(Party party);
    PartyIdInfo GetCallerIDInfo() { return GetPartyInfo(Party::kCaller); }
    PartyIdInfo GetCalledIDInfo() { return GetPartyInfo(Party::kCalled); }
    CTSPICallAppearance* GetAttachedCall() const { return attachedCall_.load(); }
    CTSPIConferenceCall* GetConferenceOwner() const { return conferenceOwner_.load(); }
    CTSPICallHub* GetCallHub();
    SIZEDDATA GetBlock(Block block);
    std::vector<DWORD> GetTerminalModes();
    DeviceClassMap& DeviceClasses() { return deviceClasses_; }
    // The TSPI version the call's events and structures follow: the line's negotiated one,
    // else the provider's.
    DWORD GetTspiVersion() const;

    // ---- TAPI's structures ----------------------------------------------------------------------

    // TSPI_lineGetCallInfo: LINECALLINFO for the negotiated version. A buffer below the
    // version's fixed part gets LINEERR_STRUCTURETOOSMALL (dwNeededSize written when the header
    // holds it); variable parts that do not fit only raise dwNeededSize; nothing is written past
    // dwTotalSize. 0 otherwise.
    virtual LONG GatherCallInfo(LINECALLINFO* info);
    // TSPI_lineGetCallStatus: LINECALLSTATUS, with the same discipline.
    virtual LONG GatherStatus(LINECALLSTATUS* status);

    // ---- State ----------------------------------------------------------------------------------

    // The one state setter (see CTSPICallState.cpp): IDLE is final; the same state with the
    // same mode (or mode 0) is no change and is not reported; the first call completes a queued
    // lineMakeCall towards TAPI before any LINE_CALLSTATE. Must be called with no object lock
    // held (a call's state-change mutex may be held).
    void SetCallState(DWORD state, DWORD stateMode = 0, DWORD mediaMode = 0, bool notify = true);
    // Sends LINE_CALLSTATE for the current state, with dwParam2 by version.
    void NotifyCallStateChange();
    // Recomputes the features for `state` (the current one for 0), unless a state change of
    // the call is running on another thread (it computes its own).
    virtual void RecalcCallFeatures(DWORD state = 0);
    // The feature calculation and the IDLE clean-up for `state`.
    virtual void OnCallStateChange(DWORD state, DWORD stateMode, DWORD mediaMode);
    void SetCallFeatures(DWORD features, bool notify = true);
    void SetCallFeatures2(DWORD features2, bool notify = true);
    // The attached call or a conference member changed state.
    virtual void OnRelatedCallStateChange(CTSPICallAppearance* call, DWORD newState,
                                          DWORD oldState);
    // Another call of the hub (of `hubCallCount` calls) changed state.
    virtual void OnPeerCallStateChange(CTSPICallAppearance* peer, DWORD newState, DWORD oldState,
                                       std::size_t hubCallCount);
    virtual void OnAttachedCallIdle(CTSPICallAppearance* call);
    // Called once per completion of a request that concerns this call, on the completing
    // thread, with no lock held.
    virtual void OnRequestComplete(CTSPIRequest* request, LONG result);

    // ---- Request entry points (see CTSPICallRequests.cpp) -------------------------------------

    virtual LONG Drop(DRV_REQUESTID requestId, const void* userUserInfo, DWORD size);
    virtual LONG Answer(DRV_REQUESTID requestId, const void* userUserInfo, DWORD size);
    virtual LONG Accept(DRV_REQUESTID requestId, const void* userUserInfo, DWORD size);
    virtual LONG Hold(DRV_REQUESTID requestId);
    virtual LONG Unhold(DRV_REQUESTID requestId);
    virtual LONG SetCallParams(DRV_REQUESTID requestId, DWORD bearerMode, DWORD minRate,
                               DWORD maxRate, const LINEDIALPARAMS* dialParams);
    virtual LONG SetCallData(DRV_REQUESTID requestId, const void* data, DWORD size);
    // lineMakeCall's part on the call: fields and party ids, then the queued RTMakeCall, which
    // takes over `callParams`. The request id, or LINEERR_OPERATIONFAILED.
    virtual LONG MakeCall(DRV_REQUESTID requestId, const DialAddressList& addresses,
                          DWORD countryCode, CallParamsCopy callParams);
    virtual LONG Pickup(DRV_REQUESTID requestId, const DialAddressList& addresses,
                        std::u16string_view groupId);
    virtual LONG Unpark(DRV_REQUESTID requestId, const DialAddressList& addresses);
    // The entry points of TAPI functions this module does not export (CTSPICallMoreRequests.cpp).
    virtual LONG Dial(DRV_REQUESTID requestId, const DialAddressList& addresses,
                      DWORD countryCode);
    virtual LONG BlindTransfer(DRV_REQUESTID requestId, const DialAddressList& addresses,
                               DWORD countryCode);
    virtual LONG Redirect(DRV_REQUESTID requestId, const DialAddressList& addresses,
                          DWORD countryCode);
    virtual LONG SwapHold(DRV_REQUESTID requestId, CTSPICallAppearance* otherCall);
    virtual LONG SecureCall(DRV_REQUESTID requestId);
    virtual LONG SendUserInfo(DRV_REQUESTID requestId, const void* userUserInfo, DWORD size);
    virtual LONG ReleaseUserInfo(DRV_REQUESTID requestId);
    virtual LONG SetCallTreatment(DRV_REQUESTID requestId, DWORD treatment);
    virtual LONG SetQualityOfService(DRV_REQUESTID requestId, const void* sending,
                                     DWORD sendingSize, const void* receiving,
                                     DWORD receivingSize);
    virtual LONG CompleteCall(DRV_REQUESTID requestId, DWORD* completionId, DWORD completionMode,
                              DWORD messageId);
    // linePark: `addresses` null for none; the directed address is its first entry's number. A
    // non-directed park needs TAPI's VARSTRING (at least its fixed part) for the address the
    // handler returns (RTPark::SetParkedAddress).
    virtual LONG Park(DRV_REQUESTID requestId, DWORD parkMode, const DialAddressList* addresses,
                      VARSTRING* nonDirectedAddress);
    // Queues a drop of the framework's own (request id 0) unless one is pending or the call
    // is IDLE.
    void DropInternal();
    LONG SetAppSpecific(DWORD value);
    LONG GetCallIDs(DWORD* addressId, DWORD* callId, DWORD* relatedCallId);

    // ---- Media: monitoring, digits, tones, media control (CTSPICallMedia.cpp, CTSPICallDigits.cpp)

    // lineMonitorMedia and lineMonitorDigits: the modes (0 stops) must lie within the line's
    // media modes or monitored digit modes.
    virtual LONG MonitorMedia(DWORD mediaModes);
    virtual LONG MonitorDigits(DWORD digitModes);
    // lineMonitorTones: a list with tones starts (or replaces) the monitoring of that id, an
    // empty one (null or no entries) ends it. The entries are copied only once their count is
    // within the line's limits.
    virtual LONG MonitorTones(DWORD toneListId, const LINEMONITORTONE* tones, DWORD count);
    // lineGatherDigits into TAPI's buffer of `digitCount` characters; a null buffer cancels the
    // pending gathering. Time-outs in milliseconds (0: none).
    virtual LONG GatherDigits(DWORD endToEndId, DWORD digitModes, char16_t* buffer,
                              DWORD digitCount, const char16_t* terminationDigits,
                              DWORD firstDigitTimeout, DWORD interDigitTimeout);
    // Ends the pending gathering with `reason` (LINEGATHERTERM_*), telling TAPI; a call without
    // a TAPI handle keeps the gathering.
    void CompleteDigitGather(DWORD reason);
    // lineGenerateDigits and lineGenerateTone: each queues a request of the framework's own
    // (id 0) after cancelling the call's previous one; TAPI hears of the end through
    // LINE_GENERATE.
    virtual LONG GenerateDigits(DWORD endToEndId, DWORD digitMode, const char16_t* digits,
                                DWORD duration);
    virtual LONG GenerateTone(DWORD endToEndId, DWORD toneMode, DWORD duration, DWORD count,
                              const LINEGENERATETONE* tones);

    // What the provider reports of the call's media: a media mode (also passed with a state
    // change), a digit, a tone of a monitored list.
    void OnMediaModeDetected(DWORD mediaMode);
    // A digit of `digitMode`: LINE_MONITORDIGITS when that mode is monitored, and the next
    // character of a pending gathering of that mode (which ends on a termination digit or a
    // full buffer).
    void OnDigitDetected(char16_t digit, DWORD digitMode);
    virtual void OnToneDetected(DWORD toneListId, DWORD appSpecific);

    // A media-control action due at `dueTick`, and a tone detection due at `dueTick`; both put
    // the call on the provider's timed-call list.
    void AddTimedEvent(DWORD dueTick, DWORD action, DWORD mediaModes);
    void AddToneEvent(DWORD dueTick, DWORD toneListId, DWORD appSpecific);

    // Copies for callers and tests, taken under the call's lock.
    std::vector<MonitoredToneList> GetMonitoredTones();
    std::vector<TimedEvent> GetTimedEvents();
    bool IsGatheringDigits();

    // ---- Field setters: each sends LINE_CALLINFO with its bit as described --------------------

    void SetCallID(DWORD callId);
    void SetRelatedCallID(DWORD callId);
    void SetCallReason(DWORD reason);
    void SetCallOrigin(DWORD origin);
    void SetCallParameterFlags(DWORD flags);
    void SetBearerMode(DWORD mode);
    void SetDialParameters(const LINEDIALPARAMS& params);
    void SetMediaMode(DWORD mediaMode);
    void SetMonitorDigitModes(DWORD modes);
    void SetMonitorMediaModes(DWORD modes);
    void SetTreatment(DWORD treatment);
    void StoreCallData(const void* data, DWORD size);
    // The two flow specifications; LINE_CALLINFO QOS always.
    void SetFlowSpecs(const void* sending, DWORD sendingSize, const void* receiving,
                      DWORD receivingSize);
    // Takes away the oldest user-user information block: LINE_CALLINFO USERUSERINFO while
    // blocks remain, else RELEASEUSERUSERINFO leaves the call features silently.
    void ReleaseUserUserInfo();
    void SetPartyID(Party party, DWORD flags, std::u16string_view number,
                    std::u16string_view name);
    void SetCallerID(DWORD flags, std::u16string_view number, std::u16string_view name) {
        SetPartyID(Party::kCaller, flags, number, name);
    }
    void SetCalledID(DWORD flags, std::u16string_view number, std::u16string_view name) {
        SetPartyID(Party::kCalled, flags, number, name);
    }
    void SetConnectedID(DWORD flags, std::u16string_view number, std::u16string_view name) {
        SetPartyID(Party::kConnected, flags, number, name);
    }
    void SetRedirectionID(DWORD flags, std::u16string_view number, std::u16string_view name) {
        SetPartyID(Party::kRedirection, flags, number, name);
    }
    void SetRedirectingID(std::u16string_view number, std::u16string_view name);
    // The flags a party record stands for: ADDRESS with a number, NAME with a name, UNKNOWN
    // with neither.
    static DWORD PartyFlags(std::u16string_view number, std::u16string_view name);
    void SetAttachedCall(CTSPICallAppearance* call);
    virtual void AttachCall(CTSPICallAppearance* call);
    virtual void DetachCall();
    // The conference notes the call, and clears the link again before it goes (when it goes
    // IDLE or is destroyed, whichever comes first).
    void SetConferenceOwner(CTSPIConferenceCall* conference);
    // Clears the conference owner only when it is still `conference`.
    void ClearConferenceOwner(const CTSPIConferenceCall* conference);
    // Sends LINE_CALLINFO with `mask` when the call has a TAPI handle and the line a callback.
    virtual void OnCallInfoChange(DWORD mask);
    // Offers a call TAPI holds no handle for with LINE_NEWCALL (its driver handle from the
    // handle table); true once TAPI holds a handle for it, or when it is IDLE.
    bool SendNewCall();

    // ---- Terminals, media control, device-specific (CTSPICallMediaControl.cpp) ---------------

    // Sets (`on`) or clears the bits of `modes` in a terminal's entry (an invalid id changes
    // nothing), then LINECALLINFOSTATE_TERMINAL.
    void SetTerminalModes(std::size_t terminal, DWORD modes, bool on);
    // A terminal of the line came (its modes are appended) or went (its entry is removed), then
    // LINECALLINFOSTATE_TERMINAL.
    virtual void OnTerminalCountChange(bool added, std::size_t terminal, DWORD modes);
    // Replaces the media-control record, holding a reference of its own; the same record again
    // changes nothing.
    void SetMediaControlInfo(MediaControlInfo* record);
    RefPtr<MediaControlInfo> GetMediaControlInfo();
    // Performs one media-control action: the line's OnMediaControl.
    virtual void OnMediaControl(DWORD action);
    // The first step of lineDevSpecific: LINEERR_OPERATIONUNAVAIL (the address and the line are
    // asked next).
    virtual LONG DevSpecific(DRV_REQUESTID requestId, void* params, DWORD size);

    // ---- Timer and device classes ---------------------------------------------------------------

    // Called by the library timer thread for a call on the timed-call list, with a reference
    // taken for the pass and no lock held: ends a gathering whose time-out passed and performs
    // the timed events that are due. Only tries the call's lock (a busy call is ticked on the
    // next pass). True when nothing is left to time; the timer then takes the call off its list
    // unless HasTimedWork says new work arrived meanwhile.
    virtual bool OnTimer();
    // Whether timed events or a gathering are pending (set before the call joins the list).
    bool HasTimedWork() const { return timedWork_.load(std::memory_order_acquire); }
    // lineGetID for the call: the entry of that (lower-case) class in the call's own map, else
    // the address's answer (which asks the line in turn); LINEERR_INVALDEVICECLASS when none
    // holds it.
    virtual LONG GetID(std::u16string_view deviceClass, VARSTRING* deviceId, HANDLE targetProcess);

protected:
    // Sends one line event for this call with no lock held; nothing without a TAPI handle or a
    // line callback.
    void SendLineEvent(DWORD message, DWORD_PTR param1, DWORD_PTR param2, DWORD_PTR param3);
    // Queues a request of this call on its line, which takes over the reference moved in: the
    // request id (`requestId`, or 0 for the framework's own) or `refused` (the request
    // released). A request that reaches the queue after the call went IDLE fails at once, as
    // the IDLE clean-up fails the waiting ones: the IDLE state may come between the caller's
    // checks and the queueing.
    [[nodiscard]] LONG QueueCallRequest(RefPtr<CTSPIRequest> request, DRV_REQUESTID requestId,
                                        LONG refused = static_cast<LONG>(0x80000048));
    // Whether the call offers `feature`, and no request of `type` of the call is queued.
    bool CanStartRequest(DWORD feature, int type);

private:
    // The clean-up of a call that reached IDLE, before its features are set.
    void CleanUpIdleCall();
    // Fails every request of the call that has not started with LINEERR_INVALCALLSTATE.
    void FailWaitingRequests();
    // The media part of it: monitoring, tone lists, timed events but tone ones, the gathering
    // and the media-control record go.
    void ForgetMediaWorkOnIdle();
    // Ends the gathering numbered `serial` (when it is still the pending one) with `reason`.
    void EndDigitGather(std::uint64_t serial, DWORD reason);
    void AddTimedEventOfType(LONG type, DWORD dueTick, DWORD value1, DWORD value2);
    // Completes the call's queued requests of `type` with kQueueClosedResult, TAPI not told.
    void CancelQueued(RequestType type);
    // Stores whether anything is left to time. Expects the call's lock held.
    void UpdateTimedWorkLockHeld();
    // The media-control actions of the record's call-state entries that `state` (differing from
    // the call's stored state) matches in full; run when the call's lock is free at once.
    void RunCallStateMediaControl(DWORD state);
    // The features of the address's other calls, after this call changed state.
    void RecalcOtherCallsOfAddress();
    // Tells the call's hub (its peers) of a change, with `serial` (the state-change mutex) let
    // go meanwhile and taken again; false when another change overtook this one meanwhile.
    bool TellHubOfChange(std::unique_lock<std::recursive_mutex>& serial, DWORD state,
                         DWORD oldState);
    // The connected party of a call that became CONNECTED.
    void UpdateConnectedID();
    // What the feature calculation reads of the address and the line.
    struct FeatureContext;
    FeatureContext ReadFeatureContext(DWORD state);

    CTSPIAddressInfo* address_ = nullptr;     // not referenced: owns the call
    CTSPILineConnection* line_ = nullptr;     // not referenced: outlives its addresses
    std::atomic<CallType> callType_{CallType::kNormal};
    std::atomic<DWORD> callId_{0};
    std::atomic<DWORD> flags_{0};
    std::atomic<DWORD> callState_{0x8000};    // LINECALLSTATE_UNKNOWN; mirrors callStatus_
    std::atomic<HTAPICALL> callHandle_{nullptr};
    std::recursive_mutex stateChange_;        // serialises SetCallState and recalculations
    // Guarded by the call's lock.
    LINECALLINFO callInfo_{};
    LINECALLSTATUS callStatus_{};
    std::array<PartyIdInfo, static_cast<std::size_t>(Party::kCount)> parties_;
    std::array<SIZEDDATA, static_cast<std::size_t>(Block::kCount)> blocks_;
    std::vector<SIZEDDATA> userUserInfo_;
    std::vector<DWORD> terminalModes_;
    std::atomic<DWORD> callFeatures_{0};                      // mirrors dwCallFeatures
    std::atomic<DWORD> callFeatures2_{0};                     // mirrors dwCallFeatures2
    std::atomic<CTSPICallAppearance*> attachedCall_{nullptr};    // not referenced
    std::atomic<CTSPIConferenceCall*> conferenceOwner_{nullptr};  // not referenced
    DWORD addressType_ = 0;                             // the address's, set by Init
    CTSPICallHub* hub_ = nullptr;                       // one reference held while set
    RefPtr<MediaControlInfo> mediaControl_;             // one reference held while set
    std::vector<MonitoredToneList> toneLists_;
    std::vector<TimedEvent> timedEvents_;
    std::unique_ptr<GatherDigitsInfo> gather_;
    std::uint64_t lastGatherSerial_ = 0;
    std::atomic<bool> timedWork_{false};  // timedEvents_ or gather_ not empty
    DeviceClassMap deviceClasses_;  // guarded by the provider's critical section
};
