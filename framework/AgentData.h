// The agent groups, activities and extension ids a device offers to its agent functions.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "platform/Types.h"

// One agent group: four identifiers and a name.
struct AGENTGROUPENTRY {
    std::array<DWORD, 4> groupId{};
    std::u16string name;

    bool operator==(const AGENTGROUPENTRY&) const = default;
};
using AgentGroupList = std::vector<AGENTGROUPENTRY>;

// One agent activity: an identifier and a name.
struct AGENTACTIVITYENTRY {
    DWORD activityId = 0;
    std::u16string name;

    bool operator==(const AGENTACTIVITYENTRY&) const = default;
};

// The 16-byte identifier of an agent-specific extension.
using AgentExtensionId = std::array<DWORD, 4>;
