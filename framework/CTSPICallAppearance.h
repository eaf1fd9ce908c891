// A call as the framework knows it.
#pragma once

#include <atomic>
#include <string_view>

#include "framework/CTSPIBaseObject.h"
#include "framework/DeviceClassEntry.h"
#include "framework/DialableAddress.h"
#include "platform/Types.h"
#include "tapi/TapiTypes.h"

class CTSPIAddressInfo;
class CTSPIConferenceCall;
class CTSPILineConnection;
class CTSPIRequest;
struct VARSTRING;

// A call: its call id, its deleted flag, the device classes lineGetID answers for it, and its
// part in the provider's timed-call and deleted-call lists.
//
// Lifetime: Init makes the call reachable by handle (live-object table). The last Release does
// not delete the call: FinalRelease takes it out of the live-object table and hands it to the
// provider's deleted-call list, from which the library timer thread deletes it after a delay.
//
// Thread-safe: call id and flags are atomic; the device-class map is guarded by the provider's
// critical section (see CServiceProvider).
class CTSPICallAppearance : public CTSPIBaseObject {
public:
    static constexpr DWORD kDeleted = 0x2;  // call flag: refused by the TSPI handle checks

    // What the call stands for.
    enum class CallType : DWORD { kNormal = 1, kConference = 2, kConsultation = 3 };

    CTSPICallAppearance();
    ~CTSPICallAppearance() override;

    // Interface
    void FinalRelease() override;

    // Makes the call reachable by its handle.
    void Init(DWORD callId);

    DWORD GetCallID() const { return callId_.load(std::memory_order_acquire); }
    DWORD GetFlags() const { return flags_.load(std::memory_order_acquire); }
    void SetFlags(DWORD flags) { flags_.fetch_or(flags, std::memory_order_acq_rel); }
    bool IsDeleted() const { return (GetFlags() & kDeleted) != 0; }

    // Called by the library timer thread while it holds the provider's critical section, for a
    // call on the timed-call list; true takes the call off the list. An override may only try
    // the call's lock (0 ms) and must skip the tick when that fails. The base has nothing to
    // time and asks to leave the list.
    virtual bool OnInternalTimer();

    // lineGetID for the call: the entry of that (lower-case) class, or LINEERR_INVALDEVICECLASS.
    virtual LONG GetID(std::u16string_view deviceClass, VARSTRING* deviceId, HANDLE targetProcess);

    DeviceClassMap& DeviceClasses() { return deviceClasses_; }

    CallType GetCallType() const { return callType_.load(std::memory_order_acquire); }
    void SetCallType(CallType type) { callType_.store(type, std::memory_order_release); }

    // Called once per completion of a request that concerns this call, on the completing
    // thread, with no lock held. Nothing in the base.
    virtual void OnRequestComplete(CTSPIRequest* request, LONG result);

    // ---- The call on its address ---------------------------------------------------------------
    // Joins `address` (which lists the call and holds its reference) with what a new call of
    // the address starts with, and makes the call reachable by its handle.
    virtual void Init(CTSPIAddressInfo* address, DWORD bearerMode, DWORD rate,
                      DWORD callParamFlags, DWORD origin, DWORD reason, DWORD trunk,
                      DWORD completionId);
    CTSPIAddressInfo* GetAddressOwner() const { return address_.load(std::memory_order_acquire); }
    CTSPILineConnection* GetLineOwner() const;
    HTAPICALL GetCallHandle() const { return htCall_.load(std::memory_order_acquire); }
    void SetCallHandle(HTAPICALL htCall) { htCall_.store(htCall, std::memory_order_release); }
    // LINECALLSTATE_ value; 0 before the first state.
    DWORD GetCallState() const { return callState_.load(std::memory_order_acquire); }
    // The call-state setter: the address's OnPreCallStateChange, the state stored, then the
    // address's OnCallStateChange. Nothing for the same state.
    virtual void SetCallState(DWORD state, DWORD mode = 0, DWORD mediaMode = 0,
                              bool tellTapi = true);
    // The call's LINECALLFEATURE_ and LINECALLFEATURE2_ bits.
    DWORD GetCallFeatures() const { return callFeatures_.load(std::memory_order_acquire); }
    DWORD GetCallFeatures2() const { return callFeatures2_.load(std::memory_order_acquire); }
    void SetCallFeatures(DWORD features) { callFeatures_.store(features); }
    void SetCallFeatures2(DWORD features) { callFeatures2_.store(features); }
    // Recomputes the call's features for `state` (0: the current one). Nothing in the base.
    virtual void RecalcCallFeatures(DWORD state);
    // The consultation partner (not referenced: each detaches before it goes).
    CTSPICallAppearance* GetAttachedCall() const { return attached_.load(); }
    virtual void AttachCall(CTSPICallAppearance* call);
    virtual void DetachCall();
    // A related call changed state. Nothing in the base.
    virtual void OnRelatedCallStateChange(CTSPICallAppearance* call, DWORD state,
                                          DWORD oldState);
    CTSPIConferenceCall* GetConferenceOwner() const { return conference_.load(); }
    void SetConferenceOwner(CTSPIConferenceCall* conference) { conference_.store(conference); }
    // linePickup and lineUnpark for this call: queue the request on the line; the request id
    // when queued, LINEERR_OPERATIONFAILED when refused.
    virtual LONG Pickup(DRV_REQUESTID requestId, const DialAddressList& destination,
                        std::u16string_view groupId);
    virtual LONG Unpark(DRV_REQUESTID requestId, const DialAddressList& destination);

private:
    std::atomic<CTSPIAddressInfo*> address_{nullptr};
    std::atomic<HTAPICALL> htCall_{nullptr};
    std::atomic<DWORD> callState_{0};
    std::atomic<DWORD> callFeatures_{0};
    std::atomic<DWORD> callFeatures2_{0};
    std::atomic<CTSPICallAppearance*> attached_{nullptr};
    std::atomic<CTSPIConferenceCall*> conference_{nullptr};
    std::atomic<CallType> callType_{CallType::kNormal};
    std::atomic<DWORD> callId_{0};
    std::atomic<DWORD> flags_{0};
    DeviceClassMap deviceClasses_;
};
