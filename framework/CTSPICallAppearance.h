// A call as the framework knows it.
#pragma once

#include <atomic>
#include <string_view>

#include "framework/CTSPIBaseObject.h"
#include "framework/DeviceClassEntry.h"
#include "platform/Types.h"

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

private:
    std::atomic<CallType> callType_{CallType::kNormal};
    std::atomic<DWORD> callId_{0};
    std::atomic<DWORD> flags_{0};
    DeviceClassMap deviceClasses_;
};
