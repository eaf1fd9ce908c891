// Writes a device's provider data as the configuration side stores it: the records of the
// device, its lines (with their addresses), phones, agent activities and agent groups in one
// registry stream, the four counts beside it, and UseTspUI 1 in the provider's key.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "framework/AgentData.h"
#include "framework/CTSPIAddressInfo.h"
#include "framework/TStream.h"
#include "tapi/TapiStructs.h"

namespace vxtest {

struct StoredLine {
    DWORD permanentId = 0;
    DWORD lineType = 1;
    DWORD associatedPhone = 0xFFFFFFFFu;
    std::u16string name{};
    std::vector<AddressSettings> addresses{};  // no dial parameters: written as zeros
    bool agentProxy = false;
    GUID mspClassId{};
    GUID protocol{};
};

struct StoredButton {
    DWORD mode = 0;
    DWORD function = 0;
    DWORD lampModes = 0;
    std::u16string text{};
};

struct StoredPhone {
    DWORD permanentId = 0;
    DWORD associatedLine = 0xFFFFFFFFu;
    std::u16string name{};
    std::vector<StoredButton> buttons{};
};

struct StoredDevice {
    DWORD providerId = 0;
    std::vector<StoredLine> lines{};
    std::vector<StoredPhone> phones{};
    std::vector<AGENTACTIVITYENTRY> activities{};
    std::vector<AGENTGROUPENTRY> groups{};
};

// The records in the stream's order; throws schema_error when the stream takes no more.
void WriteDeviceRecords(TStream& stream, const StoredDevice& device);

// The records through a registry stream of `providerName` and the device's provider id, the
// counts and UseTspUI; false when something could not be stored.
[[nodiscard]] bool WriteProviderData(std::u16string_view providerName,
                                     const StoredDevice& device);

}  // namespace vxtest
