// Server envelopes are untrusted: the device takes any decodable envelope (session start,
// channel list, api errors, token refreshes, channel events for its lines) without crashing,
// whether or not a connection exists.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>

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

constexpr DWORD kLines = 5;
// The index of the line that took the last message; -1 for none.
int lastTaker = -1;

// A line that runs each channel event of its user ("user<index>") through its request queue;
// the even lines name their user to the device's routing, the odd ones are asked in turn.
class FuzzLine : public CTSPILineConnection, public ServerMessageTarget {
public:
    void InitLine(CTSPIDevice* device, DWORD deviceId, DWORD lineIndex) override {
        CTSPILineConnection::InitLine(device, deviceId, lineIndex);
        InitDefaultCaps();
        const std::string name = "user" + std::to_string(lineIndex % 3);
        userName_.assign(name.begin(), name.end());
        named_ = lineIndex % 2 == 0;
        index_ = lineIndex;
    }
    std::u16string_view ChannelUserName() const override {
        return named_ ? std::u16string_view(userName_) : std::u16string_view();
    }
    bool OnServerMessage(const vxtsp::LineMessage& message) override {
        const korvex::ChannelEvent* event = vxtsp::ChannelEventOf(&message);
        if (event == nullptr || event->userName != userName_) return false;
        lastTaker = static_cast<int>(index_);
        ReceiveData(&message);
        return true;
    }

private:
    std::u16string userName_;
    bool named_ = false;
    DWORD index_ = 0;
};

// The line the offer in index order reaches first: the lowest index of the event's user.
int ExpectedTaker(const std::u16string& userName) {
    for (DWORD index = 0; index < kLines; ++index) {
        const std::string name = "user" + std::to_string(index % 3);
        if (userName == std::u16string(name.begin(), name.end())) return static_cast<int>(index);
    }
    return -1;
}

// The provider's device with its lines made but no session: Init's connection part is left out.
class FuzzDevice : public CvxtspDevice {
public:
    bool MakeLines(DWORD lineCount) {
        if (!CTSPIDevice::Init(/*providerId=*/1, 0, 0, lineCount, 0, nullptr, nullptr))
            return false;
        IndexLinesByUser();
        return true;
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
    World() { device->MakeLines(kLines); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static World* world = new World;  // kept for the whole run: one machine root
    const auto envelope = korvex::DecodeServerMessage(std::span(data, size));
    if (!envelope) return 0;
    lastTaker = -1;
    world->device->OnServerMessage(*envelope);
    // The routing by user name reaches the same line as offering in index order would.
    if (envelope->msg_case() == kx::proto::message::ServerMessage::kChannelEvent) {
        auto event = korvex::ChannelEvent::Create();
        event->FromProto(envelope->channelevent());
        if (lastTaker != ExpectedTaker(event->userName)) std::abort();
    }
    return 0;
}
