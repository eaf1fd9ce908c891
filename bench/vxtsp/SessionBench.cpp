// The device session against the simulator, in-process: how long a dropped session takes to
// bring every line back into service, and what a start with many configured users costs in time
// and in heap memory per idle line.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/Heap.h"
#include "client/ApiTokenStore.h"
#include "tests/vxtsp/SessionFixture.h"

namespace {

using vxtsptest::kInService;
using vxtsptest::kWatchdog;
using Member = kx::proto::message::ClientMessage::MsgCase;

bool AllLines(vxtsptest::SessionTestProvider& provider, DWORD users, DWORD flags) {
    for (DWORD index = 0; index < users; ++index) {
        if (!provider.Line(index)->WaitForFlags(flags, kWatchdog)) return false;
    }
    return true;
}

// True when the line has been out of service since its `mark`th flag change and is in service
// again: a restored session may bring it back before anyone saw it out.
bool CameBack(vxtsptest::RecordingLine& line, std::size_t mark) {
    const std::vector<DWORD> changes = line.FlagChanges();
    const bool wentOut =
        std::any_of(changes.begin() + static_cast<std::ptrdiff_t>(mark), changes.end(),
                    [](DWORD flags) { return (flags & kInService) != kInService; });
    return wentOut && changes.back() == kInService;
}

bool AllLinesCameBack(vxtsptest::SessionTestProvider& provider,
                      const std::vector<std::size_t>& marks) {
    const auto deadline = std::chrono::steady_clock::now() + kWatchdog;
    for (std::size_t index = 0; index < marks.size(); ++index) {
        while (!CameBack(*provider.Line(static_cast<DWORD>(index)), marks[index])) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::yield();
        }
    }
    return true;
}

// One machine with the provider started for `users` users and in session.
struct StartedMachine {
    explicit StartedMachine(DWORD users) : users(users) {
        machine.WriteSettings(vxtsptest::kInstallationId, users);
        (void)korvex::WriteApiToken(machine.LoginToken());
        provider.emplace("CvxtspDevice");
    }
    // Lines are created in service, so their flags alone do not show a session: the provider
    // asks for the channel list once a session has set every line in service.
    bool Start() {
        return provider->Start() == 0 && InSession(1) && AllLines(*provider, users, kInService);
    }
    // True once the `session`th session (from 1) has set the lines in service.
    bool InSession(std::size_t session) {
        return machine.Sessions()
            .WaitFor(Member::kGetChannelListEventsRequest, kWatchdog, session)
            .has_value();
    }

    const DWORD users;
    vxtsptest::SessionMachine machine;
    std::optional<vxtsptest::SessionTestProvider> provider;
};

void BM_DroppedSessionToEveryLineInService(benchmark::State& state) {
    const auto users = static_cast<DWORD>(state.range(0));
    StartedMachine started(users);
    if (!started.Start()) {
        state.SkipWithError("the session did not start");
        return;
    }
    std::vector<std::size_t> marks(users);
    std::size_t sessions = 1;
    for (auto _ : state) {
        // Dropped before the provider is in session, the connection would be tried again
        // after a pause, with the lines never out of service.
        if (!started.InSession(sessions++)) {
            state.SkipWithError("the session did not come back");
            return;
        }
        for (DWORD index = 0; index < users; ++index) {
            marks[index] = started.provider->Line(index)->FlagChanges().size();
        }
        const auto begin = std::chrono::steady_clock::now();
        if (!started.machine.Sessions().Disconnect()) {
            state.SkipWithError("no session to drop");
            return;
        }
        if (!AllLinesCameBack(*started.provider, marks)) {
            state.SkipWithError("the lines did not come back");
            return;
        }
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count());
    }
}
BENCHMARK(BM_DroppedSessionToEveryLineInService)
    ->Arg(1)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_StartWithConfiguredUsers(benchmark::State& state) {
    if (!vxbench::kOneArena) {
        state.SkipWithError("the heap could not be kept to one arena: its bytes cannot be counted");
        return;
    }
    const auto users = static_cast<DWORD>(state.range(0));
    double bytesPerLine = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto started = std::make_unique<StartedMachine>(users);
        const std::size_t before = vxbench::AllocatedBytes();
        state.ResumeTiming();
        if (!started->Start()) {
            state.SkipWithError("the session did not start");
            return;
        }
        state.PauseTiming();
        // Whatever the provider (and the simulator, in this process) holds for the started
        // lines, shared by them.
        bytesPerLine =
            std::max(bytesPerLine, static_cast<double>(vxbench::AllocatedBytes() - before) / users);
        started.reset();
        state.ResumeTiming();
    }
    state.counters["bytes_per_idle_line"] = bytesPerLine;
}
BENCHMARK(BM_StartWithConfiguredUsers)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace
