// The agent data one address keeps for its call-center agent position.
#pragma once

#include "framework/AgentData.h"
#include "platform/Types.h"

// What an address's agent position can do (LINEAGENTCAPS). All 0 unless a derived address
// class or the agent proxy sets them.
struct AgentCapabilities {
    DWORD features = 0;         // LINEAGENTFEATURE_ bits
    DWORD states = 0;           // valid agent states
    DWORD nextStates = 0;       // valid next agent states
    DWORD statusMessages = 0;   // LINEAGENTSTATUS_ bits reported
    DWORD maxGroupEntries = 0;  // most groups one lineSetAgentGroup may name

    bool operator==(const AgentCapabilities&) const = default;
};

// The agent position's current data (LINEAGENTSTATUS).
struct AddressAgentData {
    static constexpr DWORD kUnknownState = 0x100;  // LINEAGENTSTATE_UNKNOWN

    AgentCapabilities caps;
    DWORD features = 0;  // the current agent features, always within caps.features
    DWORD state = kUnknownState;
    DWORD nextState = kUnknownState;
    DWORD activityId = 0;
    DWORD validStates = 0;      // reported in LINEAGENTSTATUS
    DWORD validNextStates = 0;  // reported in LINEAGENTSTATUS
    AgentGroupList groups;
};
