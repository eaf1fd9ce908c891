// Cost of handing one channel event to its line, with 1, 100 and 1000 lines on the device: the
// event of the last line's user, so offering in index order would ask every line.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "client/IncomingMessages.h"
#include "framework/CTSPILineConnection.h"
#include "framework/DynamicCreate.h"
#include "framework/RefPtr.h"
#include "tests/support/ScopedMachineRoot.h"
#include "vxtsp/CvxtspDevice.h"
#include "vxtsp/CvxtspServiceProvider.h"
#include "vxtsp/ServerMessageTarget.h"

namespace {

std::u16string UserOf(DWORD index) {
    const std::string name = "user" + std::to_string(index);
    return std::u16string(name.begin(), name.end());
}

// Takes its user's channel events and counts them.
class CountingLine : public CTSPILineConnection, public ServerMessageTarget {
public:
    // Line i takes the channel events of "user<i>", the same form the benchmark uses when it
    // builds the event's user name.
    void InitLine(CTSPIDevice* device, DWORD deviceId, DWORD lineIndex) override {
        CTSPILineConnection::InitLine(device, deviceId, lineIndex);
        userName_ = UserOf(lineIndex);
    }
    bool OnServerMessage(const vxtsp::LineMessage& message) override {
        const korvex::ChannelEvent* event = vxtsp::ChannelEventOf(&message);
        // Returns false for anything that is not a channel event, or is for another user, and
        // counts nothing.
        if (event == nullptr || event->userName != userName_) return false;
        ++taken;
        return true;
    }
    std::u16string_view ChannelUserName() const override { return userName_; }

    std::size_t taken = 0;

private:
    std::u16string userName_;
};

// Registered under the name RoutingProvider passes to SetLineClassName, so the device's lines are
// CountingLines.
const TDynamicCreate::TFactory<CountingLine> lineFactory("CountingLine");

class RoutingDevice : public CvxtspDevice {
public:
    void MakeLines(DWORD count) {
        (void)CTSPIDevice::Init(/*providerId=*/1, 0, 0, count, 0, nullptr, nullptr);
        // Called after Init, once the lines exist to be indexed.
        IndexLinesByUser();
    }
};

class RoutingProvider : public CvxtspServiceProvider {
public:
    RoutingProvider() { SetLineClassName("CountingLine"); }
};

void BM_RouteChannelEventToItsLine(benchmark::State& state) {
    const auto lines = static_cast<DWORD>(state.range(0));
    vxtest::ScopedMachineRoot root;
    RoutingProvider provider;
    auto device = RefPtr<RoutingDevice>::Adopt(new RoutingDevice);
    device->MakeLines(lines);
    kx::proto::message::ServerMessage envelope;
    auto* event = envelope.mutable_channelevent();
    event->set_eventtype("hold");
    // Targets the last line, for example "user99" with 100 lines.
    event->set_username("user" + std::to_string(lines - 1));
    event->set_device("SIP/desk");
    for (auto _ : state) device->OnServerMessage(envelope);
    // Every iteration must have reached the last line exactly once: taken equals the iteration
    // count, or the run is marked as failed.
    auto* last = dynamic_cast<CountingLine*>(device->GetLineByIndex(lines - 1));
    if (last == nullptr || last->taken != static_cast<std::size_t>(state.iterations()))
        state.SkipWithError("not routed");
}
BENCHMARK(BM_RouteChannelEventToItsLine)->Arg(1)->Arg(100)->Arg(1000);

}  // namespace
