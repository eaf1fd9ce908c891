// Arbitrary records from the agent proxy's queue handed to a started provider's device: any
// request type, sizes and offsets are run through the TSPI agent exports or dropped, and nothing
// is read or filled past the record (the device has no link, so answers go nowhere).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "framework/AgentProxyRecord.h"
#include "framework/CServiceProvider.h"
#include "framework/CTSPIAddressInfo.h"
#include "framework/CTSPIDevice.h"
#include "framework/CTSPILineConnection.h"
#include "framework/DynamicCreate.h"
#include "framework/TStream.h"
#include "tapi/Tspi.h"
#include "tests/support/ProviderDataWriter.h"
#include "tests/support/ScopedMachineRoot.h"

namespace {

using namespace agent_proxy;

constexpr DWORD kProviderId = 4;
constexpr DWORD kLineBase = 50;

// A device that lets the fuzzer hand it records as its reader thread would.
class FuzzDevice : public CTSPIDevice {
public:
    void Handle(std::vector<BYTE> record) { HandleAgentProxyRecord(std::move(record)); }
};
const TDynamicCreate::TFactory<FuzzDevice> fuzzDeviceFactory("FuzzAgentDevice");

// One address (from the stored record) with every agent feature; the device knows an activity, a
// group and an extension.
class FuzzLine : public CTSPILineConnection {
public:
    void Read(TStream& stream) override {
        CTSPILineConnection::Read(stream);
        CTSPIAddressInfo* address = GetAddress(0);
        if (address == nullptr) std::abort();
        AgentCapabilities caps;
        caps.features = 0x3F;
        caps.states = 0x307;
        caps.nextStates = 0x307;
        caps.maxGroupEntries = 4;
        address->SetAgentCapabilities(caps);
        address->UpdateAgentFeatures(0x3F);
    }
};
const TDynamicCreate::TFactory<FuzzLine> fuzzLineFactory("FuzzAgentLine");

class FuzzProvider : public CServiceProvider {
public:
    FuzzProvider() : CServiceProvider(u"FuzzAgentProvider", u"vxtapiui.dll") {
        SetLineClassName("FuzzAgentLine");
        SetDeviceClassName("FuzzAgentDevice");
    }
    ~FuzzProvider() override { Shutdown(); }
};

void Completion(DRV_REQUESTID, LONG) {}

struct Started {
    vxtest::ScopedMachineRoot root;
    FuzzProvider provider;
    FuzzDevice* device = nullptr;

    Started() {
        SetTraceLevel(0);  // no trace line is formatted, nor the registry read for its level
        vxtest::StoredDevice stored{.providerId = kProviderId};
        stored.lines.push_back({.permanentId = kProviderId << 16 | 1, .name = u"Agent line",
                                .addresses = {AddressSettings{}}});
        if (!vxtest::WriteProviderData(u"FuzzAgentProvider", stored)) std::abort();
        DWORD lines = 0;
        DWORD phones = 0;
        DWORD options = 0;
        if (TSPI_providerEnumDevices(kProviderId, &lines, &phones, nullptr, nullptr, nullptr) !=
                0 ||
            TSPI_providerInit(TAPI_CURRENT_VERSION, kProviderId, kLineBase, 0, lines, phones,
                              &Completion, &options) != 0) {
            std::abort();
        }
        device = static_cast<FuzzDevice*>(provider.FindDevice(kProviderId).Get());
        device->AddAgentActivity({1, u"Lunch"});
        device->AddAgentGroup({{1, 2, 3, 4}, u"Sales"});
        device->AddAgentSpecificExtensionID({5, 6, 7, 8});
    }
};

Started& Provider() {
    static Started* started = new Started();  // lives for the whole run
    return *started;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Started& started = Provider();
    // As the queue hands it over: at least a header, its length in its first field, a request
    // for this provider's line.
    std::vector<BYTE> record(data, data + size);
    if (record.size() < kRecordHeaderSize) record.resize(kRecordHeaderSize, 0);
    PutField(record, offsetof(ACDREQUEST, dwSize), static_cast<DWORD>(record.size()));
    PutField(record, offsetof(ACDREQUEST, dwProviderID), kProviderId);
    PutField(record, offsetof(ACDREQUEST, dwLineDeviceID), kLineBase);
    PutField(record, offsetof(ACDREQUEST, dwType), kTypeRequest);
    started.device->Handle(std::move(record));
    return 0;
}
