/*
 * Implements the provider object: a device list filled by providerInit and emptied by
 * providerShutdown, with the library timer started when a device is listed and no timer runs, and
 * stopped with the last device, all decided under section_. TAPI calls providerEnumDevices first,
 * and the handle it saves there is handed to each device in providerInit. Lines and phones are
 * registered by device id in two maps of plain pointers. FindLine and FindPhone turn an entry into
 * a live reference through the live-object table, and reject an object whose kind or id no longer
 * matches. Device-class maps, detection of exported functions and registry profile reads complete
 * it.
 */
#include "framework/CServiceProvider.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "framework/AddDataBlock.h"
#include "framework/CEnterCriticalSection.h"
#include "framework/CTSPICallAppearance.h"
#include "framework/CTSPIConnection.h"
#include "framework/CTSPIDevice.h"
#include "framework/DynamicCreate.h"
#include "framework/LiveObjectTable.h"
#include "framework/ProviderProfile.h"
#include "framework/Trace.h"
#include "platform/Clock.h"
#include "tapi/Tapi.h"
#include "tapi/TapiStructs.h"

namespace {

// Set by the constructor and cleared by the destructor only while it still names that object;
// GetSP loads it with acquire, pairing with the release store.
std::atomic<CServiceProvider*> currentProvider{nullptr};

// Any address inside this library, to find the module that holds it.
const int moduleAnchor = 0;

}  // namespace

CServiceProvider* GetSP() { return currentProvider.load(std::memory_order_acquire); }

CServiceProvider::CServiceProvider(std::u16string providerName, std::u16string uiLibraryName)
    : moduleBase_(platform::Module::BaseAddressOf(&moduleAnchor)),
      providerName_(std::move(providerName)),
      uiLibraryName_(std::move(uiLibraryName)),
      debugLevel_(tsplib::ProfileKeyPath(providerName_, 0), u"DebugLevel") {
    // The trace sink and the handle table are made first so that they outlive this object,
    // which traces and releases its objects while it shuts down.
    GetLogger();
    LiveObjectTable::Instance();
    // Stored only after every base member is initialized, so a thread reading through GetSP never
    // sees a half-built base part; a subclass constructor may still be running.
    currentProvider.store(this, std::memory_order_release);
    // With no module given, the scan uses the module that holds moduleAnchor, so the mask reflects
    // this library's own exports.
    DetectExportedFunctions();
}

CServiceProvider::~CServiceProvider() {
    // Runs before the global is cleared; when a subclass destructor already called it, the device
    // list is empty and nothing is shut down twice.
    Shutdown();
    CServiceProvider* self = this;
    // Clears the global only if it still names this object, so destroying an older instance leaves
    // a newer one that took over in place.
    currentProvider.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
}

void CServiceProvider::Shutdown() {
    std::vector<RefPtr<CTSPIDevice>> remaining;
    DWORD version = 0;
    {
        CEnterCriticalSection enter(section_);
        // Each device is copied out with a reference of its own under the section, then shut down
        // after leaving it: providerShutdown takes the section itself and then waits for each
        // device's destruction, and devices are released only outside the section.
        for (CTSPIDevice* device : devices_) remaining.push_back(RefPtr<CTSPIDevice>::Share(device));
        // Read under the section because timerThreadVersion_ is guarded by it.
        version = timerThreadVersion_;
    }
    // Each reference is moved in, so when providerShutdown waits for the destruction, only other
    // holders can still be keeping the device.
    for (RefPtr<CTSPIDevice>& device : remaining) providerShutdown(version, std::move(device));
    libraryTimer_.Shutdown();
    CEnterCriticalSection enter(section_);
    // The maps hold plain pointers; clearing them leaves no entry naming a line or phone that may
    // already be gone.
    lineMap_.clear();
    phoneMap_.clear();
}

// ---- Overridable operations -------------------------------------------------------------------

void CServiceProvider::MarkCallDeleted(CTSPICallAppearance* call) {
    Trace(trace_level::kCalls, u"Marking call <0x%lx> as deleted\n",
          static_cast<const void*>(call));
    libraryTimer_.MarkCallDeleted(call);
}

void CServiceProvider::TraceOut(std::u16string_view /*text*/) {}

LONG CServiceProvider::providerEnumDevices(DWORD providerId, DWORD* lineCount, DWORD* phoneCount,
                                           HPROVIDER providerHandle, LINEEVENT lineCreateProc,
                                           PHONEEVENT phoneCreateProc) {
    // Both counts are checked before anything is saved, so a refused call leaves the handle and
    // callbacks from an earlier call in place.
    if (lineCount == nullptr || phoneCount == nullptr) return LINEERR_INVALPARAM;
    // Kept for providerInit, which gives the handle to every device it starts, and for
    // GetLineCreateProc.
    providerHandle_ = providerHandle;
    lineCreateProc_ = lineCreateProc;
    phoneCreateProc_ = phoneCreateProc;
    *lineCount = 0;
    *phoneCount = 0;
    // Counts stay 0 unless the provider's UseTspUI value is exactly 1; the result is ignored and
    // the call succeeds either way.
    ReadDeviceCounts(providerId, lineCount, phoneCount);
    return 0;
}

LONG CServiceProvider::providerCreateLineDevice(DWORD temporaryId, DWORD deviceId) {
    // The line registered under TAPI's temporary id is handed its permanent id; with no live line
    // under the temporary id, the result is LINEERR_BADDEVICEID.
    RefPtr<CTSPIConnection> line = FindLine(temporaryId);
    if (!line) return LINEERR_BADDEVICEID;
    line->SetDeviceID(deviceId);
    return 0;
}

LONG CServiceProvider::providerCreatePhoneDevice(DWORD temporaryId, DWORD deviceId) {
    RefPtr<CTSPIConnection> phone = FindPhone(temporaryId);
    if (!phone) return PHONEERR_BADDEVICEID;
    phone->SetDeviceID(deviceId);
    return 0;
}

LONG CServiceProvider::providerInit(DWORD tspiVersion, DWORD providerId, DWORD lineIdBase,
                                    DWORD phoneIdBase, DWORD lineCount, DWORD phoneCount,
                                    ASYNC_COMPLETION completionProc, DWORD* options) {
    // An early test that avoids building a device; it is repeated under the section below, since
    // another providerInit may list the same id in the meantime.
    if (GetDeviceByProviderID(providerId) != nullptr) return kDuplicateProviderId;
    if (options != nullptr) *options = 0;

    // Owned here until listed, so that a device whose start throws is released.
    RefPtr<CTSPIDevice> device = DynamicRefCast<CTSPIDevice>(
        RefPtr<CTSPIBaseObject>::Adopt(TDynamicCreate::CreateObjectByName(deviceClassName_)));
    // Empty when the class name creates nothing or creates an object that is not a CTSPIDevice.
    if (!device) return LINEERR_NODEVICE;
    // Init runs outside the section; on failure the RefPtr releases the device when it goes out of
    // scope.
    if (!device->Init(providerId, lineIdBase, phoneIdBase, lineCount, phoneCount,
                      providerHandle_, completionProc)) {
        return LINEERR_NODEVICE;
    }

    CEnterCriticalSection enter(section_);
    const bool raced = std::ranges::any_of(
        devices_, [providerId](CTSPIDevice* d) { return d->GetProviderID() == providerId; });
    if (raced) {  // a concurrent providerInit with the same id got there first
        // The section is left before returning, so the unlisted device is released outside it.
        enter.Leave();
        return kDuplicateProviderId;
    }
    // Detach hands the reference over without releasing it, so the list keeps the device alive
    // until providerShutdown adopts that reference back.
    devices_.push_back(device.Detach());  // the list holds the creator's reference from here
    // Decided with the device list under the section: the timer runs whenever a device is
    // listed, even when the last shut-down has just stopped the previous thread.
    if (!libraryTimer_.IsRunningLockHeld()) {
        // The version of the providerInit that started the timer is the one Shutdown later passes
        // to providerShutdown.
        timerThreadVersion_ = tspiVersion;
        libraryTimer_.StartLockHeld();
    }
    return 0;
}

LONG CServiceProvider::providerShutdown(DWORD /*tspiVersion*/, RefPtr<CTSPIDevice> device) {
    if (!device) return LINEERR_NODEVICE;
    RefPtr<CTSPIDevice> listReference;
    platform::Thread stoppedTimer;
    bool wasLast = false;
    {
        CEnterCriticalSection enter(section_);
        // Matched by pointer, not by provider id, so only the exact device object is removed.
        const auto found = std::ranges::find(devices_, device.Get());
        // Covers a device shut down already or never listed; the caller's reference is then simply
        // dropped.
        if (found == devices_.end()) return LINEERR_NODEVICE;
        devices_.erase(found);
        // Adopt takes over the list's reference without adding one, so two references go below:
        // the list's and the caller's.
        listReference = RefPtr<CTSPIDevice>::Adopt(device.Get());
        // Decided and applied with the device list: a providerInit after this section starts a
        // new timer rather than finding this one about to end.
        wasLast = devices_.empty();
        // The stopped thread is returned and joined only after the section is left.
        if (wasLast) stoppedTimer = libraryTimer_.StopLockHeld();
    }
    // The device's threads end before the references go: each holds the device for a moment
    // now and then, and none may be the one that destroys it (it would go on using it after).
    device->StopThreads();
    if (wasLast) {
        TraceGeneral(u"Performing final exit for the provider\n");
        stoppedTimer.Join();  // its last act deletes every call still waiting
    }
    // The device sets this event at the end of its destructor: wait for the last reference.
    const std::shared_ptr<platform::Event> destroyed = device->GetShutdownEvent();
    listReference.Reset();
    device.Reset();
    // Lookups through FindDevice may still hold the device after both resets; the wait lasts until
    // the last of them releases it.
    destroyed->Wait(INFINITE);
    return 0;
}

LONG CServiceProvider::providerUIIdentify(WCHAR* buffer) {
    if (buffer == nullptr) return LINEERR_INVALPARAM;
    // Copies size()+1 characters so the terminating NUL goes too; the caller's buffer must hold
    // the name and that NUL.
    std::memcpy(buffer, uiLibraryName_.c_str(), (uiLibraryName_.size() + 1) * sizeof(WCHAR));
    return 0;
}

LONG CServiceProvider::lineNegotiateTSPIVersion(DWORD deviceId, DWORD lowVersion,
                                                DWORD highVersion, DWORD* version) {
    if (version == nullptr) return LINEERR_INVALPARAM;
    // Any other id names a line device, which answers with its own negotiation.
    if (deviceId != tapi::kProviderWideDeviceId) {
        RefPtr<CTSPIConnection> line = FindLine(deviceId);
        if (!line) return LINEERR_BADDEVICEID;
        return line->NegotiateTSPIVersion(lowVersion, highVersion, version);
    }
    *version = kProviderVersion;
    // An empty range is refused outright (TAPI never asks for one).
    if (lowVersion > kProviderVersion || lowVersion > highVersion) {
        return LINEERR_INCOMPATIBLEAPIVERSION;
    }
    // For example, low 0x00020000 and high 0x00040000 keep 0x00030001. Low 0x00010004 and high
    // 0x00020000 pass the checks above; high is below the provider version, so if it is at least
    // TAPI_VERSION1_0 the result is 0x00020000.
    if (highVersion >= kProviderVersion) return 0;
    if (highVersion >= TAPI_VERSION1_0) {
        *version = highVersion;
        return 0;
    }
    return LINEERR_INCOMPATIBLEAPIVERSION;
}

LONG CServiceProvider::lineSetCurrentLocation(DWORD locationId) {
    if (!locationInfo_) return LINEERR_OPERATIONFAILED;
    // Reloaded only when the location actually changes; repeating the current id does nothing.
    if (locationId != locationInfo_->GetCurrentLocation()) {
        locationInfo_->SetCurrentLocation(locationId);
        locationInfo_->Load();  // a failed reload leaves numbers unformatted, as before
    }
    return 0;
}

// ---- Devices, lines and phones ------------------------------------------------------------------

CTSPIDevice* CServiceProvider::GetDeviceByIndex(std::size_t index) const {
    CEnterCriticalSection enter(section_);
    // The pointer carries no reference: it stays valid only while the device remains listed.
    return index < devices_.size() ? devices_[index] : nullptr;
}

// Without a reference; providerInit uses it only to test whether the id is listed.
CTSPIDevice* CServiceProvider::GetDeviceByProviderID(DWORD providerId) const {
    CEnterCriticalSection enter(section_);
    const auto found = std::ranges::find_if(
        devices_, [providerId](CTSPIDevice* d) { return d->GetProviderID() == providerId; });
    return found != devices_.end() ? *found : nullptr;
}

RefPtr<CTSPIDevice> CServiceProvider::FindDevice(DWORD providerId) const {
    CEnterCriticalSection enter(section_);
    const auto found = std::ranges::find_if(
        devices_, [providerId](CTSPIDevice* d) { return d->GetProviderID() == providerId; });
    // The reference is added while still under the section, so providerShutdown, which removes
    // under the same section, cannot destroy the device between the find and the Share.
    return found != devices_.end() ? RefPtr<CTSPIDevice>::Share(*found) : RefPtr<CTSPIDevice>();
}

std::size_t CServiceProvider::GetDeviceCount() const {
    CEnterCriticalSection enter(section_);
    return devices_.size();
}

CTSPIConnection* CServiceProvider::GetLineByDeviceID(DWORD deviceId) const {
    CEnterCriticalSection enter(section_);
    const auto found = lineMap_.find(deviceId);
    return found != lineMap_.end() ? found->second : nullptr;
}

CTSPIConnection* CServiceProvider::GetPhoneByDeviceID(DWORD deviceId) const {
    CEnterCriticalSection enter(section_);
    const auto found = phoneMap_.find(deviceId);
    return found != phoneMap_.end() ? found->second : nullptr;
}

namespace {

// A map entry can outlive its object. The live-object table returns only an object that is still
// live, and the kind and id checks reject a different object now at the same address.
RefPtr<CTSPIConnection> FindLiveConnection(CTSPIConnection* registered, DWORD deviceId,
                                           CTSPIConnection::Kind kind) {
    RefPtr<CTSPIConnection> found = LiveObjectTable::Instance().FindConnection(registered);
    if (!found || found->GetKind() != kind || found->GetDeviceID() != deviceId) return {};
    return found;
}

}  // namespace

RefPtr<CTSPIConnection> CServiceProvider::FindLine(DWORD deviceId) const {
    return FindLiveConnection(GetLineByDeviceID(deviceId), deviceId, CTSPIConnection::Kind::kLine);
}

RefPtr<CTSPIConnection> CServiceProvider::FindPhone(DWORD deviceId) const {
    return FindLiveConnection(GetPhoneByDeviceID(deviceId), deviceId, CTSPIConnection::Kind::kPhone);
}

void CServiceProvider::RegisterConnection(DWORD deviceId, CTSPIConnection* connection) {
    // A later registration under the same id replaces the earlier entry of that kind.
    CEnterCriticalSection enter(section_);
    (connection->IsLine() ? lineMap_ : phoneMap_)[deviceId] = connection;
}

void CServiceProvider::UnregisterConnection(DWORD deviceId, const CTSPIConnection* connection) {
    CEnterCriticalSection enter(section_);
    auto& map = connection->IsLine() ? lineMap_ : phoneMap_;
    const auto found = map.find(deviceId);
    // Only its own entry: another connection may have taken the id meanwhile.
    if (found != map.end() && found->second == connection) map.erase(found);
}

// ---- Exported functions -------------------------------------------------------------------------

void CServiceProvider::DetectExportedFunctions(const platform::Module& module) {
    platform::Module own;
    const platform::Module* source = &module;
    if (!module.IsLoaded()) {
        own = platform::Module::Containing(&moduleAnchor);
        source = &own;
    }
    // Cleared first, so a module that cannot be found leaves no function marked.
    exported_.reset();
    if (!source->IsLoaded()) return;
    // Each bit's index is the function's position in TspiFunctionTable, which is how
    // IsFunctionExported is asked.
    for (std::size_t index = 0; index < kTspiFunctionCount; ++index) {
        const std::string_view name = TspiFunctionTable[index];
        if (!source->Exports(name.data())) continue;
        TraceGeneral(u"Supports %s\r\n", name);
        exported_.set(index);
    }
}

bool CServiceProvider::IsFunctionExported(std::size_t index) const {
    // An index past the table answers false instead of reaching bitset::test, which throws
    // out_of_range.
    return index < kTspiFunctionCount && exported_.test(index);
}

// ---- Timed calls and released calls ---------------------------------------------------------------

// ---- Device classes -------------------------------------------------------------------------------

bool CServiceProvider::AddDeviceClass(DeviceClassMap& map, std::u16string_view name,
                                      std::span<const BYTE> data) {
    // The old entry is removed first, and the new one is built before the section is entered.
    // try_emplace keeps an entry another thread added in between and drops the new one; the result
    // is true either way.
    RemoveDeviceClass(map, name);
    auto entry = std::make_unique<DEVICECLASSENTRY>(std::u16string(name), data);
    CEnterCriticalSection enter(section_);
    map.try_emplace(std::u16string(name), std::move(entry));  // one added meanwhile is kept
    return true;
}

bool CServiceProvider::RemoveDeviceClass(DeviceClassMap& map, std::u16string_view name) {
    // Declared before the lock, so the removed entry is destroyed only after the section is left.
    std::unique_ptr<DEVICECLASSENTRY> removed;
    CEnterCriticalSection enter(section_);
    const auto found = map.find(std::u16string(name));
    if (found == map.end()) return false;
    removed = std::move(found->second);
    map.erase(found);
    return true;
}

std::vector<std::u16string> CServiceProvider::DeviceClassNames(const DeviceClassMap& map) {
    CEnterCriticalSection enter(section_);
    std::vector<std::u16string> names;
    names.reserve(map.size());
    for (const auto& [name, entry] : map) names.push_back(name);
    return names;
}

std::optional<DEVICECLASSENTRY> CServiceProvider::FindDeviceClass(const DeviceClassMap& map,
                                                                  std::u16string_view name) {
    CEnterCriticalSection enter(section_);
    const auto found = map.find(std::u16string(name));
    if (found == map.end()) return std::nullopt;
    // The copy is made under the section, so the caller's data stays valid even if the entry is
    // removed right after.
    return *found->second;
}

LONG CServiceProvider::CopyDeviceClass(const DeviceClassMap& map, std::u16string_view name,
                                       VARSTRING* target, HANDLE targetProcess, LONG notFound) {
    const std::optional<DEVICECLASSENTRY> entry = FindDeviceClass(map, name);
    if (!entry) return notFound;
    return CopyDeviceClassToVarString(*entry, target, targetProcess);
}

LONG CServiceProvider::CopyDeviceClassToVarString(const DEVICECLASSENTRY& entry,
                                                  VARSTRING* target, HANDLE /*targetProcess*/) {
    if (target == nullptr) return LINEERR_INVALPOINTER;
    // The fixed part is checked before any field is written, since every field below lies inside
    // it.
    if (target->dwTotalSize < sizeof(VARSTRING)) return LINEERR_STRUCTURETOOSMALL;
    // A handle would travel as a 4-byte slot; this platform cannot duplicate handles into
    // another process, so an entry's handle is left out, as a failed duplication is.
    const DWORD fixedNeeded = sizeof(VARSTRING) + (entry.HasHandle() ? 4 : 0);
    // Set before either outcome, so a buffer that is too small reports no string, only sizes.
    target->dwUsedSize = sizeof(VARSTRING);
    target->dwStringSize = 0;
    target->dwStringOffset = 0;
    target->dwStringFormat = entry.stringFormat;
    // Added in 64 bits so a large entry size cannot wrap a DWORD; the report below is capped at
    // 0xFFFFFFFF.
    const std::uint64_t needed = std::uint64_t{fixedNeeded} + entry.size;
    // Too small still returns 0: TAPI's convention is that the caller reads dwNeededSize and
    // retries with a larger buffer.
    if (target->dwTotalSize < needed) {
        target->dwNeededSize = static_cast<DWORD>(std::min<std::uint64_t>(needed, 0xFFFFFFFFu));
        return 0;
    }
    // AddDataBlock adds the data's own size to the needed size.
    target->dwNeededSize = fixedNeeded;
    AddDataBlock(*target, target->dwStringOffset, target->dwStringSize, entry.data);
    return 0;
}

// ---- Profile values -------------------------------------------------------------------------------

DWORD CServiceProvider::ReadProfileDWord(DWORD providerId, std::u16string_view valueName) const {
    // A missing key or value, or a failed read, comes back as 0, indistinguishable from a stored
    // 0.
    return tsplib::ReadProfileValue(providerName_, providerId, valueName).value_or(0);
}

bool CServiceProvider::WriteProfileDWord(DWORD providerId, DWORD value) const {
    // The value name is fixed: whatever is passed is always written as Count.
    return tsplib::WriteProfileValue(providerName_, providerId, u"Count", value);
}

bool CServiceProvider::ReadDeviceCounts(DWORD providerId, DWORD* lineCount,
                                        DWORD* phoneCount) const {
    // UseTspUI is read from the provider's own key (id 0); the counts are read from the device's
    // key.
    if (ReadProfileDWord(0, u"UseTspUI") != 1) return false;
    if (lineCount != nullptr) *lineCount = ReadProfileDWord(providerId, u"LineCount");
    if (phoneCount != nullptr) *phoneCount = ReadProfileDWord(providerId, u"PhoneCount");
    return true;
}
