// Server envelopes are untrusted: the device takes any decodable envelope (session start,
// channel list, api errors, token refreshes, channel events for its lines) without crashing,
// whether or not a connection exists.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "client/IncomingMessages.h"
#include "framework/CTSPILineConnection.h"
#include "framework/DynamicCreate.h"
#include "framework/RefPtr.h"
#include "tests/support/ScopedMachineRoot.h"
#include "vxtsp/CvxtspDevice.h"
#include "vxtsp/CvxtspServiceProvider.h"
#include "vxtsp/ServerMessageTarget.h"
#include "vxtsp/Shared/protobuf/Envelope.h"

namespace {

// A line that runs each channel event of its user ("user<index>") through its request queue.
class FuzzLine : public CTSPILineConnection, public ServerMessageTarget {
public:
    void InitLine(CTSPIDevice* device, DWORD deviceId, DWORD lineIndex) override {
        CTSPILineConnection::InitLine(device, deviceId, lineIndex);
        InitDefaultCaps();
        const std::string name = "user" + std::to_string(lineIndex);
        userName_.assign(name.begin(), name.end());
    }
    bool OnServerMessage(const kx::proto::message::ServerMessage& /*envelope*/,
                         const std::shared_ptr<korvex::Message>& message) override {
        const auto event = std::dynamic_pointer_cast<korvex::ChannelEvent>(message);
        if (!event || event->userName != userName_) return false;
        ReceiveData(message.get());
        return true;
    }

private:
    std::u16string userName_;
};

// The provider's device with its lines made but no session: Init's connection part is left out.
class FuzzDevice : public CvxtspDevice {
public:
    bool MakeLines(DWORD lineCount) {
        return CTSPIDevice::Init(/*providerId=*/1, 0, 0, lineCount, 0, nullptr, nullptr);
    }
};

const TDynamicCreate::TFactory<FuzzLine> lineFactory("FuzzLine");

class FuzzProvider : public CvxtspServiceProvider {
public:
    FuzzProvider() { SetLineClassName("FuzzLine"); }
};

struct World {
    vxtest::ScopedMachineRoot root;
    FuzzProvider provider;
    RefPtr<FuzzDevice> device = RefPtr<FuzzDevice>::Adopt(new FuzzDevice);
    World() { device->MakeLines(3); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static World* world = new World;  // kept for the whole run: one machine root
    const auto envelope = korvex::DecodeServerMessage(std::span(data, size));
    if (!envelope) return 0;
    world->device->OnServerMessage(*envelope);
    return 0;
}
