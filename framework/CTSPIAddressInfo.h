// One address of a line: the unit that owns calls.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/AddressAgentData.h"
#include "framework/CTSPIBaseObject.h"
#include "framework/CallParamsCopy.h"
#include "framework/DeviceClassEntry.h"
#include "framework/DialableAddress.h"
#include "framework/FeatureTickets.h"
#include "framework/ForwardList.h"
#include "framework/MediaControlInfo.h"
#include "framework/ObjectLockGuard.h"
#include "framework/RefPtr.h"
#include "tapi/TapiStructs.h"
#include "tapi/TapiTypes.h"

class CMSPDriver;
class CTSPICallAppearance;
class CTSPIConferenceCall;
class CTSPILineConnection;
class CTSPIRequest;
class TStream;
struct VARSTRING;
struct LINEAGENTACTIVITYLIST;
struct LINEAGENTCAPS;
struct LINEAGENTGROUPLIST;
struct LINEAGENTSTATUS;

// What a line gives an address when it makes it (CTSPILineConnection::CreateAddress).
struct AddressSettings {
    std::u16string dialableNumber;  // empty: none
    std::u16string name;            // empty: the line names the address "Address<n>"
    bool allowIncoming = true;
    bool allowOutgoing = true;
    DWORD mediaModes = 0;
    DWORD bearerModes = 0;
    DWORD minRate = 0;
    DWORD maxRate = 0;
    std::optional<LINEDIALPARAMS> dialParams;
    DWORD maxActiveCalls = 1;
    DWORD maxOnHoldCalls = 0;
    DWORD maxOnHoldPendingCalls = 0;
    DWORD maxConferenceSize = 0;
    DWORD maxTransferConferenceSize = 0;
    DWORD addressTypes = 0;
};

// An address of a line: its live LINEADDRESSCAPS and LINEADDRESSSTATUS (copied out for TAPI by
// negotiated version), its calls in creation order, the counters of its calls by state, its
// address features, forwarding list, terminal-mode words, media-control record,
// media-service-provider instances, call treatments, completion messages, device classes and
// agent data, and the request entry points of the address (pickup, unpark, forward, transfer
// and conference set-up, the agent requests) that queue their requests on the line.
//
// Lifetime: made by class name by the line's CreateAddress, which keeps the one reference until
// the line goes. The address does not reference its line (the line outlives it). Each call in
// the call list holds one reference of the address's making: RemoveCallAppearance gives it
// back. Calls returned by CreateCallAppearance, GetCallAppearance and FindCallAppearance are
// borrowed: the list's reference keeps them; a caller that keeps one past the address lock
// adds its own reference.
//
// Thread-safe: TAPI's threads (gathers, request entry points), the server-message threads
// (calls created and changing state) and the interval timer meet here. The address lock (the
// object's own recursive lock) guards the live structures, the call list, the counters, the
// forwarding list, the terminal words, the media-control record, the media-service-provider
// instances, the treatments, the messages, the names and the agent data. Lock order:
// line, then address, then call (docs/DESIGN.md). The address never calls its line's hooks or
// TAPI's callback with its lock held. RecalcAddressFeatures waits for the address lock only
// briefly and only tries calls' locks, so it may run from inside a call's state change on any
// thread. The address-state mask, the flags and the connected-call count are atomic words.
class CTSPIAddressInfo : public CTSPIBaseObject {
public:
    // Address flags.
    static constexpr DWORD kAllowIncoming = 0x1;
    static constexpr DWORD kAllowOutgoing = 0x2;
    static constexpr DWORD kNumCallsPending = 0x8;  // LINEADDRESSSTATE_NUMCALLS to send

    // The LINEADDRESSCAPS fixed sizes TAPI knows: 2.0 and later, 1.4, before.
    static constexpr DWORD kAddressCapsSize = sizeof(LINEADDRESSCAPS);
    static constexpr DWORD kAddressCapsSize1_4 = 180;
    static constexpr DWORD kAddressCapsSize1_3 = 176;
    static constexpr DWORD kAddressStatusSize = sizeof(LINEADDRESSSTATUS);

    CTSPIAddressInfo();
    // Releases the calls still listed and the forwarding entries.
    ~CTSPIAddressInfo() override;

    // ---- Set-up -----------------------------------------------------------------------------
    // Stores the settings and fills the capability defaults, widened by the TSPI functions the
    // provider module exports (each ORs its bits in). Sharing 0 counts as
    // LINEADDRESSSHARING_PRIVATE; a LINEADDRESSSHARING_MONITORED address takes almost none of
    // the defaults. One terminal-mode word per terminal of the line.
    virtual void Init(CTSPILineConnection* line, DWORD addressId, const AddressSettings& settings,
                      DWORD addressSharing);
    // Hooks for a derived class's own provider data; the base reads and writes nothing.
    virtual void Read(TStream& stream);

    // The dialable number reduced to its digits (none: empty), then CAPSCHANGE.
    void SetDialableNumber(std::u16string_view number);
    // Stores the name, then CAPSCHANGE.
    void SetAddressName(std::u16string_view name);

    CTSPILineConnection* GetLineOwner() const { return line_; }
    DWORD GetAddressID() const { return addressId_; }
    std::u16string GetDialableNumber();
    std::u16string GetName();
    DWORD GetBearerMode() const { return bearerModes_; }
    DWORD GetCurrentRate() const { return currentRate_; }
    DWORD GetAddressType() const { return addressTypes_; }
    bool CanAnswerCalls() const { return (flags_.load() & kAllowIncoming) != 0; }
    bool CanMakeCalls() const { return (flags_.load() & kAllowOutgoing) != 0; }
    bool IsMonitored();
    // The modes word of a terminal; 0 for an invalid position.
    DWORD GetTerminalModes(std::size_t terminal);
    // The name of a call treatment; empty when unknown.
    std::u16string GetCallTreatmentName(DWORD treatmentId);
    void SetCallTreatment(DWORD treatmentId, std::u16string name);
    void AddCompletionMessage(std::u16string text);
    bool AddDeviceClass(std::u16string_view name, DWORD value);
    std::optional<DEVICECLASSENTRY> FindDeviceClass(std::u16string_view name);
    // Queues a request on the address's line, which takes over the reference moved in; false
    // (the request released) when refused.
    [[nodiscard]] bool AddAsynchRequest(RefPtr<CTSPIRequest> request);

    // ---- Calls --------------------------------------------------------------------------------
    // The call with TAPI handle `htCall` when one is listed; otherwise a new call of the
    // provider's call class, listed, announced to TAPI with LINE_NEWCALL when `htCall` is 0 and
    // the line is open, then OnCallCreated. Null when no factory makes a call.
    CTSPICallAppearance* CreateCallAppearance(HTAPICALL htCall, DWORD callParamFlags, DWORD origin,
                                              DWORD reason);
    // A new conference call of the provider's conference class; null when a call with that
    // TAPI handle is already listed or no factory makes one.
    CTSPIConferenceCall* CreateConferenceCall(HTAPICALL htConfCall);
    // Marks the call deleted, unlists it, sets it idle without telling TAPI, tells the line,
    // and gives back the list's reference. A null or already deleted call is left alone.
    void RemoveCallAppearance(CTSPICallAppearance* call);
    std::size_t GetCallCount();
    // The call at `index` in creation order; null past the end.
    CTSPICallAppearance* GetCallAppearance(std::size_t index);
    CTSPICallAppearance* GetCallInfo(std::size_t index) { return GetCallAppearance(index); }
    // The first listed call not marked deleted with that TAPI handle; null when none.
    CTSPICallAppearance* FindCallAppearance(HTAPICALL htCall);
    // Visits the listed calls in creation order under the address's lock (waiting at most
    // `lockWaitMs` for it; nothing is visited when it is not had in time) until `visit` returns
    // true, and then returns true. `visit` runs under the lock: it may read the call and take a
    // reference on it (TryAddRef), and takes no other object's lock.
    using CallVisitor = std::function<bool(CTSPICallAppearance& call)>;
    bool ForEachCall(const CallVisitor& visit, DWORD lockWaitMs = INFINITE);

    // ---- Call counters --------------------------------------------------------------------------
    // dwNumInUse 0 → 1 and INUSEONE.
    virtual void OnCallCreated();
    // dwNumInUse → 0 and INUSEZERO when no listed call is live; true when that happened.
    virtual bool UpdateNumInUse();
    // The counters of a state change (before the state is stored); none goes below zero.
    virtual void OnPreCallStateChange(CTSPICallAppearance* call, DWORD newState, DWORD oldState);
    // After the state was stored: NUMCALLS when pending, features, the line, dwNumInUse.
    virtual void OnCallStateChange(CTSPICallAppearance* call, DWORD newState, DWORD oldState);
    LONG GetConnectedCallCount() const { return connectedCalls_.load(); }

    // ---- Structures and events ----------------------------------------------------------------
    // LINEADDRESSCAPS for `tspiVersion` into `caps` (dwTotalSize bytes long): below the
    // version's fixed size LINEERR_STRUCTURETOOSMALL with dwNeededSize 228 and nothing else
    // written; otherwise the fixed part, then the address text, completion messages, call
    // treatments and device classes that fit (dwNeededSize counts them all), and 0.
    virtual LONG GatherCapabilities(DWORD tspiVersion, DWORD extVersion, LINEADDRESSCAPS* caps);
    // LINEADDRESSSTATUS into `status`: below 64 bytes LINEERR_STRUCTURETOOSMALL with
    // dwNeededSize 64; otherwise the fixed part, the forwarding entries and terminal modes that
    // fit, and 0.
    virtual LONG GatherStatus(LINEADDRESSSTATUS* status);
    // Copies of the live structures, taken under the address lock.
    LINEADDRESSCAPS GetAddressCaps();
    LINEADDRESSSTATUS GetAddressStatus();
    // Changes the live structures under the address lock (for the provider's narrowing).
    template <typename Change>
    void ChangeAddressCaps(Change&& change) {
        const ObjectLockGuard guard(this);
        change(caps_);
    }
    static DWORD AddressCapsSizeForVersion(DWORD tspiVersion);

    // The LINEADDRESSSTATE_ states TAPI wants to hear of.
    virtual void SetStatusMessages(DWORD addressStates) { stateMask_.store(addressStates); }
    DWORD GetStatusMessages() const { return stateMask_.load(); }
    // LINE_ADDRESSSTATE (address id, states) when every bit is in the mask and the line is open.
    virtual void OnAddressStateChange(DWORD states);
    virtual void OnAddressCapabilitiesChanged();
    // Twin of the line's SetLineFeatures for the address features.
    void SetAddressFeatures(DWORD features);
    virtual void RecalcAddressFeatures();
    // Filter hooks through the line's.
    virtual DWORD OnNewAddressFeatures(DWORD features);
    virtual DWORD OnNewCallFeatures(CTSPICallAppearance* call, DWORD features);
    // lineGetID for the address: its own class, else the line's.
    virtual LONG GetID(std::u16string_view deviceClass, VARSTRING* deviceId, HANDLE targetProcess);
    virtual LONG DevSpecific(DRV_REQUESTID requestId, void* params, DWORD size);

    // ---- Terminals and media (CTSPIAddressMedia.cpp) -------------------------------------------
    // A terminal of the line came (its modes word is appended) or went (the word at `terminal`
    // is erased); then LINEADDRESSSTATE_TERMINALS and every call.
    virtual void OnTerminalCountChange(bool added, std::size_t terminal, DWORD modes);
    // Sets or clears mode bits of a terminal's word (an invalid id changes nothing); then
    // LINEADDRESSSTATE_TERMINALS and every call.
    void SetTerminalModes(std::size_t terminal, DWORD modes, bool enable);
    virtual bool CanSupportMediaModes(DWORD mediaModes);
    // Replaces the media-control record, holding a reference of its own, and hands it to every
    // call; the same record again changes nothing.
    void SetMediaControlInfo(MediaControlInfo* record);
    RefPtr<MediaControlInfo> GetMediaControlInfo();

    // ---- Media service provider (CTSPIAddressMedia.cpp) -----------------------------------------
    // Opens a media-service-provider instance for TAPI's handle; the address keeps it until it
    // is closed. 0 with the driver.
    virtual LONG CreateMSPInstance(HTAPIMSPLINE tapiHandle, RefPtr<CMSPDriver>& driver);
    // Closes one of the address's instances: 0, or LINEERR_OPERATIONFAILED for a driver the
    // address does not hold (already closed, or another address's).
    virtual LONG CloseMSPInstance(CMSPDriver* driver);
    std::size_t GetMSPInstanceCount();

    // ---- Requests -------------------------------------------------------------------------------
    // Each validates, creates the calls the request needs and queues it on the line: the
    // request id when queued; a TAPI error otherwise, with nothing created left behind.
    [[nodiscard]] virtual LONG CheckCallParams(const LINECALLPARAMS* params);
    [[nodiscard]] virtual LONG CheckForwardList(const ForwardEntryList* entries, DWORD* rings,
                                                std::size_t addressCount);
    virtual LONG Forward(DRV_REQUESTID requestId, std::optional<ForwardEntryList> entries,
                         DWORD rings, HTAPICALL htConsultCall, HDRVCALL* hdConsultCall,
                         CallParamsCopy callParams);
    virtual LONG Pickup(DRV_REQUESTID requestId, HTAPICALL htCall, HDRVCALL* hdCall,
                        const DialAddressList& destination, std::u16string_view groupId);
    virtual LONG Unpark(DRV_REQUESTID requestId, HTAPICALL htCall, HDRVCALL* hdCall,
                        const DialAddressList& destination);
    virtual LONG SetupTransfer(DRV_REQUESTID requestId, CTSPICallAppearance* call,
                               HTAPICALL htConsultCall, HDRVCALL* hdConsultCall,
                               CallParamsCopy callParams);
    virtual LONG CompleteTransfer(CTSPICallAppearance* call, DRV_REQUESTID requestId,
                                  CTSPICallAppearance* consultCall, HTAPICALL htConfCall,
                                  HDRVCALL* hdConfCall, DWORD transferMode);
    virtual LONG SetupConference(DRV_REQUESTID requestId, CTSPICallAppearance* call,
                                 HTAPICALL htConfCall, HDRVCALL* hdConfCall,
                                 HTAPICALL htConsultCall, HDRVCALL* hdConsultCall, DWORD partyCount,
                                 CallParamsCopy callParams);
    // After a request of this address completed (only a result of 0 acts).
    virtual void OnRequestComplete(CTSPIRequest* request, LONG result);
    void ClearForwardList();
    std::size_t GetForwardEntryCount();

    // ---- Agent functions (CTSPIAddressAgents.cpp) ---------------------------------------------
    // The changing operations check the current agent features and their arguments and queue
    // their request on the line: the request id, or a TAPI error. The readers fill TAPI's
    // structures: below their fixed part LINEERR_STRUCTURETOOSMALL (dwNeededSize written when
    // the header holds it); otherwise 0, with what does not fit left out and counted in
    // dwNeededSize. Nothing is written past dwTotalSize.
    virtual LONG SetAgentState(DRV_REQUESTID requestId, DWORD state, DWORD nextState);
    // The list is read only within its dwTotalSize; a list that is too short for its fixed part
    // is LINEERR_STRUCTURETOOSMALL, entries or names outside it LINEERR_INVALAGENTGROUP.
    virtual LONG SetAgentGroup(DRV_REQUESTID requestId, const LINEAGENTGROUPLIST* groups);
    virtual LONG SetAgentActivity(DRV_REQUESTID requestId, DWORD activityId);
    virtual LONG AgentSpecific(DRV_REQUESTID requestId, DWORD extensionIndex, const void* params,
                               DWORD size);
    virtual LONG GetAgentCaps(LINEAGENTCAPS* caps);
    virtual LONG GetAgentStatus(LINEAGENTSTATUS* status);
    virtual LONG GetAgentActivityList(LINEAGENTACTIVITYLIST* list);
    virtual LONG GetAgentGroupList(LINEAGENTGROUPLIST* list);
    // LINE_AGENTSTATUS for the address through its line's event sender, which hands it to the
    // device's agent-proxy link (dropped without one): CAPSCHANGE, or the status bits and the
    // new value.
    virtual void OnAgentCapabilitiesChanged();
    virtual void OnAgentStatusChange(DWORD statusBits, DWORD value);
    // Direct setters with the rules of a completed request: state and next state, current
    // features (limited to the capabilities), activity, groups. The features are worked out
    // again from the state and the groups whenever either changes.
    void UpdateAgentState(DWORD state, DWORD nextState);
    void UpdateAgentFeatures(DWORD features);
    void UpdateAgentActivity(DWORD activityId);
    void ClearAgentGroupList();
    void SetAgentGroupList(std::optional<AgentGroupList> groups);
    // The agent capabilities (for a derived address class): stored with the valid states the
    // status reports, then CAPSCHANGE.
    void SetAgentCapabilities(const AgentCapabilities& caps);
    // A copy of the agent data, taken under the address lock.
    AddressAgentData GetAgentData();
    // The agent proxy takes this address's agent requests: the status messages of its supported
    // features join the capabilities, and current features of 0 are derived from them. The
    // agent-proxy request-mask bits the supported features give.
    DWORD PrepareAgentProxy();

private:
    // A completed agent request (result 0).
    void OnAgentRequestComplete(CTSPIRequest* request);
    // Whether the device lists agent groups (read under the device's lock, before the address's).
    bool DeviceHasAgentGroups();
    // The address's and line's features follow a change of the agent features.
    void OnAgentFeaturesChanged();
    // The listed calls, each with a reference, taken under the address lock.
    std::vector<RefPtr<CTSPICallAppearance>> CallsWithReference();
    // "Address <id>" for an address without a dialable number.
    std::u16string AddressTextLockHeld() const;
    // Applies the result of the recalculation (or SetAddressFeatures) that took `ticket`.
    void ApplyAddressFeatures(DWORD features, std::uint64_t ticket);
    // Takes one call off the list; true when it was listed.
    bool UnlistCall(CTSPICallAppearance* call);

    CTSPILineConnection* line_ = nullptr;  // owns the address
    DWORD addressId_ = 0;
    std::atomic<DWORD> flags_{0};
    std::atomic<DWORD> stateMask_{0};
    std::atomic<LONG> connectedCalls_{0};
    FeatureTickets featureTickets_;
    DWORD bearerModes_ = 0;
    DWORD minRate_ = 0;
    DWORD maxRate_ = 0;
    DWORD currentRate_ = 0;
    DWORD addressTypes_ = 1;
    // Under the address lock.
    LINEADDRESSCAPS caps_{};
    LINEADDRESSSTATUS status_{};
    LINEDIALPARAMS dialParams_{};
    std::u16string dialableNumber_;
    std::u16string name_;
    std::vector<DWORD> terminalModes_;
    std::map<DWORD, std::u16string> callTreatments_;
    std::vector<std::u16string> completionMessages_;
    std::vector<CTSPICallAppearance*> calls_;  // one reference each
    ForwardEntryList forwardList_;
    AddressAgentData agent_;
    RefPtr<MediaControlInfo> mediaControl_;
    std::vector<RefPtr<CMSPDriver>> mspDrivers_;
    DeviceClassMap deviceClasses_;  // guarded by the provider's critical section
};
