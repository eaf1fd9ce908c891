// The device session against the simulator, in-process: how long a dropped session takes to
// bring every line back into service, and what a start with many configured users costs in time
// and memory per idle line.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <optional>
#include <string>

#include "client/ApiTokenStore.h"
#include "tests/vxtsp/SessionFixture.h"

namespace {

using vxtsptest::kInService;
using vxtsptest::kWatchdog;

// The resident set of the process in bytes.
std::size_t ResidentBytes() {
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0;
    std::size_t resident = 0;
    statm >> pages >> resident;
    return resident * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

bool AllLines(vxtsptest::SessionTestProvider& provider, DWORD users, DWORD flags) {
    for (DWORD index = 0; index < users; ++index) {
        if (!provider.Line(index)->WaitForFlags(flags, kWatchdog)) return false;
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
    bool Start() { return provider->Start() == 0 && AllLines(*provider, users, kInService); }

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
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        started.machine.Sessions().Disconnect();
        // Out of service first (the loss is noticed), then in service again.
        if (!AllLines(*started.provider, users, 0) ||
            !AllLines(*started.provider, users, kInService)) {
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
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_StartWithConfiguredUsers(benchmark::State& state) {
    const auto users = static_cast<DWORD>(state.range(0));
    double bytesPerLine = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto started = std::make_unique<StartedMachine>(users);
        const std::size_t before = ResidentBytes();
        state.ResumeTiming();
        if (!started->Start()) {
            state.SkipWithError("the session did not start");
            return;
        }
        state.PauseTiming();
        // The first start measures fresh memory; later ones reuse what the first gave back.
        bytesPerLine =
            std::max(bytesPerLine, static_cast<double>(ResidentBytes() - before) / users);
        started.reset();
        state.ResumeTiming();
    }
    state.counters["bytes_per_idle_line"] = bytesPerLine;
}
BENCHMARK(BM_StartWithConfiguredUsers)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
