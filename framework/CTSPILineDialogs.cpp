// The line's dialog instances, its media-service-provider class id and its call-hub tracking.
#include <algorithm>
#include <cstring>

#include "framework/CServiceProvider.h"
#include "framework/CTSPIDevice.h"
#include "framework/CTSPILineConnection.h"
#include "framework/CTSPIPhoneConnection.h"
#include "framework/DialogInstance.h"
#include "framework/LiveObjectTable.h"
#include "framework/ObjectLockGuard.h"
#include "tapi/TapiLineConstants.h"
#include "tapi/TapiMessages.h"
#include "tapi/TapiResults.h"

namespace {

// Full size: the least dwTotalSize accepted, and the size reported back.
constexpr DWORD kTrackingInfoSize = sizeof(LINECALLHUBTRACKINGINFO);

// Byte comparison with a value-initialised GUID; MSPIdentify and SetMSPGuid treat such an id as
// none set.
bool IsZero(const GUID& id) {
    static constexpr GUID kZero{};
    return std::memcmp(&id, &kZero, sizeof id) == 0;
}

}  // namespace

// ---- Dialog instances --------------------------------------------------------------------------

HDRVDIALOGINSTANCE CTSPILineConnection::CreateDialogInstance(DRV_REQUESTID requestId,
                                                             const void* params, DWORD size) {
    // Needs the provider's line-create callback and a device; without either it returns null
    // before any record is made.
    const CServiceProvider* provider = GetSP();
    const CTSPIDevice* device = GetDeviceInfo();
    const LINEEVENT create = provider != nullptr ? provider->GetLineCreateProc() : nullptr;
    if (create == nullptr || device == nullptr) return nullptr;
    // The record has its handle before TAPI hears of it: TAPI names the instance by it.
    auto instance = RefPtr<DialogInstance>::Adopt(new DialogInstance(ToLineHandle(this)));
    TUISPICREATEDIALOGINSTANCEPARAMS request{};
    request.dwRequestID = requestId;
    request.hdDlgInst = instance->GetHandle();
    request.lpszUIDLLName = provider->GetUIManager().c_str();
    request.lpParams = const_cast<void*>(params);
    request.dwSize = params != nullptr ? size : 0;
    // TAPI writes its own instance handle into request.htDlgInst during this call, and the next
    // line reads it.
    create(reinterpret_cast<HTAPILINE>(device->GetProviderHandle()), nullptr,
           LINE_CREATEDIALOGINSTANCE, reinterpret_cast<DWORD_PTR>(&request), 0, 0);
    if (request.htDlgInst == nullptr) return nullptr;  // TAPI made none: the record goes
    instance->SetTapiHandle(request.htDlgInst);
    // Read before the move empties `instance`.
    const HDRVDIALOGINSTANCE handle = instance->GetHandle();
    // The lock is taken only for the append, so TAPI's callback above never runs under the line's
    // lock.
    const ObjectLockGuard guard(this);
    dialogInstances_.push_back(std::move(instance));
    return handle;
}

// Looks the TAPI handle up under the lock and sends without it; returns true once found, even when
// the closed line sends nothing.
bool CTSPILineConnection::SendDialogInstanceData(HDRVDIALOGINSTANCE instance, const void* data,
                                                 DWORD size) {
    HTAPIDIALOGINSTANCE tapiHandle = nullptr;
    {
        const ObjectLockGuard guard(this);
        const auto found = std::find_if(
            dialogInstances_.begin(), dialogInstances_.end(),
            [&](const RefPtr<DialogInstance>& record) { return record->GetHandle() == instance; });
        if (found == dialogInstances_.end()) return false;
        tapiHandle = (*found)->GetTapiHandle();
    }
    SendLineEvent(nullptr, LINE_SENDDIALOGINSTANCEDATA, reinterpret_cast<DWORD_PTR>(data),
                  data != nullptr ? size : 0, reinterpret_cast<DWORD_PTR>(tapiHandle));
    return true;
}

// `removed` is declared before the guard, so it is destroyed after the guard releases the lock,
// and the record's last reference goes outside it.
bool CTSPILineConnection::RemoveDialogInstance(HDRVDIALOGINSTANCE instance) {
    RefPtr<DialogInstance> removed;  // freed after the line's lock
    const ObjectLockGuard guard(this);
    const auto found = std::find_if(
        dialogInstances_.begin(), dialogInstances_.end(),
        [&](const RefPtr<DialogInstance>& record) { return record->GetHandle() == instance; });
    if (found == dialogInstances_.end()) return false;
    removed = std::move(*found);
    dialogInstances_.erase(found);
    return true;
}

std::size_t CTSPILineConnection::GetDialogInstanceCount() {
    const ObjectLockGuard guard(this);
    return dialogInstances_.size();
}

// ---- Media service provider and call hubs -------------------------------------------------------

LONG CTSPILineConnection::MSPIdentify(GUID* classId) {
    // The id is copied under the lock and tested outside it; on either error *classId is left
    // untouched.
    if (classId == nullptr) return LINEERR_INVALPOINTER;
    GUID stored{};
    {
        const ObjectLockGuard guard(this);
        stored = mspClassId_;
    }
    if (IsZero(stored)) return LINEERR_OPERATIONUNAVAIL;
    *classId = stored;
    return 0;
}

// An unchanged id returns early and sends no CAPSCHANGE; otherwise LINEDEVCAPFLAGS_MSP follows the
// new id, and OnLineCapabilitiesChanged runs after the lock is released.
void CTSPILineConnection::SetMSPGuid(const GUID& classId) {
    {
        const ObjectLockGuard guard(this);
        if (std::memcmp(&mspClassId_, &classId, sizeof classId) == 0) return;
        mspClassId_ = classId;
        if (IsZero(classId)) {
            caps_.dwDevCapFlags &= ~LINEDEVCAPFLAGS_MSP;
        } else {
            caps_.dwDevCapFlags |= LINEDEVCAPFLAGS_MSP;
        }
    }
    OnLineCapabilitiesChanged();
}

LONG CTSPILineConnection::GetCallHubTracking(LINECALLHUBTRACKINGINFO* info) {
    if (info == nullptr) return LINEERR_INVALPOINTER;
    // Example: a dwTotalSize of 12 is below 20 but reaches dwUsedSize's offset of 8, so
    // dwNeededSize becomes 20; with a dwTotalSize of 4 nothing is written, because dwNeededSize
    // lies outside the caller's bytes.
    if (info->dwTotalSize < kTrackingInfoSize) {
        if (info->dwTotalSize >= offsetof(LINECALLHUBTRACKINGINFO, dwUsedSize)) {
            info->dwNeededSize = kTrackingInfoSize;
        }
        return LINEERR_STRUCTURETOOSMALL;
    }
    info->dwNeededSize = kTrackingInfoSize;
    info->dwUsedSize = kTrackingInfoSize;
    // Only ALLCALLS is offered, the same as the dwAvailableTracking that InitDefaultCaps puts in
    // the capabilities.
    info->dwAvailableTracking = LINECALLHUBTRACKING_ALLCALLS;
    info->dwCurrentTracking = callHubTracking_.load();
    return 0;
}

LONG CTSPILineConnection::SetCallHubTracking(const LINECALLHUBTRACKINGINFO* info) {
    if (info == nullptr) return LINEERR_INVALPOINTER;
    // dwCurrentTracking is read only when the caller's structure holds it.
    if (info->dwTotalSize < kTrackingInfoSize) return LINEERR_STRUCTURETOOSMALL;
    // Stored as given, without the line's lock.
    callHubTracking_.store(info->dwCurrentTracking);
    return 0;
}

// ---- What the provider data names ---------------------------------------------------------------

void CTSPILineConnection::LinkAssociatedPhone(DWORD permanentPhoneId) {
    // kNone names no phone; a phone the device cannot find by that permanent id links nothing
    // either.
    constexpr DWORD kNone = 0xFFFFFFFFu;
    CTSPIDevice* device = GetDeviceInfo();
    if (permanentPhoneId == kNone || device == nullptr) return;
    CTSPIPhoneConnection* phone = device->FindPhoneConnectionByPermanentID(permanentPhoneId);
    if (phone == nullptr) return;
    // Each side gets the other's device id: the line under "tapi/phone", the phone under
    // "tapi/line".
    AddDeviceClass(u"tapi/phone", static_cast<CTSPIConnection*>(phone)->GetDeviceID());
    static_cast<CTSPIConnection*>(phone)->AddDeviceClass(u"tapi/line", GetDeviceID());
}
