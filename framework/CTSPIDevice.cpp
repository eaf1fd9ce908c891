#include "framework/CTSPIDevice.h"

#include <cstdint>
#include <utility>

#include "framework/CServiceProvider.h"
#include "framework/CTSPICallHub.h"
#include "framework/CTSPILineConnection.h"
#include "framework/CTSPIPhoneConnection.h"
#include "framework/DynamicCreate.h"
#include "framework/ObjectLockGuard.h"
#include "framework/Trace.h"
#include "tapi/TapiLineConstants.h"

namespace {

const TDynamicCreate::TFactory<CTSPIDevice> deviceFactory("CTSPIDevice");

// A new object of the named class when it is a T; null otherwise (the object made is let go).
template <typename T>
RefPtr<T> CreateByName(const std::string& className) {
    RefPtr<CTSPIBaseObject> made =
        RefPtr<CTSPIBaseObject>::Adopt(TDynamicCreate::CreateObjectByName(className));
    auto* object = dynamic_cast<T*>(made.Get());
    if (object == nullptr) return {};
    made.Detach();
    return RefPtr<T>::Adopt(object);
}

}  // namespace

CTSPIDevice::CTSPIDevice()
    : shutdownSignal_{std::make_shared<platform::Event>(platform::EventReset::kManual)},
      agentProxy_(NewAgentProxyLink()) {}

CTSPIDevice::~CTSPIDevice() {
    StopIntervalTimer();
    StopAgentProxy();
    std::vector<RefPtr<CTSPILineConnection>> lines;
    std::vector<RefPtr<CTSPIPhoneConnection>> phones;
    {
        const ObjectLockGuard guard(this);
        lines = std::move(lines_);
        phones = std::move(phones_);
    }
    // The entries go first, so that a line or phone that outlives this device (a TSPI call
    // still holds it) never reaches back into it.
    for (auto& phone : phones) phone->SetPermanentPhoneID(0);
    for (auto& line : lines) line->SetPermanentLineID(0);
    std::map<DWORD, CTSPICallHub*> hubs;
    {
        const std::lock_guard lock(mapsMutex_);
        linesByPermanentId_.clear();
        phonesByPermanentId_.clear();
        hubs = std::exchange(callHubs_, {});
    }
    for (auto& [callId, hub] : hubs) {
        hub->DetachDevice();  // calls may keep the hub beyond the device
        hub->Release();
    }
    // No offer thread goes on using a line once the device has let it go.
    for (auto& line : lines) line->StopOfferingCalls();
    phones.clear();
    lines.clear();
    // The shut-down event is set by shutdownSignal_, destroyed after every other member.
}

LONG CTSPIDevice::GenericDialogData(void* /*params*/, DWORD /*size*/) { return 0; }

bool CTSPIDevice::Init(DWORD providerId, DWORD lineIdBase, DWORD phoneIdBase, DWORD lineCount,
                       DWORD phoneCount, HPROVIDER providerHandle,
                       ASYNC_COMPLETION completionProc) {
    providerId_ = providerId;
    providerHandle_ = providerHandle;
    completionProc_ = completionProc;
    TraceGeneral(u"Device %lx, Base Line=%lx, Count=%lx, Base Phone=%lx, Count=%lx\n", providerId,
                 lineIdBase, lineCount, phoneIdBase, phoneCount);
    TraceGeneral(u"Completion Callback function = %08lx\n",
                 reinterpret_cast<std::uintptr_t>(completionProc));

    CServiceProvider* provider = GetSP();
    if (provider == nullptr) return false;
    for (DWORD number = 0; number < lineCount; ++number) {
        RefPtr<CTSPILineConnection> line =
            CreateByName<CTSPILineConnection>(provider->GetLineClassName());
        if (!line) continue;  // no factory knows the class: nothing to initialise
        const DWORD deviceId = lineIdBase + number;
        AddLine(line.Get());
        TraceGeneral(u"Adding Line #%d (id %lx) to device list\n", number + 1, deviceId);
        line->InitLine(this, deviceId, number);
    }
    for (DWORD number = 0; number < phoneCount; ++number) {
        RefPtr<CTSPIPhoneConnection> phone =
            CreateByName<CTSPIPhoneConnection>(provider->GetPhoneClassName());
        if (!phone) continue;
        const DWORD deviceId = phoneIdBase + number;
        AddPhone(phone.Get());
        TraceGeneral(u"Adding Phone #%d (id %lx) to device list\n", number + 1, deviceId);
        phone->InitPhone(this, deviceId, number);
    }
    for (CTSPILineConnection* line : LinesSnapshot()) {
        if (line->GetTerminalCount() == 0) continue;
        if (line->FindDeviceClass(u"tapi/terminal")) continue;
        line->AddDefaultDeviceClasses();
    }
    return true;
}

// ---- Lines and phones ---------------------------------------------------------------------------

std::size_t CTSPIDevice::GetLineCount() {
    const ObjectLockGuard guard(this);
    return lines_.size();
}

std::size_t CTSPIDevice::GetPhoneCount() {
    const ObjectLockGuard guard(this);
    return phones_.size();
}

CTSPILineConnection* CTSPIDevice::GetLineByIndex(std::size_t index) {
    const ObjectLockGuard guard(this);
    return index < lines_.size() ? lines_[index].Get() : nullptr;
}

CTSPIPhoneConnection* CTSPIDevice::GetPhoneByIndex(std::size_t index) {
    const ObjectLockGuard guard(this);
    return index < phones_.size() ? phones_[index].Get() : nullptr;
}

void CTSPIDevice::AddLine(CTSPILineConnection* line) {
    const ObjectLockGuard guard(this);
    lines_.push_back(RefPtr<CTSPILineConnection>::Share(line));
}

void CTSPIDevice::AddPhone(CTSPIPhoneConnection* phone) {
    const ObjectLockGuard guard(this);
    phones_.push_back(RefPtr<CTSPIPhoneConnection>::Share(phone));
}

std::vector<CTSPILineConnection*> CTSPIDevice::LinesSnapshot() {
    const ObjectLockGuard guard(this);
    std::vector<CTSPILineConnection*> lines;
    for (const auto& line : lines_) lines.push_back(line.Get());
    return lines;
}

std::vector<CTSPIPhoneConnection*> CTSPIDevice::PhonesSnapshot() {
    const ObjectLockGuard guard(this);
    std::vector<CTSPIPhoneConnection*> phones;
    for (const auto& phone : phones_) phones.push_back(phone.Get());
    return phones;
}

CTSPILineConnection* CTSPIDevice::FindLineConnectionByPermanentID(DWORD permanentId) {
    const std::lock_guard lock(mapsMutex_);
    const auto found = linesByPermanentId_.find(permanentId);
    return found != linesByPermanentId_.end() ? found->second : nullptr;
}

CTSPIPhoneConnection* CTSPIDevice::FindPhoneConnectionByPermanentID(DWORD permanentId) {
    const std::lock_guard lock(mapsMutex_);
    const auto found = phonesByPermanentId_.find(permanentId);
    return found != phonesByPermanentId_.end() ? found->second : nullptr;
}

CTSPILineConnection* CTSPIDevice::FindLineByDeviceID(DWORD deviceId) {
    for (CTSPILineConnection* line : LinesSnapshot()) {
        if (line->GetDeviceID() == deviceId) return line;
    }
    return nullptr;
}

CTSPIPhoneConnection* CTSPIDevice::FindPhoneByDeviceID(DWORD deviceId) {
    for (CTSPIPhoneConnection* phone : PhonesSnapshot()) {
        if (phone->GetDeviceID() == deviceId) return phone;
    }
    return nullptr;
}

namespace {

template <typename Connection>
void MapPermanentId(std::map<DWORD, Connection*>& map, DWORD oldId, DWORD newId,
                    Connection* connection) {
    if (oldId != 0) {
        const auto found = map.find(oldId);
        // Only its own entry: another connection may carry that id now.
        if (found != map.end() && found->second == connection) map.erase(found);
    }
    if (newId != 0 && connection != nullptr) map[newId] = connection;
}

}  // namespace

void CTSPIDevice::MapPermanentLineID(DWORD oldId, DWORD newId, CTSPILineConnection* line) {
    const std::lock_guard lock(mapsMutex_);
    MapPermanentId(linesByPermanentId_, oldId, newId, line);
}

void CTSPIDevice::MapPermanentPhoneID(DWORD oldId, DWORD newId, CTSPIPhoneConnection* phone) {
    const std::lock_guard lock(mapsMutex_);
    MapPermanentId(phonesByPermanentId_, oldId, newId, phone);
}

// ---- Call hubs ------------------------------------------------------------------------------------

CTSPICallHub* CTSPIDevice::GetOrCreateCallHub(DWORD callId) {
    // The map's reference keeps the hub; the caller's use is bounded by the map's hold.
    return AcquireCallHub(callId).Get();
}

RefPtr<CTSPICallHub> CTSPIDevice::AcquireCallHub(DWORD callId) {
    if (callId == 0) return {};
    RefPtr<CTSPICallHub> closed;  // released after the leaf mutex
    RefPtr<CTSPICallHub> result;
    {
        const std::lock_guard lock(mapsMutex_);
        CTSPICallHub*& hub = callHubs_[callId];
        if (hub != nullptr && hub->IsClosed()) {
            // Its last call left; its own RemoveCallHub will find another hub here and keep it.
            closed = RefPtr<CTSPICallHub>::Adopt(hub);
            hub = nullptr;
        }
        if (hub == nullptr) hub = new CTSPICallHub(callId, this);  // the map's reference
        result = RefPtr<CTSPICallHub>::Share(hub);
    }
    return result;
}

void CTSPIDevice::RemoveCallHub(DWORD callId, CTSPICallHub* hub) {
    {
        const std::lock_guard lock(mapsMutex_);
        const auto found = callHubs_.find(callId);
        if (found == callHubs_.end() || found->second != hub) return;
        callHubs_.erase(found);
    }
    hub->Release();  // outside the leaf mutex: the hub's destruction may take locks
}

// ---- Data and service ------------------------------------------------------------------------------

void CTSPIDevice::ReceiveData(DWORD permanentId, const void* data) {
    if (permanentId != 0) {
        if (CTSPILineConnection* line = FindLineConnectionByPermanentID(permanentId)) {
            line->ReceiveData(data);
        }
        if (CTSPIPhoneConnection* phone = FindPhoneConnectionByPermanentID(permanentId)) {
            phone->ReceiveData(data);
        }
        return;
    }
    for (CTSPILineConnection* line : LinesSnapshot()) {
        if (line->ReceiveData(data)) return;
    }
    for (CTSPIPhoneConnection* phone : PhonesSnapshot()) {
        if (phone->ReceiveData(data)) return;
    }
}

void CTSPIDevice::SetLinesInService(bool on) {
    for (CTSPILineConnection* line : LinesSnapshot()) {
        for (const DWORD flag : {LINEDEVSTATUSFLAGS_CONNECTED, LINEDEVSTATUSFLAGS_INSERVICE}) {
            const DWORD flags = line->GetDevStatusFlags();
            line->SetDeviceStatusFlags(on ? (flags | flag) : (flags & ~flag));
        }
        line->RecalcLineFeatures(true);
    }
}
