// The common base of lines and phones.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "framework/CTSPIBaseObject.h"
#include "framework/DeviceClassEntry.h"
#include "framework/ObjectLockGuard.h"
#include "framework/RefPtr.h"
#include "framework/RequestTypes.h"
#include "platform/Types.h"

class CTSPICallAppearance;
class CTSPIDevice;
class CTSPIRequest;
struct VARSTRING;

// What lines and phones share: the owning device, the TAPI device id under which the provider
// object's line or phone map knows the connection, the removed flags, the negotiated TSPI and
// extension versions, the device classes lineGetID answers, and the queue of asynchronous
// requests with the dispatch of its head request through the class's request-handler table.
//
// Lifetime: Init registers the connection with the provider object and with the live-object
// table (so that TAPI may reach it by device id and handle); the destructor unregisters it from
// both. The queue holds one reference on each queued request and gives it back when the request
// leaves the queue.
//
// Thread-safe: the device id, flags and versions are atomic; the device is set once by Init.
// The connection's own lock guards the queue, the extension-version record and the request
// states' move to started; it is taken before a request's lock, never after (lock order in
// docs/DESIGN.md), and is not held while a handler, a completion hook or TAPI's completion
// callback runs. TAPI's threads queue requests; the server-message threads and the interval
// timer thread run ReceiveData. Any thread may complete a request: each request is completed
// once, whichever thread and route (CompleteRequest, CompleteMatchingRequests) gets there
// first.
class CTSPIConnection : public CTSPIBaseObject {
public:
    enum class Kind { kLine, kPhone };

    // Connection flags.
    static constexpr DWORD kRemoved = 0x1;         // refused by the TSPI handle checks
    static constexpr DWORD kRemovePending = 0x2;   // removed once closed
    static constexpr DWORD kNoDeviceId = 0xFFFFFFFFu;

    // InsertRequest position: after every queued request.
    static constexpr DWORD kQueueEnd = 0xFFFFFFFFu;
    // The result of every request still queued when its line or phone closes.
    static constexpr LONG kQueueClosedResult = -17;

    // ---- Request-handler tables ---------------------------------------------------------------
    //
    // A line or phone class names, per request type, the member that runs a request of that
    // type: it gets the request and the data of the pass (a server message, or null for a
    // timer tick or the request's start) and returns true when it consumed the data. A row
    // without a handler completes its request with success at once; a type without a row fails.
    using RequestHandler = bool (*)(CTSPIConnection& connection, CTSPIRequest* request,
                                    const void* data);
    struct RequestMapEntry {
        RequestType type;  // kEndOfRequestMap ends the table
        RequestHandler handler;
    };
    static constexpr RequestType kEndOfRequestMap = RequestType{0};
    using RequestHandlerMap = std::map<RequestType, RequestHandler>;

    // The RequestHandler that calls `Member` on a connection of class `Line`:
    //   {RequestType::kHold, &CTSPIConnection::Handler<MyLine, &MyLine::OnHold>}
    template <typename Line, bool (Line::*Member)(CTSPIRequest*, const void*)>
    static bool Handler(CTSPIConnection& connection, CTSPIRequest* request, const void* data) {
        return (static_cast<Line&>(connection).*Member)(request, data);
    }
    // The map of a table's rows up to kEndOfRequestMap; a later row of a type replaces an
    // earlier one. Empty for a null table.
    static RequestHandlerMap BuildRequestHandlerMap(const RequestMapEntry* table);

    explicit CTSPIConnection(Kind kind);
    // Every request still queued is woken with kQueueClosedResult and released (without hooks:
    // the subclass parts are gone).
    ~CTSPIConnection() override;

    // Joins the device and registers under `deviceId`.
    void Init(CTSPIDevice* device, DWORD deviceId);

    Kind GetKind() const { return kind_; }
    bool IsLine() const { return kind_ == Kind::kLine; }
    bool IsPhone() const { return kind_ == Kind::kPhone; }
    CTSPIDevice* GetDeviceInfo() const { return device_; }
    DWORD GetDeviceID() const { return deviceId_.load(std::memory_order_acquire); }
    // The new TAPI device id TAPI assigns (providerCreateLineDevice, providerCreatePhoneDevice):
    // traced, stored, and the connection re-registered under it.
    virtual void SetDeviceID(DWORD deviceId);

    // The permanent id TAPI's user-interface requests ask for; subclasses give their own.
    virtual DWORD GetPermanentDeviceID() const;

    // How many addresses the connection has; TAPI's address ids are indexes below it. Only a
    // line class with address objects has any, so the base (and every phone) has none and
    // refuses every address id.
    virtual DWORD GetAddressCount() const;

    DWORD GetFlags() const { return flags_.load(std::memory_order_acquire); }
    void SetFlags(DWORD flags) { flags_.fetch_or(flags, std::memory_order_acq_rel); }
    bool IsDeleted() const { return (GetFlags() & kRemoved) != 0; }

    // The connection's name (empty until set), read and changed under its lock.
    std::u16string GetName();
    void SetName(std::u16string name);

    // ---- Versions -----------------------------------------------------------------------------

    // Agrees a TSPI version for this connection: the provider's own, or `high` when that is
    // lower and still a version this framework speaks. 0 or LINEERR_INCOMPATIBLEAPIVERSION.
    virtual LONG NegotiateTSPIVersion(DWORD low, DWORD high, DWORD* version);
    DWORD GetNegotiatedVersion() const { return negotiatedVersion_.load(); }
    void SetNegotiatedVersion(DWORD version) { negotiatedVersion_.store(version); }

    // Offers extensions: versions from `low` to `high` under the 16-byte `extensionId`. A
    // connection that never calls it offers none.
    void SetExtensionVersionInfo(DWORD low, DWORD high, const std::array<DWORD, 4>& extensionId);
    // The extension version for `tspiVersion` (which must be the negotiated one): the selected
    // one when it lies in [low, high], else the highest supported, capped at `high`.
    virtual LONG NegotiateExtVersion(DWORD tspiVersion, DWORD low, DWORD high, DWORD* extVersion);
    // Selects a supported extension version; 0 deselects.
    virtual LONG SelectExtVersion(DWORD extVersion);
    DWORD GetSelectedExtVersion();
    // The extension id, or four zero words without extensions. Always 0.
    virtual LONG GetExtensionID(DWORD tspiVersion, std::array<DWORD, 4>* extensionId);

    // ---- Device classes -------------------------------------------------------------------------

    // lineGetID for the connection: the entry of that (lower-case) class, or
    // LINEERR_INVALDEVICECLASS (PHONEERR_INVALDEVICECLASS for a phone).
    virtual LONG GetID(std::u16string_view deviceClass, VARSTRING* deviceId, HANDLE targetProcess);
    bool AddDeviceClass(std::u16string_view name, std::span<const BYTE> data);
    bool AddDeviceClass(std::u16string_view name, DWORD value);
    std::optional<DEVICECLASSENTRY> FindDeviceClass(std::u16string_view name);
    // The names of the connection's device classes, in map order.
    std::vector<std::u16string> GetDeviceClassNames();
    // Guarded by the provider's critical section: change it through the provider object.
    DeviceClassMap& DeviceClasses() { return deviceClasses_; }

    // Dialog data for the connection from its user-interface library or one of its dialog
    // instances (TSPI_providerGenericDialogData). The base accepts and ignores it: 0.
    virtual LONG GenericDialogData(void* params, DWORD size);

    // ---- Opening towards the device -------------------------------------------------------------

    virtual bool OpenDevice();
    virtual bool CloseDevice();

    // ---- The request queue ----------------------------------------------------------------------

    // Queues a new request; the queue takes over the reference moved in. A lineDropCall goes
    // after the started requests and before the waiting ones, every other type to the end; the
    // device may move or refuse it (CanAddRequest). Placement is decided and applied in one
    // step under the connection's lock. A request that became the head starts before this
    // returns. False (the request released) for a null or refused request: the caller reports
    // its own error.
    [[nodiscard]] bool QueueRequest(RefPtr<CTSPIRequest> request);

    // Under the connection's lock, inserts at `position` and takes over the caller's reference
    // (QueueRequest's): 0 the front (true); kQueueEnd or any position past the end appends
    // (true only when the queue was empty); any other position goes before the entry at that
    // index (false). True means the request became the head.
    virtual bool InsertRequest(CTSPIRequest* request, DWORD position);

    // Runs one pass: the head request (started first when it was waiting) through
    // DispatchRequest with `data`. Data its handler does not consume, or that arrives with no
    // request queued, goes to OnUnsolicitedMessage. Requests whose predecessor completed during
    // the pass start within the same pass, one after another. True when the data was consumed.
    virtual bool ReceiveData(const void* data);

    // Runs the request's handler from the class's handler map. A type without a row completes
    // with LINEERR_OPERATIONFAILED (PHONEERR_OPERATIONFAILED on a phone), a row without a
    // handler with success; both return false. Otherwise the handler's result.
    virtual bool DispatchRequest(CTSPIRequest* request, const void* data);

    // Data no request consumed. False in the base.
    virtual bool OnUnsolicitedMessage(const void* data);

    // Completes a request: stores the result, runs the completion hooks of the connection and
    // the call, OnFailure for a non-zero result, wakes the waiters and, when `tellTapi` and
    // TAPI has not been told of the request (and its id is not 0), reports it through the
    // device's OnAsynchRequestComplete. With `remove` the request becomes REQSTATE_COMPLETED,
    // leaves the queue and the queue's reference is released; when it was the head, the next
    // request starts. A request already completed is left alone, so racing completions of one
    // request complete it once. The caller must hold a reference on the request (a handler's
    // pass does).
    void CompleteRequest(CTSPIRequest* request, LONG result, bool tellTapi = true,
                         bool remove = true);

    // Completes every queued request, other than `skip`, that IsMatchingRequest accepts with
    // `result`: each is taken out of the queue under the connection's lock (OnRequestCanceled
    // told first unless it is in state REQSTATE_STARTED); then, without the lock, TAPI hears of
    // it unless it was told already (id not 0), and the hooks, OnFailure and the waiters run as in
    // CompleteRequest. `type` is a request type or kAnyRequestType; `call` null matches any.
    void CompleteMatchingRequests(CTSPICallAppearance* call, std::int32_t type, LONG result,
                                  bool onlyNotStarted, CTSPIRequest* skip);

    // What the line's and phone's Close do with their queue: every queued request completes
    // with kQueueClosedResult.
    void CompleteAllRequestsOnClose();

    // The first queued request of `type` (of `call` when one is given), with a reference.
    [[nodiscard]] RefPtr<CTSPIRequest> FindRequest(CTSPICallAppearance* call, RequestType type);
    // The head of the queue, with a reference; empty when the queue is empty.
    [[nodiscard]] RefPtr<CTSPIRequest> GetCurrentRequest();
    std::size_t GetRequestCount();

    // Under the connection's lock, unlinks the request (queued once at most) and returns how
    // many entries went (0 or 1); the caller takes over the queue's reference.
    std::size_t RemoveRequest(CTSPIRequest* request);

    // Returns once no lineDropCall of the call (of any call for null) is queued. Never waits
    // with the connection's lock held.
    void WaitForPendingDrops(CTSPICallAppearance* call);

    // The request's result once completed, waiting at most `milliseconds`; -1 on time-out.
    virtual LONG WaitForRequest(CTSPIRequest* request, DWORD milliseconds);

    // Runs under the connection's object lock (held by QueueRequest): asks the device
    // (CTSPIDevice::CanAddRequest). An override must not wait for a request nor call TAPI.
    virtual bool CanAddRequest(CTSPIRequest* request, DWORD* position);
    // Runs under the connection's object lock (held by CompleteMatchingRequests): tells the
    // device (CTSPIDevice::OnRequestCanceled). An override must not wait for a request nor call
    // TAPI.
    virtual void OnRequestCanceled(CTSPIRequest* request);
    // Called once per completion of a request queued here, with no lock held. Nothing in the
    // base.
    virtual void OnRequestComplete(CTSPIRequest* request, LONG result);
    // What the partner rules of IsMatchingRequest ask for besides their answer: calls to set
    // IDLE and calls to detach from their related calls. CompleteMatchingRequests carries them
    // out after it has released the connection's lock (they tell TAPI), before it completes the
    // requests it took.
    struct MatchFollowUps {
        std::vector<RefPtr<CTSPICallAppearance>> setIdle;
        std::vector<RefPtr<CTSPICallAppearance>> detach;
    };
    // Whether a queued request belongs to `call` (any call for null), is of `type` (any for
    // kAnyRequestType) and, with `onlyNotStarted`, has not started. A request of a conference
    // or transfer type also answers for its partner calls (RequestPartners.cpp). Called under
    // the connection's lock: it changes nothing but the request's memory of its partners and
    // leaves what must tell TAPI in `followUps`.
    virtual bool IsMatchingRequest(CTSPIRequest* request, CTSPICallAppearance* call,
                                   std::int32_t type, bool onlyNotStarted,
                                   MatchFollowUps& followUps);
    // One interval tick. Nothing in the base.
    virtual void OnTimer();

    // The class's request table (ended by kEndOfRequestMap) and, optionally, the map built
    // from it once (BuildRequestHandlerMap into a static of the class); without a map the table
    // is searched. Both null in the base, which runs no request type.
    virtual const RequestMapEntry* GetRequestMap() const;
    virtual const RequestHandlerMap* GetRequestHandlerMap() const;

protected:
    // The negotiated TSPI version or, while none is agreed, the provider's (TAPI 3.0 without a
    // provider): the version a status structure is built for.
    DWORD VersionOrProvider() const;

    // The texts that a line's and a phone's capabilities both carry.
    struct CapsTexts {
        std::u16string providerInfo;          // the provider's name
        std::u16string switchInfo;            // the device's switch information
        std::u16string name;                  // the connection's name
        std::vector<std::u16string> classes;  // its device-class names
    };
    // Read with the connection's lock held, so that they and the caller's own fields form one
    // snapshot.
    CapsTexts ReadCapsTextsLockHeld();

    // A copy of a member that the connection's lock guards, taken under the lock.
    template <typename T>
    T CopyUnderLock(const T& guarded) {
        const ObjectLockGuard guard(this);
        return guarded;
    }

private:
    // Stores the device id and moves the connection's registration to it.
    void RegisterDeviceID(DWORD deviceId);
    // The handler row of a type: empty without a row, null for a row without a handler.
    std::optional<RequestHandler> FindRequestHandler(RequestType type) const;

    struct ExtensionVersionInfo {
        DWORD low;
        DWORD selected;
        DWORD high;
        std::array<DWORD, 4> extensionId;
    };

    // The position of a new lineDropCall: after the requests that have started.
    DWORD DropPositionLockHeld() const;
    // The head, moved to REQSTATE_STARTED when it was waiting, with a reference.
    RefPtr<CTSPIRequest> StartCurrentRequest();
    std::size_t RemoveRequestLockHeld(CTSPIRequest* request);
    // Reports a completion to TAPI through the device.
    void TellTapi(CTSPIRequest* request, LONG result);
    // After the head completed: the next request starts, within the running pass when this
    // thread is inside ReceiveData of this connection, else through ReceiveData(null).
    void StartNextRequest();

    const Kind kind_;
    CTSPIDevice* device_ = nullptr;  // the device owns the connection, never the reverse
    std::atomic<DWORD> deviceId_{kNoDeviceId};
    std::atomic<DWORD> flags_{0};
    std::atomic<DWORD> negotiatedVersion_{0};
    std::u16string name_;                                      // guarded by the lock
    std::unique_ptr<ExtensionVersionInfo> extensionVersions_;  // guarded by the lock
    std::list<CTSPIRequest*> requests_;  // guarded by the lock; one reference each
    DeviceClassMap deviceClasses_;
};
