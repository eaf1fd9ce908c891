// One TAPI provider instance.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "framework/AgentData.h"
#include "framework/CTSPIBaseObject.h"
#include "framework/RefPtr.h"
#include "platform/Event.h"
#include "platform/Thread.h"
#include "tapi/TapiTypes.h"

struct AgentProxyFunctions;
class CTSPICallHub;
class CTSPIConnection;
class CTSPILineConnection;
class CTSPIPhoneConnection;
class CTSPIRequest;
class TStream;

// A device stands for one provider instance, named by TAPI's permanent provider id. The
// provider object creates it by class name at providerInit, calls Init once, keeps it in its
// device list (which holds the creator's reference) and releases it at providerShutdown. Init
// creates the device's lines and phones by the provider's class names with consecutive TAPI
// device ids; the device then finds them by index and by permanent id, ticks them from its
// interval-timer thread, routes data to them, hands completed requests to TAPI, and keeps the
// call hubs of its calls.
//
// Lifetime: the device holds one reference on each of its lines and phones and one on each
// call hub in its map. Its destruction stops and joins the interval-timer thread, gives back
// the lines', phones' and hubs' references, and sets the shut-down event as its very last act
// (providerShutdown waits for that event, so it returns only once the device is gone). The
// device's own threads never destroy it: providerShutdown stops them (StopThreads) before the
// provider's references go, and the destructor waits for a running tick before it gives
// anything back.
//
// Thread-safe. The device's own lock guards the line and phone lists and the agent data (lines and
// phones are added only during Init, before any tick). A leaf mutex guards the permanent-id maps
// and the call-hub map: nothing else is taken while it is held, so lines, phones and calls may
// update them under their own locks. The timer's mutex guards the interval and the thread's state.
// TAPI's threads call Init, ReceiveData and the accessors; the interval-timer thread calls
// OnTimer; any thread that completes a request calls OnAsynchRequestComplete. The agent-proxy
// link (CTSPIDeviceAgentProxy.cpp) has its own leaf mutexes and one reader thread, which runs
// the proxy's requests through the TSPI exports; StopThreads and the destructor end it.
class CTSPIDevice : public CTSPIBaseObject {
public:
    static constexpr DWORD kNoProviderId = 0xFFFFFFFFu;
    // The interval-timer thread's name, as /proc/<pid>/task/<tid>/comm shows it.
    static constexpr const char* kIntervalTimerThreadName = "IntervalTimer";

    CTSPIDevice();
    // Stops the interval timer, gives back the lines, phones and call hubs, then sets the
    // shut-down event.
    ~CTSPIDevice() override;

    // Generic dialog data addressed to the device itself. The base accepts and ignores it.
    virtual LONG GenericDialogData(void* params, DWORD size);

    // Takes the provider instance's identity and creates `lineCount` lines (device ids from
    // `lineIdBase`) and `phoneCount` phones (from `phoneIdBase`) by the provider's class names:
    // from the provider data when OpenProviderStream gives a stream (the device's record, each
    // line's and phone's record, then the agent activities and groups), else with their
    // defaults. False refuses the instance (providerInit then answers LINEERR_NODEVICE and
    // releases the device): provider data that cannot be loaded or ends early, traced.
    virtual bool Init(DWORD providerId, DWORD lineIdBase, DWORD phoneIdBase, DWORD lineCount,
                      DWORD phoneCount, HPROVIDER providerHandle,
                      ASYNC_COMPLETION completionProc);

    // ---- Provider data --------------------------------------------------------------------------

    // The device's stored provider data: a registry stream of the provider's name and this
    // device's provider id when the profile value UseTspUI is not 0; null otherwise.
    virtual std::unique_ptr<TStream> OpenProviderStream();
    // The device's own record: its provider id, which the reader drops. Both throw
    // schema_error when the stream ends early or takes no more.
    virtual void ReadFromStream(TStream& stream);
    virtual void WriteToStream(TStream& stream);
    // One agent activity (id, name) or agent group (four id words, name) record; schema_error
    // when the stream ends early.
    static AGENTACTIVITYENTRY ReadAgentActivity(TStream& stream);
    static AGENTGROUPENTRY ReadAgentGroup(TStream& stream);

    // ---- The lines' and phones' requests (called by CTSPIConnection, without its lock held
    // unless said) -----------------------------------------------------------------------------

    // Reports a completed request: called once per request, and only when TAPI is to be told.
    // An agent request (types 44 to 47) the agent proxy made goes back to the proxy
    // (ProxyResponse); any other request with an id goes to TAPI's completion callback. A
    // request with id 0 is never reported.
    virtual void OnAsynchRequestComplete(LONG result, CTSPIRequest* request);
    // The answer to an agent request: true when `requestId` is one of the agent proxy's (the
    // request's record goes back to the proxy with the result, once; an id answered before is
    // traced and dropped). False for TAPI's own ids.
    virtual bool ProxyResponse(DRV_REQUESTID requestId, LONG result);
    // A connection opens or closes towards the device. The base accepts the open and answers
    // false to the close.
    virtual bool OpenConnection(CTSPIConnection* connection);
    virtual bool CloseConnection(CTSPIConnection* connection);
    // Runs under the connection's object lock (the line's or phone's), before a request joins
    // the connection's queue at `*position` (0 the front, CTSPIConnection::kQueueEnd the end);
    // may move it. False refuses the request. The base accepts everything where it is.
    virtual bool CanAddRequest(CTSPIConnection* connection, CTSPIRequest* request,
                               DWORD* position);
    // Runs under the connection's object lock (the line's or phone's): a queued request is being
    // cancelled. Nothing in the base.
    virtual void OnRequestCanceled(CTSPIConnection* connection, CTSPIRequest* request);

    // ---- Data and ticks ------------------------------------------------------------------------

    // Data for the line and the phone of permanent id `permanentId` (either may be absent); for
    // id 0, offered to each line in order until one takes it, then to each phone likewise.
    virtual void ReceiveData(DWORD permanentId, const void* data);
    // One pass of the interval timer: every line, then every phone, not removed, gets its
    // OnTimer. The interval-timer thread runs it every interval; tests run it directly.
    virtual void OnTimer();
    // Sets the tick interval in milliseconds. The first non-zero interval starts the device's
    // one interval-timer thread; 0 pauses the ticks (after the current wait) and a later
    // non-zero interval resumes them on the same thread.
    void SetIntervalTimer(DWORD milliseconds);
    DWORD GetIntervalTimer() const;
    // Whether the interval-timer thread has been started.
    bool IsIntervalTimerStarted() const;
    // Waits at most `milliseconds` until the interval-timer thread has seen interval 0 and
    // waits for a new one; true when it does. For tests and diagnostics.
    bool WaitForIntervalTimerPause(DWORD milliseconds);

    // Sets (on) or clears (off) LINEDEVSTATUSFLAGS_CONNECTED, then LINEDEVSTATUSFLAGS_INSERVICE,
    // on every line, and has each recalculate its features.
    void SetLinesInService(bool on);

    // ---- Identity ------------------------------------------------------------------------------

    DWORD GetProviderID() const { return providerId_; }
    HPROVIDER GetProviderHandle() const { return providerHandle_; }
    ASYNC_COMPLETION GetCompletionCallback() const { return completionProc_; }
    const std::u16string& GetSwitchInfo() const { return switchName_; }

    // Signalled when the device has been destroyed; shared so that the waiter may outlive it.
    std::shared_ptr<platform::Event> GetShutdownEvent() const { return shutdownSignal_.event; }

    // ---- Lines and phones ------------------------------------------------------------------------

    std::size_t GetLineCount();
    std::size_t GetPhoneCount();
    // Null for an index out of range. No reference is added: the device keeps its lines and
    // phones until it is destroyed.
    CTSPILineConnection* GetLineByIndex(std::size_t index);
    CTSPIPhoneConnection* GetPhoneByIndex(std::size_t index);
    // Appends, taking a reference of the device's own.
    void AddLine(CTSPILineConnection* line);
    void AddPhone(CTSPIPhoneConnection* phone);
    // The line (phone) of that permanent id; null when absent.
    CTSPILineConnection* FindLineConnectionByPermanentID(DWORD permanentId);
    CTSPIPhoneConnection* FindPhoneConnectionByPermanentID(DWORD permanentId);
    // The provider's line (phone) of that TAPI device id when it belongs to this device.
    CTSPILineConnection* FindLineByDeviceID(DWORD deviceId);
    CTSPIPhoneConnection* FindPhoneByDeviceID(DWORD deviceId);
    // Moves a line (phone) in the permanent-id map: the entry of `oldId` goes when it is not 0
    // and names this line, and the line is entered under `newId` when it is not 0.
    void MapPermanentLineID(DWORD oldId, DWORD newId, CTSPILineConnection* line);
    void MapPermanentPhoneID(DWORD oldId, DWORD newId, CTSPIPhoneConnection* phone);

    // ---- Call hubs ---------------------------------------------------------------------------------

    // The hub of the call id, made (and kept by the map) when there is none; null for id 0. The
    // caller gets no reference of its own.
    CTSPICallHub* GetOrCreateCallHub(DWORD callId);
    // The same with a reference of the caller's own, taken under the map's mutex. A hub whose
    // last call has left (closed) is replaced by a new one, so a joining call never lands in a
    // hub that is leaving the map.
    RefPtr<CTSPICallHub> AcquireCallHub(DWORD callId);
    // Removes the map's entry for the call id when it names `hub`, and gives back the map's
    // reference.
    void RemoveCallHub(DWORD callId, CTSPICallHub* hub);

    // ---- Agent data -------------------------------------------------------------------------------

    // Appended by the device's start; read by the agent functions. Each entry is returned as a
    // copy, empty for an index out of range.
    void AddAgentGroup(AGENTGROUPENTRY group);
    void AddAgentActivity(AGENTACTIVITYENTRY activity);
    void AddAgentSpecificExtensionID(const AgentExtensionId& id);
    std::size_t GetAgentGroupCount();
    std::size_t GetAgentActivityCount();
    std::size_t GetAgentSpecificExtensionCount();
    std::optional<AGENTGROUPENTRY> GetAgentGroup(std::size_t index);
    std::optional<AGENTACTIVITYENTRY> GetAgentActivity(std::size_t index);
    std::optional<AgentExtensionId> GetAgentSpecificExtensionID(std::size_t index);
    // Whether an activity of that id is listed; its name, empty when none.
    bool DoesAgentActivityExist(DWORD activityId);
    std::u16string GetAgentActivityName(DWORD activityId);

    // ---- Agent proxy (CTSPIDeviceAgentProxy.cpp)
    // ---------------------------------------------------

    // The request ids the agent proxy's requests carry: kProxyRequestIdMark set and a non-zero
    // counter below it, so they are never 0 and never a TAPI request id (TAPI's are positive).
    static constexpr DWORD kProxyRequestIdMark = 0xC0000000u;
    // How long the reader thread pauses when the proxy's queue held only other providers'
    // records, which stay until their own readers take them.
    static constexpr DWORD kForeignRecordsPauseMs = 50;

    // Announces the line's agent-capable addresses to the agent proxy, making the link (and its
    // reader thread) on first use; a line whose addresses support no agent feature is not
    // announced. Traced at trace_level::kAgentProxy.
    void EnableAgentProxy(CTSPILineConnection* line);
    // Whether the link is made.
    bool IsAgentProxyConnected();
    // The functions the proxy's requests run (the TSPI exports unless replaced); set before
    // the link is made.
    void SetAgentProxyFunctions(const AgentProxyFunctions& functions);
    // LINE_AGENTSTATUS of an address as an agent event record; dropped without a link.
    void SendAgentProxyEvent(DWORD lineDeviceId, DWORD addressId, DWORD statusBits, DWORD value);

    // Ends the device's own threads for good and waits for them: the interval timer here; a
    // subclass adds its own (timers, a session's I/O) in an override that calls this one.
    // providerShutdown calls it before it lets go of the device, so that none of those threads
    // ever gives back the last reference and destroys the device under itself. Repeatable.
    virtual void StopThreads();

protected:
    // The agent proxy's reader loop (the reader thread's body): reads records for this device
    // until the device stops, answers requests and PROXY_open, then lets go of the link.
    virtual void RunAgentProxy();
    // One record the proxy sent: PROXY_open, or a request run through the TSPI exports.
    void HandleAgentProxyRecord(std::vector<BYTE> record);
    // Names the switch in the lines' capabilities. Before the lines are made (Init).
    void SetSwitchInfo(std::u16string name) { switchName_ = std::move(name); }
    // Stops the interval-timer thread for good and waits for it. The destructor does so; a
    // subclass whose OnTimer uses its own members calls it first thing in its destructor.
    void StopIntervalTimer();
    // Ends the agent proxy's reader thread for good and waits for it.
    void StopAgentProxy();

private:
    // Init's part with provider data: lines, phones and agent data from the stream.
    void InitFromProviderData(TStream& stream, DWORD lineIdBase, DWORD phoneIdBase,
                              DWORD lineCount, DWORD phoneCount);
    // A new line (phone) of the provider's class, added to the device; null when no factory
    // knows the class.
    RefPtr<CTSPILineConnection> AddLineOfClass(DWORD number, DWORD deviceId);
    RefPtr<CTSPIPhoneConnection> AddPhoneOfClass();
    // Init's part without: lines and phones with their defaults.
    void InitWithDefaults(DWORD lineIdBase, DWORD phoneIdBase, DWORD lineCount,
                          DWORD phoneCount);
    struct AgentProxyLink;
    struct AgentProxyLinkDeleter {
        void operator()(AgentProxyLink* link) const;
    };
    static AgentProxyLink* NewAgentProxyLink();
    // Runs a type-1 record's request; checked against the record's own size first.
    void DispatchProxyRequest(std::vector<BYTE> record);
    // Whether the proxy's request type is answered when its request completes.
    static bool IsAsynchronousProxyRequest(DWORD requestType);
    // A new proxy request id, unique among those waiting; a request answered at completion
    // waits under it from now on.
    DWORD ReserveProxyRequestId(bool answeredAtCompletion);
    // The function of the request waiting under `id` returned: `pending` when it queued the
    // request, whose completion then answers with `record` as the function left it (at once
    // when the completion came first); otherwise the request goes without an answer.
    void FinishProxyRequest(DWORD id, std::vector<BYTE> record, bool pending);
    // Writes the record back to the proxy as the response with `result`.
    void AnswerProxyRequest(std::vector<BYTE> record, LONG result);
    // The interval-timer thread's loop, until the timer is stopped.
    void RunIntervalTimer();
    // The lines and phones, copied under the device's lock.
    std::vector<CTSPILineConnection*> LinesSnapshot();
    std::vector<CTSPIPhoneConnection*> PhonesSnapshot();

    // Declared first so that it is destroyed last: sets the shut-down event after every other
    // member, lines and phones included, is gone.
    struct ShutdownSignal {
        std::shared_ptr<platform::Event> event;
        ~ShutdownSignal() { event->Set(); }
    };
    ShutdownSignal shutdownSignal_;

    DWORD providerId_ = kNoProviderId;
    std::u16string switchName_;
    HPROVIDER providerHandle_ = nullptr;
    ASYNC_COMPLETION completionProc_ = nullptr;

    std::vector<RefPtr<CTSPILineConnection>> lines_;    // guarded by the device's lock
    std::vector<RefPtr<CTSPIPhoneConnection>> phones_;  // guarded by the device's lock

    AgentGroupList agentGroups_;                    // guarded by the device's lock
    std::vector<AGENTACTIVITYENTRY> agentActivities_;  // guarded by the device's lock
    std::vector<AgentExtensionId> agentExtensions_;    // guarded by the device's lock

    std::mutex mapsMutex_;  // a leaf
    std::map<DWORD, CTSPILineConnection*> linesByPermanentId_;    // guarded by mapsMutex_
    std::map<DWORD, CTSPIPhoneConnection*> phonesByPermanentId_;  // guarded by mapsMutex_
    std::map<DWORD, CTSPICallHub*> callHubs_;  // one reference each; guarded by mapsMutex_

    // The agent-proxy link, its reader thread and the records of the proxy's outstanding
    // requests (their own leaf mutexes; see CTSPIDeviceAgentProxy.cpp).
    std::unique_ptr<AgentProxyLink, AgentProxyLinkDeleter> agentProxy_;

    mutable std::mutex timerMutex_;
    std::condition_variable timerChanged_;
    DWORD timerInterval_ = 0;  // guarded by timerMutex_
    bool timerStopping_ = false;  // guarded by timerMutex_
    bool timerPaused_ = false;    // guarded by timerMutex_
    platform::Thread timerThread_;  // started and joined under timerMutex_'s rules above
};
