// The device's agent data: groups, activities and agent-specific extension ids.
#include "framework/CTSPIDevice.h"
#include "framework/ObjectLockGuard.h"

namespace {

// Returns a copy of the entry at index, or an empty optional when index is at or past the end, so
// an empty vector yields no value for every index.
template <typename Entry>
std::optional<Entry> EntryAt(const std::vector<Entry>& entries, std::size_t index) {
    if (index >= entries.size()) return std::nullopt;
    return entries[index];
}

}  // namespace

// Each add and each read takes the object lock separately, so a count read first may be out of
// date by the time an entry is fetched; an index past the end then just yields no value.
void CTSPIDevice::AddAgentGroup(AGENTGROUPENTRY group) {
    const ObjectLockGuard guard(this);
    agentGroups_.push_back(std::move(group));
}

void CTSPIDevice::AddAgentActivity(AGENTACTIVITYENTRY activity) {
    const ObjectLockGuard guard(this);
    agentActivities_.push_back(std::move(activity));
}

// Ids are appended as given; nothing checks for one already in the list, so duplicates are kept.
void CTSPIDevice::AddAgentSpecificExtensionID(const AgentExtensionId& id) {
    const ObjectLockGuard guard(this);
    agentExtensions_.push_back(id);
}

std::size_t CTSPIDevice::GetAgentGroupCount() {
    const ObjectLockGuard guard(this);
    return agentGroups_.size();
}

std::size_t CTSPIDevice::GetAgentActivityCount() {
    const ObjectLockGuard guard(this);
    return agentActivities_.size();
}

std::size_t CTSPIDevice::GetAgentSpecificExtensionCount() {
    const ObjectLockGuard guard(this);
    return agentExtensions_.size();
}

std::optional<AGENTGROUPENTRY> CTSPIDevice::GetAgentGroup(std::size_t index) {
    const ObjectLockGuard guard(this);
    return EntryAt(agentGroups_, index);
}

std::optional<AGENTACTIVITYENTRY> CTSPIDevice::GetAgentActivity(std::size_t index) {
    const ObjectLockGuard guard(this);
    return EntryAt(agentActivities_, index);
}

std::optional<AgentExtensionId> CTSPIDevice::GetAgentSpecificExtensionID(std::size_t index) {
    const ObjectLockGuard guard(this);
    return EntryAt(agentExtensions_, index);
}

bool CTSPIDevice::DoesAgentActivityExist(DWORD activityId) {
    const ObjectLockGuard guard(this);
    for (const AGENTACTIVITYENTRY& activity : agentActivities_) {
        if (activity.activityId == activityId) return true;
    }
    return false;
}

// Returns the name of the first activity with this id, or an empty string when none matches;
// DoesAgentActivityExist tells the two cases apart.
std::u16string CTSPIDevice::GetAgentActivityName(DWORD activityId) {
    const ObjectLockGuard guard(this);
    for (const AGENTACTIVITYENTRY& activity : agentActivities_) {
        if (activity.activityId == activityId) return activity.name;
    }
    return {};
}
