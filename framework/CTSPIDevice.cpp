/*
 * Owns a provider's lines and phones. Init builds them from stored provider data when available,
 * or from defaults otherwise, then adds default device classes to lines that have terminals. The
 * object lock guards the lines_ and phones_ vectors. mapsMutex_ guards the maps from permanent id
 * to connection and from call id to call hub, and hub releases happen outside it. Incoming data is
 * routed either to the connections with a given permanent id or to the first connection that
 * consumes it. The destructor empties the lists, clears ids, detaches hubs and stops call
 * offering, in that order.
 */
#include "framework/CTSPIDevice.h"

#include <cstdint>
#include <utility>

#include "framework/CServiceProvider.h"
#include "framework/CTSPICallHub.h"
#include "framework/CTSPILineConnection.h"
#include "framework/CTSPIPhoneConnection.h"
#include "framework/DynamicCreate.h"
#include "framework/ObjectLockGuard.h"
#include "framework/TRegstream.h"
#include "framework/TStream.h"
#include "framework/Trace.h"
#include "tapi/TapiLineConstants.h"

namespace {

// Registers CTSPIDevice for creation by name during static initialisation.
const TDynamicCreate::TFactory<CTSPIDevice> deviceFactory("CTSPIDevice");

// A new object of the named class when it is a T; null otherwise (the object made is let go).
template <typename T>
RefPtr<T> CreateByName(const std::string& className) {
    // Adopt takes the creation reference without adding one, so a failed cast leaves nothing held.
    return DynamicRefCast<T>(
        RefPtr<CTSPIBaseObject>::Adopt(TDynamicCreate::CreateObjectByName(className)));
}

}  // namespace

// The shut-down event is manual-reset and shared through a shared_ptr.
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
        // Moved under the lock, so the device's own lists are empty for any later lookup during
        // teardown.
        lines = std::move(lines_);
        phones = std::move(phones_);
    }
    // The entries go first, so that a line or phone that outlives this device (a TSPI call
    // still holds it) never reaches back into it.
    for (auto& phone : phones) phone->SetPermanentPhoneID(0);
    for (auto& line : lines) line->SetPermanentLineID(0);
    // Hubs are taken out under mapsMutex_ and then detached and released after it is unlocked.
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
    // The device's references go last, after each line has stopped offering calls.
    phones.clear();
    lines.clear();
    // The shut-down event is set by shutdownSignal_, destroyed after every other member.
}

LONG CTSPIDevice::GenericDialogData(void* /*params*/, DWORD /*size*/) { return 0; }

// Returns false when there is no service provider or when loading throws. A line with terminals
// but no "tapi/terminal" class gets the default device classes.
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

    // Checked before any line or phone is made, so a failed check leaves the device empty.
    if (GetSP() == nullptr) return false;
    // A null stream, which means UseTspUI is 0 or there is no provider, selects the defaults.
    if (std::unique_ptr<TStream> stream = OpenProviderStream()) {
        try {
            InitFromProviderData(*stream, lineIdBase, phoneIdBase, lineCount, phoneCount);
        } catch (const std::exception& error) {
            // The lines and phones made so far go with the device.
            Trace(trace_level::kProblems, u"Exception [%s] caught loading provider data from stream\n",
                  error.what());
            return false;
        }
    } else {
        InitWithDefaults(lineIdBase, phoneIdBase, lineCount, phoneCount);
    }
    // The snapshot lets AddDefaultDeviceClasses run without the device lock.
    for (CTSPILineConnection* line : LinesSnapshot()) {
        if (line->GetTerminalCount() == 0) continue;
        if (line->FindDeviceClass(u"tapi/terminal")) continue;
        line->AddDefaultDeviceClasses();
    }
    return true;
}

// The line is listed before the caller initialises it. The trace numbers lines from 1: with base 5
// and number 2, the id is 7, traced as Line #3.
RefPtr<CTSPILineConnection> CTSPIDevice::AddLineOfClass(DWORD number, DWORD deviceId) {
    RefPtr<CTSPILineConnection> line =
        CreateByName<CTSPILineConnection>(GetSP()->GetLineClassName());
    if (!line) return {};  // no factory knows the class: nothing to initialise
    AddLine(line.Get());
    TraceGeneral(u"Adding Line #%d (id %lx) to device list\n", number + 1, deviceId);
    return line;
}

RefPtr<CTSPIPhoneConnection> CTSPIDevice::AddPhoneOfClass() {
    RefPtr<CTSPIPhoneConnection> phone =
        CreateByName<CTSPIPhoneConnection>(GetSP()->GetPhoneClassName());
    if (phone) AddPhone(phone.Get());
    return phone;
}

// A line or phone whose class cannot be made is skipped, but the number still advances, so ids
// stay at base plus index. With a count of 3 and the second failing, the ids are base and base+2.
void CTSPIDevice::InitWithDefaults(DWORD lineIdBase, DWORD phoneIdBase, DWORD lineCount,
                                   DWORD phoneCount) {
    for (DWORD number = 0; number < lineCount; ++number) {
        if (auto line = AddLineOfClass(number, lineIdBase + number)) {
            line->InitLine(this, lineIdBase + number, number);
        }
    }
    for (DWORD number = 0; number < phoneCount; ++number) {
        if (auto phone = AddPhoneOfClass()) {
            TraceGeneral(u"Adding Phone #%d (id %lx) to device list\n", number + 1,
                         phoneIdBase + number);
            phone->InitPhone(this, phoneIdBase + number, number);
        }
    }
}

// Reads in a fixed order: the device record, each line's record, each phone's record, then agent
// activities and groups. Their counts come from the profile, not the stream. Throws schema_error
// when the stream fails to load.
void CTSPIDevice::InitFromProviderData(TStream& stream, DWORD lineIdBase, DWORD phoneIdBase,
                                       DWORD lineCount, DWORD phoneCount) {
    CServiceProvider* provider = GetSP();
    if (!stream.Load()) throw schema_error();
    ReadFromStream(stream);
    for (DWORD number = 0; number < lineCount; ++number) {
        if (auto line = AddLineOfClass(number, lineIdBase + number)) {
            line->InitFromStream(this, lineIdBase + number, stream);
        }
    }
    for (DWORD number = 0; number < phoneCount; ++number) {
        if (auto phone = AddPhoneOfClass()) {
            phone->InitFromStream(this, phoneIdBase + number, stream);
        }
    }
    // Each record is read before the next is asked for, so a count beyond the data ends with a
    // schema_error at the data's end; nothing is set aside for the count.
    const std::uint64_t activities = provider->ReadProfileDWord(providerId_, u"AgentActivityCount");
    // Numbering starts at 1 for the trace; a count of 0 reads nothing.
    for (std::uint64_t number = 1; number <= activities; ++number) {
        AGENTACTIVITYENTRY activity = ReadAgentActivity(stream);
        TraceGeneral(u"Added agent activity #%d: [0x%lx] %s\n", number, activity.activityId,
                     activity.name);
        AddAgentActivity(std::move(activity));
    }
    const std::uint64_t groups = provider->ReadProfileDWord(providerId_, u"AgentGroupCount");
    for (std::uint64_t number = 1; number <= groups; ++number) {
        AGENTGROUPENTRY group = ReadAgentGroup(stream);
        TraceGeneral(u"Added agent group #%d: [0x%lx 0x%lx 0x%lx 0x%lx] %s\n", number,
                     group.groupId[0], group.groupId[1], group.groupId[2], group.groupId[3],
                     group.name);
        AddAgentGroup(std::move(group));
    }
    stream.Flush();  // a pure read has written nothing
}

// ---- Provider data ------------------------------------------------------------------------------

std::unique_ptr<TStream> CTSPIDevice::OpenProviderStream() {
    CServiceProvider* provider = GetSP();
    // UseTspUI is read with id 0, while the agent counts are read with providerId_.
    if (provider == nullptr || provider->ReadProfileDWord(0, u"UseTspUI") == 0) return nullptr;
    return std::make_unique<tsplib::TRegstream>(providerId_, provider->GetProviderName());
}

// Reads and discards the word that WriteToStream writes, so the two must stay in step.
void CTSPIDevice::ReadFromStream(TStream& stream) {
    stream.ReadDword();  // the provider id the data was stored with
}

void CTSPIDevice::WriteToStream(TStream& stream) { stream << providerId_; }

// The field order, id then name, must match the stored data.
AGENTACTIVITYENTRY CTSPIDevice::ReadAgentActivity(TStream& stream) {
    AGENTACTIVITYENTRY activity;
    stream >> activity.activityId >> activity.name;
    return activity;
}

// Four group id words come first, then the name.
AGENTGROUPENTRY CTSPIDevice::ReadAgentGroup(TStream& stream) {
    AGENTGROUPENTRY group;
    for (DWORD& word : group.groupId) stream >> word;
    stream >> group.name;
    return group;
}

// ---- Lines and phones ---------------------------------------------------------------------------

std::size_t CTSPIDevice::GetLineCount() {
    // The count may change as soon as the lock is released.
    const ObjectLockGuard guard(this);
    return lines_.size();
}

std::size_t CTSPIDevice::GetPhoneCount() {
    const ObjectLockGuard guard(this);
    return phones_.size();
}

// An out-of-range index gives null. The raw pointer is kept alive only by the device's list.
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
    // Share adds the device's own reference; the caller keeps its own.
    lines_.push_back(RefPtr<CTSPILineConnection>::Share(line));
}

void CTSPIDevice::AddPhone(CTSPIPhoneConnection* phone) {
    const ObjectLockGuard guard(this);
    phones_.push_back(RefPtr<CTSPIPhoneConnection>::Share(phone));
}

// Copies the pointers under the lock so callers can call into connections without holding it; the
// copies hold no references.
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

// Guarded by mapsMutex_, not the object lock.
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

// A linear scan over a snapshot that returns the first line with that device id.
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

// An id of 0 means none, which is what the destructor sets. For example, with {7:A}, moving B from
// 7 to 9 leaves 7 with A and maps 9 to B. A new id overwrites whatever connection held it.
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

// Call id 0 gives null. A closed hub is swapped for a new one. Its map reference is adopted into
// `closed`, which is released on return, after the mutex.
RefPtr<CTSPICallHub> CTSPIDevice::AcquireCallHub(DWORD callId) {
    if (callId == 0) return {};
    RefPtr<CTSPICallHub> closed;  // released after the leaf mutex
    RefPtr<CTSPICallHub> result;
    {
        const std::lock_guard lock(mapsMutex_);
        // operator[] inserts a null entry for a new id, which is filled just below.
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

// Acts only while the map still holds this exact hub, so a hub already replaced leaves its
// successor in place.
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
    // With a permanent id, the line and the phone with that id both get the data, and their
    // results are ignored. Without one, lines are tried before phones, and the first that consumes
    // the data ends the search.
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
        // Each flag is set or cleared in its own call, and the flags are read again between the
        // two calls.
        for (const DWORD flag : {LINEDEVSTATUSFLAGS_CONNECTED, LINEDEVSTATUSFLAGS_INSERVICE}) {
            const DWORD flags = line->GetDevStatusFlags();
            line->SetDeviceStatusFlags(on ? (flags | flag) : (flags & ~flag));
        }
        // Features are recalculated once per line, after both flags have changed.
        line->RecalcLineFeatures(true);
    }
}
