// The common base of lines and phones.
#pragma once

#include <atomic>

#include "framework/CTSPIBaseObject.h"
#include "framework/DeviceClassEntry.h"
#include "platform/Types.h"

class CTSPIDevice;
struct VARSTRING;

// What lines and phones share: the owning device, the TAPI device id under which the provider
// object's line or phone map knows the connection, the removed flags and the negotiated TSPI
// version, and the device classes lineGetID answers.
//
// Lifetime: Init registers the connection with the provider object and with the live-object
// table (so that TAPI may reach it by device id and handle); the destructor unregisters it from
// both. Thread-safe: the device id and flags are atomic; the device is set once by Init.
class CTSPIConnection : public CTSPIBaseObject {
public:
    enum class Kind { kLine, kPhone };

    // Connection flags.
    static constexpr DWORD kRemoved = 0x1;         // refused by the TSPI handle checks
    static constexpr DWORD kRemovePending = 0x2;   // removed once closed
    static constexpr DWORD kNoDeviceId = 0xFFFFFFFFu;

    explicit CTSPIConnection(Kind kind);
    ~CTSPIConnection() override;

    // Joins the device and registers under `deviceId`.
    void Init(CTSPIDevice* device, DWORD deviceId);

    Kind GetKind() const { return kind_; }
    bool IsLine() const { return kind_ == Kind::kLine; }
    CTSPIDevice* GetDeviceInfo() const { return device_; }
    DWORD GetDeviceID() const { return deviceId_.load(std::memory_order_acquire); }
    // Re-registers the connection under a new TAPI device id.
    void SetDeviceID(DWORD deviceId);

    // The permanent id TAPI's user-interface requests ask for; subclasses give their own.
    virtual DWORD GetPermanentDeviceID() const;

    // How many addresses the connection has; TAPI's address ids are indexes below it. Only a
    // line class with address objects has any, so the base (and every phone) has none and
    // refuses every address id.
    virtual DWORD GetAddressCount() const;

    DWORD GetFlags() const { return flags_.load(std::memory_order_acquire); }
    void SetFlags(DWORD flags) { flags_.fetch_or(flags, std::memory_order_acq_rel); }
    bool IsDeleted() const { return (GetFlags() & kRemoved) != 0; }

    // Agrees a TSPI version for this connection: the provider's own, or `high` when that is
    // lower and still a version this framework speaks. 0 or LINEERR_INCOMPATIBLEAPIVERSION.
    virtual LONG NegotiateTSPIVersion(DWORD low, DWORD high, DWORD* version);
    DWORD GetNegotiatedVersion() const { return negotiatedVersion_.load(); }

    // lineGetID for the connection: the entry of that (lower-case) class, or
    // LINEERR_INVALDEVICECLASS (PHONEERR_INVALDEVICECLASS for a phone).
    virtual LONG GetID(std::u16string_view deviceClass, VARSTRING* deviceId, HANDLE targetProcess);
    // Guarded by the provider's critical section: change it through the provider object.
    DeviceClassMap& DeviceClasses() { return deviceClasses_; }

private:
    const Kind kind_;
    CTSPIDevice* device_ = nullptr;  // the device owns the connection, never the reverse
    std::atomic<DWORD> deviceId_{kNoDeviceId};
    std::atomic<DWORD> flags_{0};
    std::atomic<DWORD> negotiatedVersion_{0};
    DeviceClassMap deviceClasses_;
};
