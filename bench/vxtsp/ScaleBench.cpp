// Ten thousand lines of the provider's own line and call against the telephone-server simulator
// over TLS, in-process, every line open as TAPI would have it:
// - the CPU the process takes while the provider idles in session for 30 s (the simulator, idle
//   too, is in the same process, so the figure bounds the provider's from above);
// - under a background of 200 channel events a second for other users (a call rung and hung up
//   on each), the latency of a channel event for one line from the socket's read completion to
//   its LINE_CALLSTATE callback, and of TSPI_lineMakeCall to its dial's bytes sent (the calling
//   thread's send system call made, and returned: SendStamp.h), handed (SendBinary returned) and
//   written (the write's notice on the socket's I/O thread). The counters are percentiles in
//   microseconds.
//
// The socket is the platform's own, wrapped to take the times (StampingTransport.h); each measured
// event or call follows the previous one's end after a random pause of up to 2 ms, so it meets
// the background at any phase.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/Heap.h"
#include "bench/support/SendStamp.h"
#include "bench/support/WaitUntil.h"
#include "bench/vxtsp/OpenLines.h"
#include "bench/vxtsp/StampingTransport.h"
#include "tapi/TapiLineConstants.h"
#include "tapi/Tspi.h"

namespace {

using kx::proto::message::ServerMessage;
using vxbench::ChannelEvent;
using vxbench::NowNs;
using vxbench::Observed;
using vxbench::OpenLines;
using vxbench::Seen;

constexpr DWORD kLines = 10000;

// The `fraction` percentile of `values` (sorted in place).
double Percentile(std::vector<double>& values, double fraction) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const auto rank = static_cast<std::size_t>(std::ceil(fraction * double(values.size())));
    return values[std::clamp<std::size_t>(rank, 1, values.size()) - 1];
}

void SetPercentiles(benchmark::State& state, const std::string& name, std::vector<double> values) {
    state.counters[name + "_p50_us"] = Percentile(values, 0.50);
    state.counters[name + "_p99_us"] = Percentile(values, 0.99);
}

double ProcessCpuSeconds() {
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& time) {
        return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void BM_IdleCpuWithEveryLineOpen(benchmark::State& state) {
    const auto lines = static_cast<DWORD>(state.range(0));
    OpenLines open(lines);
    if (!open.Ready()) {
        state.SkipWithError("the provider did not start with every line open");
        return;
    }
    // The start's own work (the channel list, the first ticks) settles first.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    double percent = 0;
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        const double cpuBefore = ProcessCpuSeconds();
        std::this_thread::sleep_for(std::chrono::seconds(30));
        const double cpu = ProcessCpuSeconds() - cpuBefore;
        const double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        percent = 100 * cpu / wall;
        state.SetIterationTime(wall);
    }
    state.counters["cpu_percent_of_one_core"] = percent;
}
BENCHMARK(BM_IdleCpuWithEveryLineOpen)
    ->ArgName("lines")
    ->Arg(kLines)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

// Sends 200 channel events a second until destroyed: each user in turn is rung, and hung up
// 50 users later, so some 50 calls of other lines are alive at any time.
class BackgroundEvents {
public:
    BackgroundEvents(vxsim::WebSocketSessions& server, std::size_t users)
        : thread_([this, &server, users] { Run(server, users); }) {}
    ~BackgroundEvents() {
        stop_.store(true);
        thread_.join();
    }
    std::size_t Sent() const { return sent_.load(); }

private:
    void Run(vxsim::WebSocketSessions& server, std::size_t users) {
        constexpr auto kPeriod = std::chrono::microseconds(5000);  // 200 a second
        constexpr std::size_t kAlive = 50;
        auto next = std::chrono::steady_clock::now();
        for (std::size_t tick = 0; !stop_.load(); ++tick) {
            const std::size_t round = tick / 2;
            if (tick % 2 == 0) {
                server.Send(ChannelEvent("ringing", round % users));
                sent_.fetch_add(1);
            } else if (round >= kAlive) {
                server.Send(ChannelEvent("hangup", (round - kAlive) % users));
                sent_.fetch_add(1);
            }
            next += kPeriod;
            std::this_thread::sleep_until(next);
        }
    }

    std::atomic<bool> stop_{false};
    std::atomic<std::size_t> sent_{0};
    std::thread thread_;
};

void PauseUpTo2Ms(std::mt19937& random) {
    std::this_thread::sleep_for(
        std::chrono::microseconds(std::uniform_int_distribution<int>(0, 2000)(random)));
}

void BM_LatencyUnderBackgroundEvents(benchmark::State& state) {
    constexpr std::size_t kEvents = 2000;
    constexpr std::size_t kCalls = 1000;
    const auto lines = static_cast<DWORD>(state.range(0));
    // The last line's call is held and released in turn; each line before it makes one call,
    // which the server leaves unanswered (a line's queue holds its next call until the first
    // ends); the other lines carry the background.
    const DWORD eventLine = lines - 1;
    const DWORD firstCallLine = eventLine - static_cast<DWORD>(kCalls);
    vxbench::WarmHeap(std::size_t{64} << 20);
    Observed& seen = Seen();
    seen.eventUs.assign(kEvents, 0);
    seen.measuredLine.store(OpenLines::Handle(eventLine));
    OpenLines open(lines);
    if (!open.Ready()) {
        state.SkipWithError("the provider did not start with every line open");
        return;
    }
    open.Server().Send(ChannelEvent("ringing", eventLine));
    open.Server().Send(ChannelEvent("busy", eventLine));
    if (!vxbench::WaitUntil(
            [&] { return seen.measuredCallState.load() == LINECALLSTATE_CONNECTED; },
            vxtsptest::kWatchdog)) {
        state.SkipWithError("the measured line has no call");
        return;
    }
    const ServerMessage hold = ChannelEvent("hold", eventLine);
    const ServerMessage unhold = ChannelEvent("unhold", eventLine);
    std::mt19937 random(35);
    std::vector<double> sentUs;
    std::vector<double> sendReturnedUs;
    std::vector<double> handedUs;
    std::vector<double> writtenUs;
    std::size_t background = 0;
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        BackgroundEvents load(open.Server(), firstCallLine);
        seen.events.store(0);
        seen.recording.store(true, std::memory_order_release);
        for (std::size_t index = 0; index < kEvents; ++index) {
            open.Server().Send(index % 2 == 0 ? hold : unhold);
            if (!vxbench::WaitUntil(
                    [&] { return seen.events.load(std::memory_order_acquire) > index; },
                    vxtsptest::kWatchdog)) {
                state.SkipWithError("an event did not reach its call");
                return;
            }
            PauseUpTo2Ms(random);
        }
        seen.recording.store(false);
        for (std::size_t index = 0; index < kCalls; ++index) {
            seen.handed.store(0);
            seen.written.store(0);
            vxbench::ClearMarkedSend();
            const auto request = static_cast<DRV_REQUESTID>(index + 1);
            HDRVCALL call = nullptr;
            const std::int64_t made = NowNs();
            LONG result = 0;
            {
                const vxbench::StampSends stamp;
                result =
                    TSPI_lineMakeCall(request, open.Line(firstCallLine + static_cast<DWORD>(index)),
                                      reinterpret_cast<HTAPICALL>(std::uintptr_t{0x1000} + request),
                                      &call, u"201", 0, nullptr);
            }
            const std::int64_t handed = seen.handed.load(std::memory_order_acquire);
            if (result != static_cast<LONG>(request) || handed == 0) {
                state.SkipWithError("the make-call did not hand its dial to the socket");
                return;
            }
            const std::int64_t sent = vxbench::FirstMarkedSendCalled();
            if (sent == 0) {
                state.SkipWithError("the dial was not sent by the thread that made the call");
                return;
            }
            sentUs.push_back(static_cast<double>(sent - made) / 1e3);
            sendReturnedUs.push_back(
                static_cast<double>(vxbench::FirstMarkedSendReturned() - made) / 1e3);
            handedUs.push_back(static_cast<double>(handed - made) / 1e3);
            if (!vxbench::WaitUntil([&] { return seen.written.load() != 0; },
                                    vxtsptest::kWatchdog)) {
                state.SkipWithError("the dial was not written");
                return;
            }
            writtenUs.push_back(static_cast<double>(seen.written.load() - made) / 1e3);
            PauseUpTo2Ms(random);
        }
        background = load.Sent();
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count());
    }
    SetPercentiles(state, "event", {seen.eventUs.begin(), seen.eventUs.end()});
    SetPercentiles(state, "make_call_sent", sentUs);
    SetPercentiles(state, "make_call_send_returned", sendReturnedUs);
    SetPercentiles(state, "make_call_handed", handedUs);
    SetPercentiles(state, "make_call_written", writtenUs);
    state.counters["background_events"] = static_cast<double>(background);
}
BENCHMARK(BM_LatencyUnderBackgroundEvents)
    ->ArgName("lines")
    ->Arg(kLines)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace
