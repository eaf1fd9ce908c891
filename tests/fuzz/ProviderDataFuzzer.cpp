// Stored provider data as the registry stream reads it: chunks of any size and count joined,
// then the device's record, two line records (with their addresses), a phone record and agent
// records read from the bytes by the framework's own readers, on a started provider. Anything
// is read whole or refused with schema_error; nothing is read past the data or allocated for
// lengths the data does not hold.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "framework/CServiceProvider.h"
#include "framework/CTSPIDevice.h"
#include "framework/CTSPILineConnection.h"
#include "framework/CTSPIPhoneConnection.h"
#include "framework/RefPtr.h"
#include "framework/TRegstream.h"
#include "tapi/Tspi.h"
#include "tests/support/MemoryStream.h"
#include "tests/support/ScopedMachineRoot.h"

namespace {

constexpr DWORD kProviderId = 4;

class FuzzProvider : public CServiceProvider {
public:
    FuzzProvider() : CServiceProvider(u"FuzzProvider", u"vxtapiui.dll") {}
    ~FuzzProvider() override { Shutdown(); }
};

void Completion(DRV_REQUESTID, LONG) {}

// The provider, started once for the whole run with no line of its own.
struct Started {
    vxtest::ScopedMachineRoot root;
    FuzzProvider provider;
    RefPtr<CTSPIDevice> device;

    Started() {
        DWORD options = 0;
        if (TSPI_providerInit(TAPI_CURRENT_VERSION, kProviderId, 0, 0, 0, 0, &Completion,
                              &options) != 0) {
            std::abort();
        }
        device = provider.FindDevice(kProviderId);
    }
};

Started& Provider() {
    static Started* started = new Started();  // lives for the whole run
    return *started;
}

// The first bytes say how many chunks and how long each is; the rest is their content.
std::vector<BYTE> JoinFromInput(const uint8_t* data, size_t size) {
    if (size < 2) return {};
    const DWORD count = data[0] % 8 == 7 ? 0xFFFFFFFFu : data[0] % 8;
    const uint8_t* next = data + 1;
    const uint8_t* end = data + size;
    const auto joined = tsplib::JoinChunks(count, [&](DWORD, std::vector<BYTE>& bytes) {
        if (end - next < 2) return false;
        const std::size_t want = (std::size_t{next[0]} << 8 | next[1]) % 1100;
        next += 2;
        const std::size_t take = std::min<std::size_t>(want, static_cast<std::size_t>(end - next));
        bytes.assign(next, next + take);
        next += take;
        return true;
    });
    if (!joined) return {};
    std::vector<BYTE> bytes = *joined;
    bytes.insert(bytes.end(), next, end);  // the rest counts as the last chunk's tail
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Started& started = Provider();
    vxtest::MemoryStream stream(JoinFromInput(data, size));
    try {
        started.device->ReadFromStream(stream);
        for (DWORD i = 0; i < 2; ++i) {
            auto line = RefPtr<CTSPILineConnection>::Adopt(new CTSPILineConnection());
            line->InitFromStream(started.device.Get(), 100 + i, stream);
        }
        auto phone = RefPtr<CTSPIPhoneConnection>::Adopt(new CTSPIPhoneConnection());
        phone->InitFromStream(started.device.Get(), 200, stream);
        for (int i = 0; i < 4; ++i) {
            CTSPIDevice::ReadAgentActivity(stream);
            CTSPIDevice::ReadAgentGroup(stream);
        }
    } catch (const schema_error&) {
    }
    return 0;
}
