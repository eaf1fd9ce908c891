/*
 * Implements the base shared by lines and phones. It covers registration under a TAPI device id
 * with the provider object and the live-object table, the connection's name, TSPI and extension
 * version negotiation, device-class lookups handled by the provider, and opening and closing
 * through the owning device. Init must run first: it stores the device and registers the
 * connection. SetDeviceID moves the registration to a new id, and the destructor undoes both and
 * wakes every request still queued. The device id and negotiated version are atomics; the name and
 * extension record are read and changed under the connection's lock.
 */
#include "framework/CTSPIConnection.h"

#include <cstring>
#include <utility>

#include "framework/CServiceProvider.h"
#include "framework/CTSPIDevice.h"
#include "framework/CTSPIRequest.h"
#include "framework/LiveObjectTable.h"
#include "framework/ObjectLockGuard.h"
#include "framework/Trace.h"
#include "tapi/Tapi.h"

CTSPIConnection::CTSPIConnection(Kind kind) : kind_(kind) {}

CTSPIConnection::~CTSPIConnection() {
    LiveObjectTable::Instance().Remove(this);
    // Nothing runs the queue any more: wake whoever still waits for a request, then let go.
    for (CTSPIRequest* request : requests_) {
        request->result_.store(kQueueClosedResult, std::memory_order_release);
        request->SignalWaiters();
        request->Release();
    }
    requests_.clear();
    const DWORD deviceId = GetDeviceID();
    // A connection that never registered still holds kNoDeviceId and has nothing to unregister.
    if (deviceId == kNoDeviceId) return;
    if (CServiceProvider* provider = GetSP()) provider->UnregisterConnection(deviceId, this);
}

void CTSPIConnection::Init(CTSPIDevice* device, DWORD deviceId) {
    // The device is stored before registering, and the live-object table entry is added last, once
    // the id is in place.
    device_ = device;
    RegisterDeviceID(deviceId);
    LiveObjectTable::Instance().Add(this);
}

void CTSPIConnection::SetDeviceID(DWORD deviceId) {
    Trace(trace_level::kDeviceIds, u"Connection <0x%lx> changing device id to %ld\n",
          static_cast<const void*>(this), deviceId);
    RegisterDeviceID(deviceId);
}

void CTSPIConnection::RegisterDeviceID(DWORD deviceId) {
    // The exchange yields the previous id in one step. Example: moving from 5 to 7 unregisters 5,
    // then registers 7. Without a provider, only the id is stored.
    const DWORD previous = deviceId_.exchange(deviceId, std::memory_order_acq_rel);
    CServiceProvider* provider = GetSP();
    if (provider == nullptr) return;
    if (previous != kNoDeviceId) provider->UnregisterConnection(previous, this);
    provider->RegisterConnection(deviceId, this);
}

std::u16string CTSPIConnection::GetName() {
    const ObjectLockGuard guard(this);
    return name_;
}

void CTSPIConnection::SetName(std::u16string name) {
    const ObjectLockGuard guard(this);
    name_ = std::move(name);
}

DWORD CTSPIConnection::GetPermanentDeviceID() const { return 0; }

DWORD CTSPIConnection::GetAddressCount() const { return 0; }

LONG CTSPIConnection::NegotiateTSPIVersion(DWORD low, DWORD high, DWORD* version) {
    if (version == nullptr) return LINEERR_INVALPARAM;
    DWORD agreed = TAPI_CURRENT_VERSION;
    // Example: TAPI offers [1.0, 2.0] and the current version is 3.0, so the connection agrees
    // 2.0. An offer whose low end is above the current version, or a reversed range, fails. The
    // stored version changes only on success.
    if (low > high || agreed < low) return LINEERR_INCOMPATIBLEAPIVERSION;
    if (high < agreed) {
        if (high < TAPI_VERSION1_0) return LINEERR_INCOMPATIBLEAPIVERSION;
        agreed = high;
    }
    *version = agreed;
    negotiatedVersion_.store(agreed);
    return 0;
}

DWORD CTSPIConnection::VersionOrProvider() const {
    const DWORD version = GetNegotiatedVersion();
    // Zero means that no TSPI version has been negotiated yet.
    if (version != 0) return version;
    const CServiceProvider* provider = GetSP();
    return provider != nullptr ? provider->GetProviderVersion() : TAPI_VERSION3_0;
}

void CTSPIConnection::SetExtensionVersionInfo(DWORD low, DWORD high,
                                              const std::array<DWORD, 4>& extensionId) {
    const ObjectLockGuard guard(this);
    // Offering extensions anew always resets the selected version to 0.
    extensionVersions_ = std::make_unique<ExtensionVersionInfo>(
        ExtensionVersionInfo{.low = low, .selected = 0, .high = high, .extensionId = extensionId});
}

LONG CTSPIConnection::NegotiateExtVersion(DWORD tspiVersion, DWORD low, DWORD high,
                                          DWORD* extVersion) {
    if (extVersion == nullptr) return LINEERR_INVALPARAM;
    *extVersion = 0;
    const DWORD negotiated = GetNegotiatedVersion();
    // Before any negotiation, the TSPI version must equal the provider's constant.
    const DWORD expected = negotiated != 0 ? negotiated : CServiceProvider::kProviderVersion;
    if (tspiVersion != expected) return LINEERR_INCOMPATIBLEAPIVERSION;
    const ObjectLockGuard guard(this);
    if (!extensionVersions_) return LINEERR_OPERATIONUNAVAIL;
    if (low > high) return LINEERR_INCOMPATIBLEEXTVERSION;
    const ExtensionVersionInfo& info = *extensionVersions_;
    // A selected version wins whenever it lies in [low, high]. Example: with 4 selected, an ask
    // for [1, 3] fails with INCOMPATIBLEEXTVERSION.
    if (info.selected != 0) {
        if (info.selected < low || info.selected > high) return LINEERR_INCOMPATIBLEEXTVERSION;
        *extVersion = info.selected;
        return 0;
    }
    if (low > info.high || high < info.low) return LINEERR_INCOMPATIBLEAPIVERSION;
    *extVersion = info.high < high ? info.high : high;
    return 0;
}

LONG CTSPIConnection::SelectExtVersion(DWORD extVersion) {
    const ObjectLockGuard guard(this);
    if (!extensionVersions_) return LINEERR_OPERATIONUNAVAIL;
    ExtensionVersionInfo& info = *extensionVersions_;
    // 0 is always accepted and deselects; any other version must lie within the offered [low,
    // high].
    if ((extVersion != 0 && extVersion < info.low) || extVersion > info.high) {
        return LINEERR_INCOMPATIBLEEXTVERSION;
    }
    info.selected = extVersion;
    return 0;
}

DWORD CTSPIConnection::GetSelectedExtVersion() {
    const ObjectLockGuard guard(this);
    return extensionVersions_ ? extensionVersions_->selected : 0;
}

LONG CTSPIConnection::GetExtensionID(DWORD /*tspiVersion*/, std::array<DWORD, 4>* extensionId) {
    if (extensionId == nullptr) return LINEERR_INVALPARAM;
    const ObjectLockGuard guard(this);
    *extensionId = extensionVersions_ ? extensionVersions_->extensionId : std::array<DWORD, 4>{};
    return 0;
}

LONG CTSPIConnection::GetID(std::u16string_view deviceClass, VARSTRING* deviceId,
                            HANDLE targetProcess) {
    // The not-found code matches the connection's kind.
    const LONG notFound = IsLine() ? LINEERR_INVALDEVICECLASS : PHONEERR_INVALDEVICECLASS;
    CServiceProvider* provider = GetSP();
    if (provider == nullptr) return notFound;
    return provider->CopyDeviceClass(deviceClasses_, deviceClass, deviceId, targetProcess,
                                     notFound);
}

bool CTSPIConnection::AddDeviceClass(std::u16string_view name, std::span<const BYTE> data) {
    CServiceProvider* provider = GetSP();
    // The provider pointer is fetched before the lock is taken; the provider then changes the map
    // under the connection's lock.
    if (provider == nullptr) return false;
    const ObjectLockGuard guard(this);
    return provider->AddDeviceClass(deviceClasses_, name, data);
}

bool CTSPIConnection::AddDeviceClass(std::u16string_view name, DWORD value) {
    BYTE bytes[sizeof(DWORD)];
    // Stores the DWORD's four bytes in memory order as the class's data.
    std::memcpy(bytes, &value, sizeof(value));
    return AddDeviceClass(name, std::span<const BYTE>(bytes));
}

std::optional<DEVICECLASSENTRY> CTSPIConnection::FindDeviceClass(std::u16string_view name) {
    CServiceProvider* provider = GetSP();
    if (provider == nullptr) return std::nullopt;
    const ObjectLockGuard guard(this);
    return provider->FindDeviceClass(deviceClasses_, name);
}

std::vector<std::u16string> CTSPIConnection::GetDeviceClassNames() {
    CServiceProvider* provider = GetSP();
    if (provider == nullptr) return {};
    const ObjectLockGuard guard(this);
    return provider->DeviceClassNames(deviceClasses_);
}

CTSPIConnection::CapsTexts CTSPIConnection::ReadCapsTextsLockHeld() {
    const CServiceProvider* provider = GetSP();
    // The provider's and device's texts are empty when these are missing; the name and class names
    // are read through the same getters callers use.
    return {
        .providerInfo = provider != nullptr ? provider->GetProviderName() : std::u16string(),
        .switchInfo = device_ != nullptr ? device_->GetSwitchInfo() : std::u16string(),
        .name = GetName(),
        .classes = GetDeviceClassNames(),
    };
}

LONG CTSPIConnection::GenericDialogData(void* /*params*/, DWORD /*size*/) { return 0; }

// Without a device, opening and closing both report false.
bool CTSPIConnection::OpenDevice() { return device_ != nullptr && device_->OpenConnection(this); }

bool CTSPIConnection::CloseDevice() {
    return device_ != nullptr && device_->CloseConnection(this);
}
