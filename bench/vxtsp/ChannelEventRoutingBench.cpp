// One channel event routed to its call: handed to the line that names the event's user, as the
// device routes channel events (ChannelUserName), taken by the line's filter, found among the
// line's calls and mapped onto the call (a "hold" and an "unhold" in turn). The event is for the
// last of 1, 100 and 1000 lines.
//
// The trace level is compared in pairs on one fixture (PairedBatches.h): each iteration routes
// a batch following the registry's DebugLevel, as the provider does by default, then a batch
// with the level fixed (0, the registry is not read for the framework's trace lines); each event
// sets its level first (one relaxed store). The time reported is that of a batch of 64 events
// following the registry (items_per_second counts the events); the counter
// trace_following_registry_ratio is the following batches' time over the fixed ones'.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <unordered_map>

#include "bench/support/PairedBatches.h"
#include "client/IncomingMessages.h"
#include "client/RegistryPaths.h"
#include "framework/CDebugLoggerBase.h"
#include "framework/CServiceProvider.h"
#include "framework/CTSPIDevice.h"
#include "framework/DynamicCreate.h"
#include "message.pb.h"
#include "platform/Registry.h"
#include "tapi/Tspi.h"
#include "tests/support/ScopedMachineRoot.h"
#include "vxtsp/CvxtspCall.h"
#include "vxtsp/CvxtspLine.h"

namespace {

// A provider line that sends nothing.
class BenchLine : public CvxtspLine {
public:
    static constexpr const char* kClassName = "BenchLine";

protected:
    std::uint64_t SendOrQueue(kx::proto::message::ClientMessage& /*envelope*/,
                              CTSPIRequest* /*request*/, SentMessageId* /*sentId*/) override {
        return 0;
    }
    void PurgeQueuedMessages(CTSPIRequest* /*request*/) override {}
};

const TDynamicCreate::TFactory<BenchLine> benchLineFactory(BenchLine::kClassName);

class BenchProvider : public CServiceProvider {
public:
    BenchProvider() : CServiceProvider(u"BenchProvider", u"vxtapiui.dll") {
        SetLineClassName(BenchLine::kClassName);
        SetCallClassName(CvxtspCall::kClassName);
    }
    ~BenchProvider() override { Shutdown(); }
};

void IgnoreCompletion(DRV_REQUESTID /*requestId*/, LONG /*result*/) {}

std::u16string UserName(std::size_t index) {
    std::u16string name = u"user";
    for (char digit : std::to_string(index)) name += static_cast<char16_t>(digit);
    return name;
}

void WriteUsers(std::size_t count) {
    for (std::size_t index = 0; index < count; ++index) {
        std::u16string path(korvex::kSettingsKeyPath);
        path += u"\\BenchProvider\\User";
        for (char digit : std::to_string(index)) path += static_cast<char16_t>(digit);
        platform::RegistryKey key;
        if (platform::RegistryKey::Create(path, key) != ERROR_SUCCESS) return;
        (void)key.SetString(u"UserName", UserName(index));
        (void)key.SetString(u"Extension", u"200");
    }
}

std::shared_ptr<korvex::ChannelEvent> Event(const std::u16string& type,
                                            const std::u16string& user) {
    auto event = korvex::ChannelEvent::Create();
    event->eventType = type;
    event->userName = user;
    event->device = u"SIP/bench";
    event->eventId = u"ev-1";
    event->sourceNumber = u"300";
    event->targetNumber = u"200";
    return event;
}

// The device's index of lines by the user they name.
using LinesByUser = std::unordered_map<std::u16string, CvxtspLine*>;

LinesByUser IndexLines(CTSPIDevice& device, std::size_t lineCount) {
    LinesByUser lines;
    for (std::size_t index = 0; index < lineCount; ++index) {
        auto* line = static_cast<CvxtspLine*>(device.GetLineByIndex(index));
        lines.emplace(std::u16string(line->ChannelUserName()), line);
    }
    return lines;
}

// What the device does with a channel event: the line of its user takes it.
void Route(const LinesByUser& lines, const std::shared_ptr<korvex::ChannelEvent>& event) {
    const auto found = lines.find(event->userName);
    if (found != lines.end()) found->second->OnServerMessage(vxtsp::LineMessage::Of(*event));
}

void BM_RouteChannelEventToItsCall(benchmark::State& state) {
    constexpr int kBatch = 64;
    const auto lineCount = static_cast<std::size_t>(state.range(0));
    vxtest::ScopedMachineRoot root;
    WriteUsers(lineCount);
    BenchProvider provider;
    CTSPIDevice device;
    device.Init(1, 0, 0, static_cast<DWORD>(lineCount), 0, nullptr, &IgnoreCompletion);
    const std::u16string lastUser = UserName(lineCount - 1);
    const LinesByUser lines = IndexLines(device, lineCount);
    Route(lines, Event(u"ringing", lastUser));
    Route(lines, Event(u"busy", lastUser));
    const auto hold = Event(u"hold", lastUser);
    const auto unhold = Event(u"unhold", lastUser);
    bool held = false;
    const auto holdOrUnhold = [&](DWORD traceLevel) {
        SetTraceLevel(traceLevel);
        Route(lines, held ? unhold : hold);
        held = !held;
    };
    vxbench::RunInPairs(
        state, kBatch, "trace_following_registry_ratio",
        [&] { holdOrUnhold(CDebugLoggerBase::kFollowRegistry); }, [&] { holdOrUnhold(0); });
    provider.Shutdown();
}
// The median of five runs of each line count (scripts/bench).
BENCHMARK(BM_RouteChannelEventToItsCall)
    ->ArgName("lines")
    ->Arg(1)
    ->Arg(100)
    ->Arg(1000)
    ->UseManualTime()
    ->Repetitions(5)
    ->DisplayAggregatesOnly(true);

}  // namespace
