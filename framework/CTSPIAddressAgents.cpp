// The address's agent functions: the agent requests TAPI (or the agent proxy) makes, the
// structures that describe the agent position, and the LINE_AGENTSTATUS reports.
//
// Locks: the agent data is read and changed under the address lock; the device's agent lists
// are read (under the device's lock) before the address lock is taken, never inside it, and
// the line, the device's link and TAPI are called with no lock held.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "framework/AddDataBlock.h"
#include "framework/CServiceProvider.h"
#include "framework/CTSPIAddressInfo.h"
#include "framework/CTSPIDevice.h"
#include "framework/CTSPILineConnection.h"
#include "framework/RequestPayloads.h"
#include "framework/TapiStructReader.h"
#include "platform/WideText.h"
#include "tapi/Tapi.h"

namespace {

// The fixed parts: LINEAGENTCAPS before and from TAPI 2.2, LINEAGENTSTATUS, the two lists.
constexpr DWORD kAgentCapsSize = sizeof(LINEAGENTCAPS);
// The fixed part callers of TAPI 2.1 and earlier get: LINEAGENTCAPS up to, but not including,
// ProxyGUID.
constexpr DWORD kAgentCapsSize2_1 = offsetof(LINEAGENTCAPS, ProxyGUID);
constexpr DWORD kAgentStatusSize = sizeof(LINEAGENTSTATUS);
constexpr DWORD kAgentListSize = sizeof(LINEAGENTGROUPLIST);
// FillEntryList writes both lists through the LINEAGENTGROUPLIST header, so the two fixed parts
// must match in size.
static_assert(sizeof(LINEAGENTACTIVITYLIST) == kAgentListSize);

// True for exactly one set bit: 4 gives 4 & 3 == 0, so true; 6 gives 6 & 5 == 4, so false; 0 is
// false.
bool SingleBit(DWORD value) { return value != 0 && (value & (value - 1)) == 0; }

// The agent features the capabilities allow for the agent's state and groups: a logged-off
// agent sets no activity and, where it sets its groups, sets no state until it is in a group
// again (which a completed lineSetAgentGroup brings); an agent in a known state sets no groups
// while the device offers none.
DWORD AgentFeaturesFor(const AddressAgentData& agent, bool deviceHasGroups) {
    // Starts from everything the capabilities allow and only removes bits, so the result never
    // holds a feature the caps lack.
    DWORD features = agent.caps.features;
    if (agent.state == LINEAGENTSTATE_LOGGEDOFF) {
        features &= ~LINEAGENTFEATURE_SETAGENTACTIVITY;
        // Setting the state is kept only while the logged-off agent still has groups, or when
        // group setting is not offered at all.
        if ((features & LINEAGENTFEATURE_SETAGENTGROUP) != 0 && agent.groups.empty()) {
            features &= ~LINEAGENTFEATURE_SETAGENTSTATE;
        }
    } else if (agent.state != LINEAGENTSTATE_UNKNOWN && !deviceHasGroups) {
        features &= ~LINEAGENTFEATURE_SETAGENTGROUP;
    }
    return features;
}

// A group name of a LINEAGENTGROUPENTRY: narrow text when its size is the narrow length plus
// one, else wide text ending inside its part. Empty when the name lies outside the structure.
std::optional<std::u16string> GroupName(const TapiStructReader& reader, DWORD offset, DWORD size) {
    // A zero size or offset is an entry with no name, not a failure.
    if (size == 0 || offset == 0) return std::u16string();
    const std::optional<std::span<const BYTE>> part = reader.Part(offset, size);
    // std::nullopt here makes ReadGroupList reject the whole list with LINEERR_INVALAGENTGROUP.
    if (!part) return std::nullopt;
    const auto* narrow = reinterpret_cast<const char*>(part->data());
    const std::size_t narrowLength = strnlen(narrow, part->size());
    // Example: a 5-byte part holding "abcd" and a zero gives strnlen 4, and 4 + 1 == 5, so it is
    // read as narrow. A 6-byte wide "ab" has a zero as its second byte, so strnlen is 1 and 1 + 1
    // != 6, so it is read as wide.
    if (narrowLength + 1 == part->size()) {
        return platform::WidenLatin1(std::string_view(narrow, narrowLength));
    }
    return reader.WideText(offset, size);
}

// TAPI's LINEAGENTGROUPLIST as group entries: LINEERR_STRUCTURETOOSMALL for a list below its
// fixed part, LINEERR_INVALAGENTGROUP for too many entries or entries and names outside it.
LONG ReadGroupList(const LINEAGENTGROUPLIST* list, DWORD maxEntries, AgentGroupList& groups) {
    const std::optional<TapiStructReader> reader = TapiStructReader::Open(list, kAgentListSize);
    if (!reader) return LINEERR_STRUCTURETOOSMALL;
    const DWORD count = reader->Field(offsetof(LINEAGENTGROUPLIST, dwNumEntries));
    // Checked before any entry is read, so a list over the capabilities' maximum is turned down as
    // a whole.
    if (count > maxEntries) return LINEERR_INVALAGENTGROUP;
    // An empty list succeeds and leaves `groups` untouched; entries are appended, never cleared.
    if (count == 0) return 0;
    const std::optional<std::span<const BYTE>> entries =
        reader->PartAt(offsetof(LINEAGENTGROUPLIST, dwListSize));
    if (!entries) return LINEERR_INVALAGENTGROUP;
    for (DWORD i = 0; i < count; ++i) {
        const std::optional<LINEAGENTGROUPENTRY> entry =
            TapiStructReader::EntryOf<LINEAGENTGROUPENTRY>(*entries, i);
        // std::nullopt means entry i would lie outside the list part given by dwListSize and
        // dwListOffset.
        if (!entry) return LINEERR_INVALAGENTGROUP;
        std::optional<std::u16string> name =
            GroupName(*reader, entry->dwNameOffset, entry->dwNameSize);
        if (!name) return LINEERR_INVALAGENTGROUP;
        groups.push_back({{entry->GroupID.dwGroupID1, entry->GroupID.dwGroupID2,
                           entry->GroupID.dwGroupID3, entry->GroupID.dwGroupID4},
                          std::move(*name)});
    }
    return 0;
}

// The scheme the activity and group lists share: `count` entries of `Entry` from offset 24, all
// written when all fit; `makeEntry(i, fit)` appends entry i's name (copied only when the entries
// fit, otherwise only counted) and returns the entry.
template <typename Entry, typename MakeEntry>
void FillEntryList(void* structure, std::size_t count, MakeEntry&& makeEntry) {
    // The activity list is written through the group list's header; the static_assert above keeps
    // their fixed parts the same size.
    auto* header = static_cast<LINEAGENTGROUPLIST*>(structure);
    header->dwNumEntries = static_cast<DWORD>(count);
    // These values describe an empty list and stay in place when count is zero. The lines below
    // grow them once there are entries.
    header->dwNeededSize = kAgentListSize;
    header->dwUsedSize = kAgentListSize;
    header->dwListSize = 0;
    header->dwListOffset = 0;
    if (count == 0) return;
    header->dwListOffset = kAgentListSize;
    const std::uint64_t entriesEnd = kAgentListSize + std::uint64_t{sizeof(Entry)} * count;
    // Capped so that a huge count reports the DWORD maximum and does not wrap around.
    header->dwNeededSize = static_cast<DWORD>(std::min<std::uint64_t>(entriesEnd, 0xFFFFFFFFu));
    // Example: with 2 entries of size E, entriesEnd is 24 + 2E. If dwTotalSize is smaller, nothing
    // goes past the fixed part, but dwNeededSize still tells the caller how large the buffer must
    // be.
    const bool entriesFit = entriesEnd <= header->dwTotalSize;
    if (entriesFit) {
        header->dwUsedSize = static_cast<DWORD>(entriesEnd);
        // Only the entries are counted here. The lambdas passed in add each copied name to
        // dwListSize, so the list covers the entries and their names.
        header->dwListSize = static_cast<DWORD>(sizeof(Entry) * count);
    }
    for (std::size_t i = 0; i < count; ++i) {
        // The names go after the entries: without the entries, where they would lie, only
        // their room is counted.
        Entry entry = makeEntry(i, entriesFit);
        // When the entries don't fit, the lambda has only added the names' room to dwNeededSize,
        // and no bytes are written.
        if (!entriesFit) continue;
        std::memcpy(static_cast<BYTE*>(structure) + kAgentListSize + i * sizeof(Entry), &entry,
                    sizeof entry);
    }
}

// Appends an entry's name after the fixed part `fixedSize` when `copy`, otherwise only counts its
// room in dwNeededSize. The bytes copied (0 when not copied).
DWORD AppendEntryName(void* structure, std::size_t fixedSize, const std::u16string& name, bool copy,
                      DWORD& nameOffset, DWORD& nameSize) {
    // An empty name keeps offset and size as the caller set them and needs no room.
    if (name.empty()) return 0;
    if (copy) {
        // AddDataBlock fills nameOffset and nameSize. A name it could not place counts as 0 bytes
        // toward the list size.
        return AddDataBlock(structure, fixedSize, nameOffset, nameSize, name) ? nameSize : 0;
    }
    auto* header = static_cast<VariableStructHeader*>(structure);
    const std::uint64_t bytes = (name.size() + 1) * sizeof(char16_t);
    // Counts the way a copy would: the needed size is rounded up to 4 bytes, then the UTF-16 text
    // and its terminator are added. Example: needed 74 and name "abc" give 76 + 8 = 84.
    const std::uint64_t needed = ((std::uint64_t{header->dwNeededSize} + 3) & ~3ull) + bytes;
    header->dwNeededSize = static_cast<DWORD>(std::min<std::uint64_t>(needed, 0xFFFFFFFFu));
    return 0;
}

}  // namespace

// ---- Changing operations
// -------------------------------------------------------------------------

LONG CTSPIAddressInfo::SetAgentState(DRV_REQUESTID requestId, DWORD state, DWORD nextState) {
    // A snapshot taken under the address lock. The checks below use it with no lock held, and the
    // state may change before the request runs.
    const AddressAgentData agent = GetAgentData();
    if ((agent.features & LINEAGENTFEATURE_SETAGENTSTATE) == 0) return LINEERR_OPERATIONUNAVAIL;
    // Zero passes the check, so a request may name only one of the two states.
    if (state != 0 && (!SingleBit(state) || (state & agent.caps.states) == 0)) {
        return LINEERR_INVALAGENTSTATE;
    }
    if (nextState != 0 && (!SingleBit(nextState) || (nextState & agent.caps.nextStates) == 0)) {
        return LINEERR_INVALAGENTSTATE;
    }
    // The change is queued and not applied here: agent_ is updated only when
    // OnAgentRequestComplete sees the request finish.
    auto request = MakeRefPtr<RTSetAgentState>(line_, this, requestId, RTSetAgentState::ValueArray{state, nextState});
    // On success TAPI gets the request id back, which marks the call as asynchronous.
    return AddAsynchRequest(std::move(request)) ? static_cast<LONG>(requestId) : LINEERR_OPERATIONFAILED;
}

LONG CTSPIAddressInfo::SetAgentGroup(DRV_REQUESTID requestId, const LINEAGENTGROUPLIST* groups) {
    // The feature check uses the snapshot's current features, which AgentFeaturesFor may have
    // narrowed from the caps.
    const AddressAgentData agent = GetAgentData();
    if ((agent.features & LINEAGENTFEATURE_SETAGENTGROUP) == 0) return LINEERR_OPERATIONUNAVAIL;
    std::optional<AgentGroupList> list;
    if (groups != nullptr) {
        AgentGroupList read;
        // Any nonzero result from ReadGroupList is returned to TAPI as it stands, and nothing is
        // queued.
        if (const LONG result = ReadGroupList(groups, agent.caps.maxGroupEntries, read)) {
            return result;
        }
        // A list with no entries is queued the same way as a null pointer. On completion either
        // one clears the agent's groups.
        if (!read.empty()) list = std::move(read);
    }
    auto request = MakeRefPtr<RTSetAgentGroup>(line_, this, requestId, std::move(list));
    return AddAsynchRequest(std::move(request)) ? static_cast<LONG>(requestId) : LINEERR_OPERATIONFAILED;
}

LONG CTSPIAddressInfo::SetAgentActivity(DRV_REQUESTID requestId, DWORD activityId) {
    // The feature gate comes before the activity check, so a caller without the feature gets
    // OPERATIONUNAVAIL even for a bad id.
    if ((GetAgentData().features & LINEAGENTFEATURE_SETAGENTACTIVITY) == 0) {
        return LINEERR_OPERATIONUNAVAIL;
    }
    // Without a line or device, no activity can be confirmed, so every id is refused.
    CTSPIDevice* device = line_ != nullptr ? line_->GetDeviceInfo() : nullptr;
    if (device == nullptr || !device->DoesAgentActivityExist(activityId)) {
        return LINEERR_INVALAGENTACTIVITY;
    }
    auto request = MakeRefPtr<RTSetAgentActivity>(line_, this, requestId, RTSetAgentActivity::ValueArray{activityId});
    return AddAsynchRequest(std::move(request)) ? static_cast<LONG>(requestId) : LINEERR_OPERATIONFAILED;
}

LONG CTSPIAddressInfo::AgentSpecific(DRV_REQUESTID requestId, DWORD extensionIndex,
                                     const void* params, DWORD size) {
    if ((GetAgentData().features & LINEAGENTFEATURE_AGENTSPECIFIC) == 0) {
        return LINEERR_OPERATIONUNAVAIL;
    }
    CTSPIDevice* device = line_ != nullptr ? line_->GetDeviceInfo() : nullptr;
    // The extension index must fall inside the device's list of agent-specific extension IDs, as
    // reported in GetAgentCaps.
    if (device == nullptr || extensionIndex >= device->GetAgentSpecificExtensionCount()) {
        return LINEERR_INVALPARAM;
    }
    auto request = MakeRefPtr<RTAgentSpecific>(line_, this, requestId, RTAgentSpecific::ValueArray{extensionIndex},
                                        RTAgentSpecific::BlockArray{SIZEDDATA(params, params != nullptr ? size : 0)});
    return AddAsynchRequest(std::move(request)) ? static_cast<LONG>(requestId) : LINEERR_OPERATIONFAILED;
}

// ---- Readers
// ----------------------------------------------------------------------------------------

LONG CTSPIAddressInfo::GetAgentCaps(LINEAGENTCAPS* caps) {
    if (caps == nullptr) return LINEERR_INVALPOINTER;
    // The version picks the fixed size. It is the line's negotiated version, or the provider's
    // version when none has been negotiated.
    DWORD version = line_ != nullptr ? line_->GetNegotiatedVersion() : 0;
    const CServiceProvider* provider = GetSP();
    if (version == 0 && provider != nullptr) version = provider->GetProviderVersion();
    const DWORD fixedSize = version <= TAPI_VERSION2_1 ? kAgentCapsSize2_1 : kAgentCapsSize;
    // TotalSizeHolding yields the size to report as dwTotalSize, or nothing when the buffer is
    // below the fixed part for this version.
    const std::optional<DWORD> totalSize = TotalSizeHolding(caps, fixedSize, fixedSize);
    if (!totalSize) return LINEERR_STRUCTURETOOSMALL;

    // The provider name is read before GetAgentData takes the address lock, which keeps to the
    // lock order described at the top of the file.
    const std::u16string handler = provider != nullptr ? provider->GetProviderName() : u"";
    CTSPIDevice* device = line_ != nullptr ? line_->GetDeviceInfo() : nullptr;
    std::vector<AgentExtensionId> extensions;
    if (device != nullptr) {
        for (std::size_t i = 0; i < device->GetAgentSpecificExtensionCount(); ++i) {
            // Indexes for which the device returns no ID are skipped, so dwNumAgentExtensionIDs
            // counts only the IDs gathered here.
            if (auto id = device->GetAgentSpecificExtensionID(i)) extensions.push_back(*id);
        }
    }
    const AgentCapabilities agent = GetAgentData().caps;

    // The fields up to the extension list; the 2.2 ProxyGUID is left as the caller gave it.
    LINEAGENTCAPS answer{};
    answer.dwTotalSize = *totalSize;
    answer.dwNeededSize = fixedSize;
    answer.dwUsedSize = fixedSize;
    answer.dwCapsVersion = version;
    answer.dwFeatures = agent.features;
    answer.dwStates = agent.states;
    answer.dwNextStates = agent.nextStates;
    answer.dwMaxNumGroupEntries = agent.maxGroupEntries;
    answer.dwAgentStatusMessages = agent.statusMessages;
    answer.dwNumAgentExtensionIDs = static_cast<DWORD>(extensions.size());
    // Only the bytes up to ProxyGUID are overwritten, so the caller's ProxyGUID stays even when
    // the 2.2 fixed size is in use.
    std::memcpy(caps, &answer, kAgentCapsSize2_1);

    if (!handler.empty()) {
        AddDataBlock(caps, fixedSize, caps->dwAgentHandlerInfoOffset, caps->dwAgentHandlerInfoSize,
                     handler);
    }
    // Each ID is passed in turn with the same list offset and size fields, for AddDataBlock to
    // place after the fixed part.
    for (const AgentExtensionId& id : extensions) {
        AddDataBlock(caps, fixedSize, caps->dwAgentExtensionIDListOffset,
                     caps->dwAgentExtensionIDListSize,
                     std::span<const BYTE>(reinterpret_cast<const BYTE*>(id.data()), sizeof id));
    }
    return 0;
}

LONG CTSPIAddressInfo::GetAgentStatus(LINEAGENTSTATUS* status) {
    if (status == nullptr) return LINEERR_INVALPOINTER;
    const std::optional<DWORD> totalSize =
        TotalSizeHolding(status, kAgentStatusSize, kAgentStatusSize);
    if (!totalSize) return LINEERR_STRUCTURETOOSMALL;
    // The groups and the activity id come from the same snapshot, so the reported entries match
    // dwNumEntries.
    const AddressAgentData agent = GetAgentData();
    CTSPIDevice* device = line_ != nullptr ? line_->GetDeviceInfo() : nullptr;
    const std::u16string activity =
        device != nullptr ? device->GetAgentActivityName(agent.activityId) : u"";

    LINEAGENTSTATUS answer{};
    answer.dwTotalSize = *totalSize;
    answer.dwNeededSize = kAgentStatusSize;
    answer.dwUsedSize = kAgentStatusSize;
    answer.dwState = agent.state;
    answer.dwNextState = agent.nextState;
    answer.dwActivityID = agent.activityId;
    answer.dwAgentFeatures = agent.features;
    answer.dwValidStates = agent.validStates;
    answer.dwValidNextStates = agent.validNextStates;
    // dwNumEntries always gives the full group count, even when the entries themselves do not fit.
    answer.dwNumEntries = static_cast<DWORD>(agent.groups.size());
    std::memcpy(status, &answer, kAgentStatusSize);

    if (!activity.empty()) {
        AddDataBlock(status, kAgentStatusSize, status->dwActivityOffset, status->dwActivitySize,
                     activity);
    }
    // With no groups, the group list fields stay zero from `answer`.
    if (agent.groups.empty()) return 0;
    const std::uint64_t area = std::uint64_t{sizeof(LINEAGENTGROUPENTRY)} * agent.groups.size();
    // The starting point is dwNeededSize, which already includes the activity name's room, so the
    // entry area is counted after it.
    const std::uint64_t needed = status->dwNeededSize + area;
    status->dwNeededSize = static_cast<DWORD>(std::min<std::uint64_t>(needed, 0xFFFFFFFFu));
    // The entries take a reserved area at the used size; their names follow it. Without room
    // for the entries, the names are only counted.
    const bool entriesFit = needed <= *totalSize && status->dwUsedSize + area <= *totalSize;
    DWORD areaOffset = 0;
    if (entriesFit) {
        areaOffset = status->dwUsedSize;
        status->dwGroupListOffset = areaOffset;
        status->dwGroupListSize = static_cast<DWORD>(area);
        status->dwUsedSize += static_cast<DWORD>(area);
    }
    for (std::size_t i = 0; i < agent.groups.size(); ++i) {
        const AGENTGROUPENTRY& group = agent.groups[i];
        LINEAGENTGROUPENTRY entry{};
        entry.GroupID = {group.groupId[0], group.groupId[1], group.groupId[2], group.groupId[3]};
        const DWORD copied = AppendEntryName(status, kAgentStatusSize, group.name, entriesFit,
                                             entry.dwNameOffset, entry.dwNameSize);
        if (!entriesFit) continue;
        // The list size grows by each name copied, so the group list covers its entries and the
        // names placed after them.
        status->dwGroupListSize += copied;
        // Entry i goes into the space set aside at areaOffset. The names were placed after that
        // space, so they cannot overlap the entries.
        std::memcpy(reinterpret_cast<BYTE*>(status) + areaOffset + i * sizeof entry, &entry,
                    sizeof entry);
    }
    return 0;
}

LONG CTSPIAddressInfo::GetAgentActivityList(LINEAGENTACTIVITYLIST* list) {
    // The feature is checked before the pointer, so a null list on an address without the feature
    // gets OPERATIONUNAVAIL.
    if ((GetAgentData().features & LINEAGENTFEATURE_GETAGENTACTIVITYLIST) == 0) {
        return LINEERR_OPERATIONUNAVAIL;
    }
    if (list == nullptr) return LINEERR_INVALPOINTER;
    if (!TotalSizeHolding(list, kAgentListSize, kAgentListSize)) return LINEERR_STRUCTURETOOSMALL;
    CTSPIDevice* device = line_ != nullptr ? line_->GetDeviceInfo() : nullptr;
    std::vector<AGENTACTIVITYENTRY> activities;
    if (device != nullptr) {
        // The device's list is copied out first, and FillEntryList then works on that copy while
        // the buffer is written.
        for (std::size_t i = 0; i < device->GetAgentActivityCount(); ++i) {
            if (auto activity = device->GetAgentActivity(i)) activities.push_back(*activity);
        }
    }
    FillEntryList<LINEAGENTACTIVITYENTRY>(list, activities.size(), [&](std::size_t i, bool fit) {
        // The name fields start at zero. AppendEntryName sets them only when the name is copied.
        LINEAGENTACTIVITYENTRY entry{activities[i].activityId, 0, 0};
        list->dwListSize += AppendEntryName(list, kAgentListSize, activities[i].name, fit,
                                            entry.dwNameOffset, entry.dwNameSize);
        return entry;
    });
    return 0;
}

LONG CTSPIAddressInfo::GetAgentGroupList(LINEAGENTGROUPLIST* list) {
    if ((GetAgentData().features & LINEAGENTFEATURE_GETAGENTGROUP) == 0) {
        return LINEERR_OPERATIONUNAVAIL;
    }
    if (list == nullptr) return LINEERR_INVALPOINTER;
    if (!TotalSizeHolding(list, kAgentListSize, kAgentListSize)) return LINEERR_STRUCTURETOOSMALL;
    CTSPIDevice* device = line_ != nullptr ? line_->GetDeviceInfo() : nullptr;
    AgentGroupList groups;
    if (device != nullptr) {
        // Unlike GetAgentStatus, which lists the agent's own groups, this lists every group the
        // device offers.
        for (std::size_t i = 0; i < device->GetAgentGroupCount(); ++i) {
            if (auto group = device->GetAgentGroup(i)) groups.push_back(*group);
        }
    }
    FillEntryList<LINEAGENTGROUPENTRY>(list, groups.size(), [&](std::size_t i, bool fit) {
        LINEAGENTGROUPENTRY entry{};
        const auto& id = groups[i].groupId;
        entry.GroupID = {id[0], id[1], id[2], id[3]};
        list->dwListSize += AppendEntryName(list, kAgentListSize, groups[i].name, fit,
                                            entry.dwNameOffset, entry.dwNameSize);
        return entry;
    });
    return 0;
}

// ---- Reports
// ---------------------------------------------------------------------------------------

void CTSPIAddressInfo::OnAgentCapabilitiesChanged() {
    // Sent with a value of 0. TAPI is only told that the capabilities changed and must read them
    // again.
    OnAgentStatusChange(LINEAGENTSTATUS_CAPSCHANGE, 0);
}

void CTSPIAddressInfo::OnAgentStatusChange(DWORD statusBits, DWORD value) {
    // Without a line the report is dropped. No lock is held here, in keeping with the file's lock
    // rule.
    if (line_ != nullptr)
        line_->SendLineEvent(nullptr, LINE_AGENTSTATUS, addressId_, statusBits, value);
}

// ---- Direct setters -----------------------------------------------------------------------------

bool CTSPIAddressInfo::DeviceHasAgentGroups() {
    CTSPIDevice* device = line_ != nullptr ? line_->GetDeviceInfo() : nullptr;
    // Read through the device's lock before any address lock is taken, which is why callers call
    // it first.
    return device != nullptr && device->GetAgentGroupCount() != 0;
}

void CTSPIAddressInfo::OnAgentFeaturesChanged() {
    // The address features come first, and the line's features are then recalculated from them.
    RecalcAddressFeatures();
    if (line_ != nullptr) line_->RecalcLineFeatures(false);
}

void CTSPIAddressInfo::UpdateAgentState(DWORD state, DWORD nextState) {
    // Read before the lock guard below, keeping the device-before-address lock order.
    const bool deviceHasGroups = DeviceHasAgentGroups();
    DWORD changed = 0;
    {
        const ObjectLockGuard guard(this);
        if (state != agent_.state) {
            agent_.state = state;
            changed |= LINEAGENTSTATUS_STATE;
        }
        // A zero next state leaves the current one in place, while any state that differs is
        // stored, zero included.
        if (nextState != 0 && nextState != agent_.nextState) {
            agent_.nextState = nextState;
            changed |= LINEAGENTSTATUS_NEXTSTATE;
        }
        // Features are recalculated even when nothing changed, because the device's group
        // availability may have changed.
        agent_.features = AgentFeaturesFor(agent_, deviceHasGroups);
    }
    if (changed != 0) {
        // The new state goes out as the value only when the state itself changed. A change to the
        // next state alone sends 0.
        OnAgentStatusChange(changed, (changed & LINEAGENTSTATUS_STATE) != 0 ? state : 0);
    }
    // Called every time, whether or not the features changed.
    OnAgentFeaturesChanged();
}

void CTSPIAddressInfo::UpdateAgentFeatures(DWORD features) {
    const ObjectLockGuard guard(this);
    // Masking with the caps means a feature the capabilities lack can never be switched on here.
    // No status event is sent.
    agent_.features = features & agent_.caps.features;
}

void CTSPIAddressInfo::UpdateAgentActivity(DWORD activityId) {
    {
        const ObjectLockGuard guard(this);
        // Setting the same activity again returns without a LINE_AGENTSTATUS report.
        if (agent_.activityId == activityId) return;
        agent_.activityId = activityId;
    }
    OnAgentStatusChange(LINEAGENTSTATUS_ACTIVITY, 0);
}

void CTSPIAddressInfo::ClearAgentGroupList() { SetAgentGroupList(std::nullopt); }

void CTSPIAddressInfo::SetAgentGroupList(std::optional<AgentGroupList> groups) {
    const bool deviceHasGroups = DeviceHasAgentGroups();
    bool featuresChanged = false;
    {
        const ObjectLockGuard guard(this);
        // No list, std::nullopt, stores an empty group list. A logged-off agent may lose
        // SETAGENTSTATE as a result.
        agent_.groups = groups ? std::move(*groups) : AgentGroupList();
        const DWORD features = AgentFeaturesFor(agent_, deviceHasGroups);
        featuresChanged = features != agent_.features;
        agent_.features = features;
    }
    // The group report goes out on every call, even when the list is unchanged. The feature
    // recalculation runs only when the features changed.
    OnAgentStatusChange(LINEAGENTSTATUS_GROUP, 0);
    if (featuresChanged) OnAgentFeaturesChanged();
}

void CTSPIAddressInfo::SetAgentCapabilities(const AgentCapabilities& caps) {
    {
        const ObjectLockGuard guard(this);
        agent_.caps = caps;
        // Current features are narrowed to the new caps and never widened. A feature the caps gain
        // stays off until it is set elsewhere.
        agent_.features &= caps.features;
        // The valid states are reset to the caps outright, and any narrowing made before is
        // dropped.
        agent_.validStates = caps.states;
        agent_.validNextStates = caps.nextStates;
    }
    OnAgentCapabilitiesChanged();
}

AddressAgentData CTSPIAddressInfo::GetAgentData() {
    const ObjectLockGuard guard(this);
    // Returned by value, so callers read a consistent copy after the lock is released.
    return agent_;
}

DWORD CTSPIAddressInfo::PrepareAgentProxy() {
    struct FeatureRule {
        DWORD feature;
        DWORD requestBit;
        DWORD statusMessages;
    };
    // Each feature the caps support sets its request bit in the returned mask and enables its
    // status messages.
    static constexpr FeatureRule kRules[] = {
        {LINEAGENTFEATURE_SETAGENTGROUP, 0x1, LINEAGENTSTATUS_GROUP},
        {LINEAGENTFEATURE_SETAGENTSTATE, 0x2, LINEAGENTSTATUS_STATE | LINEAGENTSTATUS_NEXTSTATE},
        {LINEAGENTFEATURE_SETAGENTACTIVITY, 0x4, LINEAGENTSTATUS_ACTIVITY},
        {LINEAGENTFEATURE_AGENTSPECIFIC, 0x20, 0},
        {LINEAGENTFEATURE_GETAGENTACTIVITYLIST, 0x40, LINEAGENTSTATUS_ACTIVITYLIST},
        {LINEAGENTFEATURE_GETAGENTGROUP, 0x80, LINEAGENTSTATUS_GROUPLIST},
    };
    CTSPIDevice* device = line_ != nullptr ? line_->GetDeviceInfo() : nullptr;
    // Read before the address lock, keeping the device-before-address lock order.
    const bool deviceHasGroups = device != nullptr && device->GetAgentGroupCount() != 0;
    const ObjectLockGuard guard(this);
    const DWORD supported = agent_.caps.features;
    DWORD mask = 0;
    // These three status messages are always added, whatever the features.
    agent_.caps.statusMessages |=
        LINEAGENTSTATUS_CAPSCHANGE | LINEAGENTSTATUS_VALIDSTATES | LINEAGENTSTATUS_VALIDNEXTSTATES;
    for (const FeatureRule& rule : kRules) {
        if ((supported & rule.feature) == 0) continue;
        mask |= rule.requestBit;
        agent_.caps.statusMessages |= rule.statusMessages;
    }
    // Starting features are set only when none are set yet, so features set before this call are
    // kept.
    if (agent_.features == 0) {
        DWORD features = supported;
        if (agent_.state == LINEAGENTSTATE_LOGGEDOFF) {
            // Unlike AgentFeaturesFor, this drops SETAGENTSTATE from a logged-off agent whenever
            // group setting is supported, whether or not the agent has groups.
            features &= (supported & LINEAGENTFEATURE_SETAGENTGROUP) != 0
                            ? ~(LINEAGENTFEATURE_SETAGENTSTATE | LINEAGENTFEATURE_SETAGENTACTIVITY)
                            : ~LINEAGENTFEATURE_SETAGENTACTIVITY;
        } else if (agent_.state != LINEAGENTSTATE_UNKNOWN && !deviceHasGroups) {
            features &= ~LINEAGENTFEATURE_SETAGENTGROUP;
        }
        agent_.features = features;
    }
    return mask;
}

// ---- Completion
// ----------------------------------------------------------------------------------

void CTSPIAddressInfo::OnAgentRequestComplete(CTSPIRequest* request) {
    switch (request->GetRequestType()) {
        case RequestType::kSetAgentGroup: {
            const AgentGroupList* groups =
                static_cast<RTSetAgentGroup*>(request)->GetAgentGroupList();
            // The completed request's list is copied; a null list clears the agent's groups.
            SetAgentGroupList(groups != nullptr ? std::optional<AgentGroupList>(*groups)
                                                : std::nullopt);
            return;
        }
        case RequestType::kSetAgentState: {
            const auto* state = static_cast<RTSetAgentState*>(request);
            // A zero next state, allowed by SetAgentState, leaves the stored next state unchanged
            // in UpdateAgentState.
            UpdateAgentState(state->Get(AgentStateField::kAgentState),
                             state->Get(AgentStateField::kNextAgentState));
            return;
        }
        case RequestType::kSetAgentActivity:
            UpdateAgentActivity(
                static_cast<RTSetAgentActivity*>(request)->Get(AgentActivityField::kActivityId));
            return;
        // Other request types reach this function without changing the agent data.
        default:
            return;
    }
}
