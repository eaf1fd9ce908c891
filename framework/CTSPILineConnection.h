// A TAPI line device as the framework knows it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/CTSPIConnection.h"
#include "framework/CallParamsCopy.h"
#include "framework/FeatureTickets.h"
#include "framework/ForwardList.h"
#include "framework/ObjectLockGuard.h"
#include "framework/RefPtr.h"
#include "tapi/TapiLineConstants.h"
#include "tapi/TapiStructs.h"
#include "tapi/TapiTypes.h"

class CTSPIAddressInfo;
class CTSPICallAppearance;
class CTSPIPhoneConnection;
class DialogInstance;
class MediaControlInfo;
class RTCompleteCall;
class TStream;
struct AddressSettings;

// A line of a device: its permanent line id (entered in its device's permanent-id map), the
// live LINEDEVCAPS and LINEDEVSTATUS it copies out for TAPI by negotiated version, its open
// state (TAPI's line handle and event callback), the LINE_LINEDEVSTATE events it sends, its
// terminals, dialog instances, kept call completions and media-service-provider class id, the
// line's own requests, and the hooks the device calls after making it.
//
// Lifetime: made by class name by the device's Init, which holds one reference until the
// device goes. When it goes, the line leaves the provider's line map (CTSPIConnection) and its
// device's permanent-id map, tells its open dialog instances and gives back the records it
// holds (dialog instances, kept completions with their calls, then the addresses).
//
// Thread-safe: TAPI's threads (gather, open, close, requests), the server-message threads and
// the interval timer (status flags) meet here. The permanent id, the TAPI handle, the callback,
// the line-state mask, the terminal count and the call-hub tracking mode are atomic words; the
// live structures, terminals, dialog instances, completions and class id are read and changed
// only under the line's lock, and TAPI's copies are built from a copy taken under it. Events
// and the line's addresses and calls are told of changes without the line's lock held.
class CTSPILineConnection : public CTSPIConnection {
public:
    CTSPILineConnection();
    ~CTSPILineConnection() override;

    // Joins the device under `deviceId` without provider data: the permanent line id becomes
    // ((lineIndex + 1) << 16) | (the device's provider id & 0xFFFF), and the line answers
    // lineGetID for "tapi/line" and "tapi/providerid".
    virtual void InitLine(CTSPIDevice* device, DWORD deviceId, DWORD lineIndex);
    // Joins the device under `deviceId` from the line's record of provider data: the permanent
    // id, line type, associated phone, name and addresses, then the derived class's Read.
    // Throws schema_error (the line keeps what it read) when the record ends early.
    virtual void InitFromStream(CTSPIDevice* device, DWORD deviceId,
                                TStream& stream);
    // A derived class's own part of the provider data. The base reads nothing.
    virtual void Read(TStream& stream);
    // The associated phone the line's record of provider data names, by its permanent id
    // (0xFFFFFFFF none; each gets the other's device class).
    void LinkAssociatedPhone(DWORD permanentPhoneId);
    // Line types of the provider data that change the addresses' capabilities.
    static constexpr DWORD kLineTypeQueue = 2;
    static constexpr DWORD kLineTypeRoutePoint = 3;
    static constexpr DWORD kLineTypePredictive = 4;
    static constexpr DWORD kLineTypeStation = 6;
    // The defaults of both live structures; the exported TSPI functions widen them.
    void InitDefaultCaps();
    DWORD GetLineType() const { return lineType_.load(); }

    // ---- Addresses ----------------------------------------------------------------------------
    // A new address of the provider's address class, its id its position; the line's
    // capabilities widen by its modes and rates. Null when no factory makes one (the line
    // reports LINEERR_NOMEM to its initialiser). The line keeps the one reference.
    CTSPIAddressInfo* CreateAddress(const AddressSettings& settings);
    // The address with that id (borrowed; the line keeps it while it lives); null past the end.
    CTSPIAddressInfo* GetAddress(std::size_t addressId);
    DWORD GetAddressCount() const override;
    // The id of the address whose dialable number is `address` (LINEADDRESSMODE_DIALABLEADDR
    // only): 0, LINEERR_INVALADDRESSMODE or LINEERR_INVALADDRESS.
    virtual LONG GetAddressID(DWORD* addressId, DWORD addressMode, std::u16string_view address);
    LINEEVENT GetLineCallback() const { return callback_.load(); }

    // Interface
    DWORD GetPermanentDeviceID() const override { return permanentId_.load(); }

    // Moves the line to `permanentId` in its device's map.
    void SetPermanentLineID(DWORD permanentId);

    // ---- TAPI's structures ------------------------------------------------------------------
    // LINEDEVCAPS for `tspiVersion` into `caps` (dwTotalSize bytes long): below the version's
    // fixed size LINEERR_STRUCTURETOOSMALL with dwNeededSize 292 and nothing else written;
    // otherwise the fixed part, then the texts and device classes that fit (dwNeededSize counts
    // them all), and 0.
    virtual LONG GatherCapabilities(DWORD tspiVersion, DWORD extVersion, LINEDEVCAPS* caps);
    // LINEDEVSTATUS for the negotiated version (the provider's before negotiation) into
    // `status`: below the version's fixed size (88, 76 below 2.0) LINEERR_STRUCTURETOOSMALL with
    // dwNeededSize 88; otherwise 0.
    virtual LONG GatherStatus(LINEDEVSTATUS* status);
    // Copies of the live structures, taken under the line's lock.
    LINEDEVCAPS GetLineDevCaps();
    LINEDEVSTATUS GetLineDevStatus();
    // Changes the live LINEDEVCAPS under the line's lock (for a provider's own capabilities).
    template <typename Change>
    void ChangeLineDevCaps(Change&& change) {
        const ObjectLockGuard guard(this);
        change(caps_);
    }
    // The fixed LINEDEVCAPS size TAPI knows at `tspiVersion`.
    static DWORD DevCapsSizeForVersion(DWORD tspiVersion);

    // ---- Open and close -----------------------------------------------------------------------
    // Stores TAPI's handle, callback and version and opens towards the device: 0,
    // LINEERR_ALLOCATED when open, LINEERR_RESOURCEUNAVAIL (nothing kept) when refused.
    virtual LONG Open(HTAPILINE htLine, LINEEVENT callback, DWORD tspiVersion);
    // Completes every queued request with kQueueClosedResult, forgets TAPI's handle, callback
    // and line-state mask: 0, or LINEERR_OPERATIONFAILED when not open.
    virtual LONG Close();
    bool IsOpen() const { return htLine_.load() != nullptr; }
    HTAPILINE GetLineHandle() const { return htLine_.load(); }
    // Stores the LINEDEVSTATE_ states TAPI wants to hear of, limited to dwLineStates.
    void SetLineStatusMessages(DWORD lineStates);
    DWORD GetLineStatusMessages() const { return lineStateMask_.load(); }

    // ---- Events and status --------------------------------------------------------------------
    // Sends LINE_LINEDEVSTATE (state, param2, param3) when the line is open and the state has a
    // bit in the line-state mask, or is exactly LINEDEVSTATE_REINIT.
    virtual void OnLineStatusChange(DWORD state, DWORD param2, DWORD param3);

    DWORD GetDevStatusFlags();
    // Replaces LINEDEVSTATUS.dwDevStatusFlags, recalculates the line's features and sends one
    // LINE_LINEDEVSTATE with the LINEDEVSTATE_ bits of the flags that changed.
    virtual void SetDeviceStatusFlags(DWORD flags);
    // Recomputes the line's features from the status flags, the connected calls and the
    // addresses (and the addresses' own features when asked), through OnNewLineFeatures.
    virtual void RecalcLineFeatures(bool recalcAddresses);
    // Applies features: bits the capabilities lack widen them (CAPSCHANGE), a changed status
    // value is stored and reported with LINEDEVSTATE_OTHER.
    void SetLineFeatures(DWORD features);
    // Status features limited to the capabilities', then LINEDEVSTATE_CAPSCHANGE.
    virtual void OnLineCapabilitiesChanged();
    // Filter hooks of the computed features; the base returns them unchanged.
    virtual DWORD OnNewLineFeatures(DWORD features);
    virtual DWORD OnNewAddressFeatures(CTSPIAddressInfo* address, DWORD features);
    virtual DWORD OnNewCallFeatures(CTSPICallAppearance* call, DWORD features);

    // ---- Call counters ------------------------------------------------------------------------
    // The line's counters of a call's state change (none goes below zero), then features.
    virtual void OnPreCallStateChange(CTSPIAddressInfo* address, CTSPICallAppearance* call,
                                      DWORD newState, DWORD oldState);
    // LINEDEVSTATE_NUMCALLS when a counter changed, then features.
    virtual void OnCallStateChange(CTSPIAddressInfo* address, CTSPICallAppearance* call,
                                   DWORD newState, DWORD oldState);
    // A call of `address` entered (+1) or left (-1) the connected states; never below zero.
    virtual void OnConnectedCallCountChange(CTSPIAddressInfo* address, LONG delta);
    LONG GetConnectedCallCount() const { return connectedCalls_.load(); }
    // Interface
    // Hands a completed request of an address (lineForward) or of a call to that address.
    void OnRequestComplete(CTSPIRequest* request, LONG result) override;

    // A call left its address. Nothing in the base.
    virtual void OnCallDeleted(CTSPICallAppearance* call);
    // Close's part for calls: before the queue is emptied (drops when the line drops calls at
    // close) and after TAPI's handle is gone (calls removed). Nothing in the base.
    virtual void DropCallsOnClose();
    virtual void RemoveCallsOnClose();

    // ---- Agent proxy (CTSPILineAgentProxy.cpp)
    // --------------------------------------------------- Line flag: the agent proxy takes this
    // line's agent requests.
    static constexpr DWORD kAgentProxyEnabled = 0x4;
    // Sets kAgentProxyEnabled and announces the line to the agent proxy through its device.
    void EnableAgentProxy();
    // A new device id; with kAgentProxyEnabled set the line announces itself again under it.
    void SetDeviceID(DWORD deviceId) override;

    // ---- Calls (CTSPILineCalls.cpp) ------------------------------------------------------------
    // Line flag: Close removes every call (set by the provider's line).
    static constexpr DWORD kRemoveCallsAtClose = 0x10;
    // How often and how far apart OfferCallThread offers the pending calls.
    static constexpr int kOfferAttempts = 10;
    static constexpr DWORD kOfferRetryMs = 250;
    // How long CanCompleteTransfer waits for another address's lock.
    static constexpr DWORD kTransferLockWaitMs = 100;

    // TSPI_lineMakeCall: the MAKECALL feature, the checked copy of the call parameters with
    // their defaults, the dialable addresses, one make-call at a time, the address choice, then
    // the call and its request. The request id; on any refusal the call made for it is gone
    // and *hdCall is null.
    virtual LONG MakeCall(DRV_REQUESTID requestId, HTAPICALL htCall, HDRVCALL* hdCall,
                          const WCHAR* destination, DWORD countryCode,
                          const LINECALLPARAMS* callParams);
    // The line's check of call parameters; every part is checked against dwTotalSize first
    // (LINEERR_INVALCALLPARAMS when one lies outside or a text does not end inside).
    [[nodiscard]] virtual LONG CheckCallParams(const LINECALLPARAMS* params);
    // Fills the parameters' zero fields from the line's capabilities, then CheckCallParams.
    // `params` must be a checked copy (CallParamsCopy).
    [[nodiscard]] virtual LONG ApplyCallParamDefaults(LINECALLPARAMS& params);
    // The first address, by id, that offers all `addressFeatures` (or, for 0, has room for an
    // active call) and accepts `params` when given; null when none.
    CTSPIAddressInfo* FindAvailableAddress(const LINECALLPARAMS* params, DWORD addressFeatures);
    // The first address whose dialable number is `number`.
    CTSPIAddressInfo* FindAddressByNumber(std::u16string_view number, bool ignoreCase);
    // TSPI_lineSetDefaultMediaDetection: stores the modes and offers the calls TAPI does not
    // know yet, retrying on an offer thread while TAPI gives no handle.
    virtual LONG SetDefaultMediaDetection(DWORD mediaModes);
    DWORD GetDefaultMediaDetection() const { return defaultMediaModes_.load(); }
    // LINE_NEWCALL for every call that TAPI does not know, that is not IDLE and whose media
    // mode TAPI detects; true when each got a handle.
    bool OfferPendingCalls();
    // Wakes and joins the offer threads; the line's close and its device's shut-down call it.
    void StopOfferingCalls();
    std::size_t GetOfferThreadCount();
    // TSPI_lineSetStatusMessages: the line's states and every address's.
    virtual LONG SetStatusMessages(DWORD lineStates, DWORD addressStates);
    // What the call-feature calculation asks of the line.
    bool HasCallInState(DWORD states);
    bool CanAddToConference(CTSPICallAppearance* call);
    bool CanCompleteTransfer(CTSPICallAppearance* call);
    // The calls of every address, each with a reference.
    std::vector<RefPtr<CTSPICallAppearance>> GetCalls();
    // The walk over every call of the line: the addresses in order (those `takesAddress`
    // accepts, all when it is empty), each under its own lock (CTSPIAddressInfo::ForEachCall,
    // waiting at most `lockWaitMs`; an address not had in time is skipped), until `visit`
    // returns true, and then true. `visit` runs under the address's lock.
    using AddressFilter = std::function<bool(CTSPIAddressInfo& address)>;
    bool ForEachCall(const std::function<bool(CTSPICallAppearance& call)>& visit,
                     const AddressFilter& takesAddress = {}, DWORD lockWaitMs = INFINITE);
    // The first call `matches` accepts (under its address's lock), with a reference taken while
    // its address lists it; empty when none.
    RefPtr<CTSPICallAppearance> FindCallIf(
        const std::function<bool(CTSPICallAppearance& call)>& matches);

    // ---- Terminals (CTSPILineTerminals.cpp) ---------------------------------------------------
    // One terminal of the line: its name (the terminal text of LINEDEVCAPS), its LINETERMCAPS
    // and its current LINETERMMODE_ bits.
    struct TerminalInfo {
        std::u16string name;
        LINETERMCAPS caps{};
        DWORD modes = 0;
    };
    // Appends a terminal, whose id is its position, and tells every address (which tells its
    // calls) and TAPI (LINEDEVSTATE_TERMINALS). Returns the terminal id.
    std::size_t AddTerminal(std::u16string name, const LINETERMCAPS& caps, DWORD modes);
    // Removes a terminal (the later ones move up) the same way; false for an invalid id.
    bool RemoveTerminal(std::size_t terminal);
    std::size_t GetTerminalCount() const { return terminalCount_.load(); }
    // A copy of the terminal's record; empty for an invalid id.
    std::optional<TerminalInfo> GetTerminalInfo(std::size_t terminal);
    // Sets (`enable`) or clears the mode bits of a terminal, then LINEDEVSTATE_TERMINALS and
    // every address and call. An invalid id changes and sends nothing.
    void SetTerminalModes(std::size_t terminal, DWORD modes, bool enable);
    // The terminal's current modes; 0 for an invalid id.
    DWORD GetTerminalModes(std::size_t terminal);
    // Adds the "tapi/terminal" device class (per terminal, the associated phone's device id for
    // a phone terminal, else 0xFFFFFFFF) when the line has an associated phone; true when added.
    virtual bool AddDefaultDeviceClasses();
    // The phone of the line's "tapi/phone" device class when it belongs to the same device.
    CTSPIPhoneConnection* GetAssociatedPhone();
    // The first address whose dialable number equals `number`, compared without regard to case.
    CTSPIAddressInfo* FindAddress(std::u16string_view number);

    // ---- Requests of the line (CTSPILineRequests.cpp) -----------------------------------------
    // Each checks the line's feature, builds its request and queues it: the request id, or
    // LINEERR_OPERATIONFAILED when the queue refuses it (nothing made for it stays).

    // TSPI_lineForward for the line's addresses (`address` null) or one address: the forwarding
    // instructions already read (BuildForwardList). On success the address's forwarding list
    // becomes these entries.
    virtual LONG Forward(DRV_REQUESTID requestId, CTSPIAddressInfo* address,
                         ForwardEntryList entries, DWORD rings, HTAPICALL htConsultCall,
                         HDRVCALL* hdConsultCall, CallParamsCopy callParams);
    // TSPI_lineSetTerminal on the line, an address or a call (LINEFEATURE_SETTERMINAL).
    virtual LONG SetTerminal(DRV_REQUESTID requestId, CTSPIAddressInfo* address,
                             CTSPICallAppearance* call, DWORD terminalModes, DWORD terminalId,
                             bool enable);
    // TSPI_lineSetupTransfer: the call's address sets it up, or the address the parameters name.
    virtual LONG SetupTransfer(DRV_REQUESTID requestId, CTSPICallAppearance* call,
                               HTAPICALL htConsultCall, HDRVCALL* hdConsultCall,
                               const LINECALLPARAMS* callParams);
    // TSPI_lineSetupConference from a call, or (call null) from the line: the address of the
    // call, else the first address that takes the parameters, else the first address.
    virtual LONG SetupConference(DRV_REQUESTID requestId, CTSPICallAppearance* call,
                                 HTAPICALL htConfCall, HDRVCALL* hdConfCall,
                                 HTAPICALL htConsultCall, HDRVCALL* hdConsultCall,
                                 DWORD partyCount, const LINECALLPARAMS* callParams);
    // TSPI_lineUncompleteCall: LINEERR_INVALCOMPLETIONID when no completion has that id.
    virtual LONG UncompleteCall(DRV_REQUESTID requestId, DWORD completionId);
    // TSPI_lineSetLineDevStatus (LINEFEATURE_SETDEVSTATUS; bits sharing none with
    // dwSettableDevStatus: LINEERR_INVALPARAM). On success every given bit changes.
    virtual LONG SetLineDevStatus(DRV_REQUESTID requestId, DWORD statusBits, bool enable);
    // The line's part of lineSetMediaControl: its check of the record. 0 or the list's error;
    // LINEERR_OPERATIONUNAVAIL without LINEDEVCAPFLAGS_MEDIACONTROL.
    virtual LONG SetMediaControl(const MediaControlInfo& record);
    // Hands the record to every address, which hands it to its calls.
    void SetMediaControlInfo(MediaControlInfo* record);
    // One media-control action of a call of the line. Nothing in the base.
    virtual void OnMediaControl(CTSPICallAppearance* call, DWORD action);
    // The last step of lineDevSpecific (after the call and the address): LINEERR_OPERATIONFAILED
    // with LINEFEATURE_DEVSPECIFIC, else LINEERR_OPERATIONUNAVAIL.
    virtual LONG DevSpecific(CTSPIAddressInfo* address, CTSPICallAppearance* call,
                             DRV_REQUESTID requestId, void* params, DWORD size);
    // TSPI_lineDevSpecificFeature, the same with LINEFEATURE_DEVSPECIFICFEAT.
    virtual LONG DevSpecificFeature(DWORD feature, DRV_REQUESTID requestId, void* params,
                                    DWORD size);

    // ---- Call completions (CTSPILineRequests.cpp) ---------------------------------------------
    // The kept lineCompleteCall of that completion id; empty when none.
    RefPtr<RTCompleteCall> FindCallCompletion(DWORD completionId);
    // The first kept completion of `call` in LINECALLCOMPLMODE_CAMPON; empty when none.
    RefPtr<RTCompleteCall> FindCampOnCompletion(CTSPICallAppearance* call);
    // Whether one of `calls` has a camp-on completion, deciding only when the line's lock is
    // free at once (false otherwise).
    bool TryHasCampOnCompletion(const std::vector<CTSPICallAppearance*>& calls);
    // Removes the completion of that id, then LINEDEVSTATE_NUMCOMPLETIONS.
    void RemoveCallCompletion(DWORD completionId);
    std::size_t GetCallCompletionCount();

    // ---- Events (CTSPILineRequests.cpp) -------------------------------------------------------
    // A line event through TAPI's callback: for a call only when it has a TAPI handle (sent
    // with it); LINE_SENDDIALOGINSTANCEDATA goes to the dialog instance named by `param3`.
    // Nothing while the line is closed. LINE_AGENTSTATUS (address id, status bits, value) never
    // goes to TAPI: it becomes an event record on the device's agent-proxy link, open or not.
    void SendLineEvent(CTSPICallAppearance* call, DWORD message, DWORD_PTR param1,
                       DWORD_PTR param2, DWORD_PTR param3);
    // LINE_LINEDEVSTATE with LINEDEVSTATE_CONFIGCHANGE, whatever the status-message mask.
    virtual void OnLineConfigChanged();
    // Sets or clears one flag through SetDeviceStatusFlags.
    void DevStatusInService(bool on);
    void DevStatusConnected(bool on);

    // ---- Dialog instances (CTSPILineDialogs.cpp) ----------------------------------------------
    // Asks TAPI for a dialog instance of the provider's user-interface library, handing it
    // `params` (LINE_CREATEDIALOGINSTANCE through the provider's line-create callback). The
    // driver handle TAPI names the instance by; null when TAPI gave no handle of its own.
    HDRVDIALOGINSTANCE CreateDialogInstance(DRV_REQUESTID requestId, const void* params,
                                            DWORD size);
    // LINE_SENDDIALOGINSTANCEDATA with `data` to one of the line's instances; false when the
    // line has none of that handle.
    bool SendDialogInstanceData(HDRVDIALOGINSTANCE instance, const void* data, DWORD size);
    // Removes and frees the line's record with that handle (providerFreeDialogInstance); true
    // when there was one.
    bool RemoveDialogInstance(HDRVDIALOGINSTANCE instance);
    std::size_t GetDialogInstanceCount();

    // ---- Media service provider and call hubs (CTSPILineDialogs.cpp) --------------------------
    // The media-service-provider class id: LINEERR_OPERATIONUNAVAIL when it is all zero.
    virtual LONG MSPIdentify(GUID* classId);
    // Stores a new class id; LINEDEVCAPFLAGS_MSP follows whether it is set.
    void SetMSPGuid(const GUID& classId);
    // LINECALLHUBTRACKINGINFO (20 bytes; LINEERR_STRUCTURETOOSMALL below it).
    virtual LONG GetCallHubTracking(LINECALLHUBTRACKINGINFO* info);
    virtual LONG SetCallHubTracking(const LINECALLHUBTRACKINGINFO* info);
    DWORD GetCallHubTrackingMode() const { return callHubTracking_.load(); }

private:
    struct OfferThreads;
    // Owns the offer threads' state (defined with them).
    struct OfferThreadsHolder {
        OfferThreadsHolder();
        ~OfferThreadsHolder();
        std::unique_ptr<OfferThreads> threads;
    };
    // SetLineFeatures for the result of the recalculation that took `ticket`.
    void ApplyLineFeatures(DWORD features, std::uint64_t ticket);
    // A lineMakeCall's pending check, address choice and queueing, as one step.
    bool IsMakeCallPending();
    void StartOfferCallThread();

    std::atomic<DWORD> defaultMediaModes_{0};
    std::recursive_mutex makeCallMutex_;  // taken with no object lock held (docs/DESIGN.md)

    // What the line type of the provider data changes in the addresses (and the line).
    void ApplyLineType();

    std::atomic<DWORD> lineType_{1};
    std::atomic<DWORD> permanentId_{0};
    std::atomic<HTAPILINE> htLine_{nullptr};
    std::atomic<LINEEVENT> callback_{nullptr};
    std::atomic<DWORD> lineStateMask_{0};
    std::atomic<LONG> connectedCalls_{0};
    std::atomic<bool> numCallsPending_{false};  // LINEDEVSTATE_NUMCALLS to send
    FeatureTickets featureTickets_;
    // Under the line's lock.
    LINEDEVCAPS caps_{};
    LINEDEVSTATUS status_{};
    std::vector<CTSPIAddressInfo*> addresses_;  // one reference each; in id order
    std::vector<TerminalInfo> terminals_;       // by terminal id
    std::atomic<std::size_t> terminalCount_{0};  // mirrors terminals_.size()
    std::vector<RefPtr<DialogInstance>> dialogInstances_;
    std::vector<RefPtr<RTCompleteCall>> completions_;  // in completion order
    GUID mspClassId_{};
    std::atomic<DWORD> callHubTracking_{LINECALLHUBTRACKING_ALLCALLS};
    // Last member: its destruction joins the offer threads before anything else goes.
    OfferThreadsHolder offerThreads_;
};
