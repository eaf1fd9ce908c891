// From TSPI_lineMakeCall to the dial's bytes handed to the socket: the line's MakeCall (features,
// call parameters, the call and its request) runs the make-call handler, which builds the dial
// and sends it through the device and the client; the client's socket frames, encrypts and
// writes it on the calling thread before MakeCall returns, and SendStamp.h times the send system
// call. The provider
// runs against the telephone-server simulator over TLS, in session; between iterations (untimed)
// the server refuses the dial, and the bench does what a TAPI application does before its next
// call: it waits for the request's completion (a refused make-call leaves no call handle to
// close), so the socket is idle again. Argument 0 fixes the trace level at 0; 1 lets it follow
// the registry's DebugLevel, the provider's default. The counter median_us is the median of the
// single calls' times to the send's call; send_returned_median_us to its return (on loopback it
// delivers to the simulator), returned_median_us to MakeCall's return.
//
// The process's heap is warmed first (vxbench::WarmHeap), as a provider's is once it has run
// for a while: the median measures the provider, not the machine's paging.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <bitset>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "bench/support/Heap.h"
#include "bench/support/SendStamp.h"
#include "bench/support/WaitUntil.h"
#include "client/ApiTokenStore.h"
#include "client/RegistryPaths.h"
#include "framework/CDebugLoggerBase.h"
#include "framework/CTSPIDevice.h"
#include "framework/TspiFunctionTable.h"
#include "platform/Registry.h"
#include "tapi/TapiLineConstants.h"
#include "tapi/Tspi.h"
#include "tests/vxtsp/SessionMachine.h"
#include "vxtsp/CvxtspLine.h"
#include "vxtsp/CvxtspServiceProvider.h"

namespace {

using Member = kx::proto::message::ClientMessage::MsgCase;

class BenchProvider : public CvxtspServiceProvider {
public:
    BenchProvider() { SetExportedFunctionMask(std::bitset<kTspiFunctionCount>().set()); }
    ~BenchProvider() override { Shutdown(); }
};

// The completion procedure is a plain function, so what it saw lives here.
std::atomic<DRV_REQUESTID> lastCompletedRequest{0};

void RecordCompletion(DRV_REQUESTID requestId, LONG /*result*/) {
    lastCompletedRequest.store(requestId, std::memory_order_release);
}

void IgnoreLineEvent(HTAPILINE, HTAPICALL, DWORD, DWORD_PTR, DWORD_PTR, DWORD_PTR) {}

void BM_MakeCallToDialSent(benchmark::State& state) {
    vxbench::WarmHeap(std::size_t{16} << 20);
    SetTraceLevel(state.range(0) != 0 ? CDebugLoggerBase::kFollowRegistry : 0);
    vxtsptest::SessionMachine machine;
    machine.WriteSettings(vxtsptest::kInstallationId, 1);
    {
        std::u16string path(korvex::kSettingsKeyPath);
        path += u"\\";
        path += CvxtspServiceProvider::kProviderName;
        path += u"\\User0";
        platform::RegistryKey key;
        if (platform::RegistryKey::Create(path, key) != ERROR_SUCCESS ||
            key.SetString(u"UserName", u"alice") != ERROR_SUCCESS) {
            state.SkipWithError("registry");
            return;
        }
    }
    if (!korvex::WriteApiToken(machine.LoginToken())) {
        state.SkipWithError("token");
        return;
    }
    BenchProvider provider;
    DWORD lines = 0;
    DWORD phones = 0;
    DWORD options = 0;
    if (TSPI_providerEnumDevices(1, &lines, &phones, nullptr, nullptr, nullptr) != 0 ||
        TSPI_providerInit(TAPI_CURRENT_VERSION, 1, 0, 0, lines, phones, &RecordCompletion,
                          &options) != 0) {
        state.SkipWithError("providerInit");
        return;
    }
    RefPtr<CTSPIDevice> device = provider.FindDevice(1);
    auto* line = dynamic_cast<CvxtspLine*>(device->GetLineByIndex(0));
    HDRVLINE hdLine = nullptr;
    TSPI_lineOpen(0, reinterpret_cast<HTAPILINE>(std::uintptr_t{1}), &hdLine, TAPI_CURRENT_VERSION,
                  &IgnoreLineEvent);
    if (!machine.Sessions().WaitFor(Member::kGetChannelListEventsRequest, vxtsptest::kWatchdog)) {
        state.SkipWithError("no session");
        return;
    }
    DRV_REQUESTID requestId = 0;
    std::size_t dials = 0;
    std::vector<double> microseconds;
    std::vector<double> returnedMicroseconds;
    std::vector<double> sendReturnedMicroseconds;
    for (auto _ : state) {
        HDRVCALL hdCall = nullptr;
        ++requestId;
        vxbench::ClearMarkedSend();
        const auto begin = std::chrono::steady_clock::now();
        LONG result = 0;
        {
            const vxbench::StampSends stamp;
            result = line->MakeCall(requestId,
                                    reinterpret_cast<HTAPICALL>(std::uintptr_t{0x1000} + requestId),
                                    &hdCall, u"201", 0, nullptr);
        }
        const auto returned = std::chrono::steady_clock::now();
        state.PauseTiming();
        if (result != static_cast<LONG>(requestId)) {
            state.SkipWithError("lineMakeCall refused");
            break;
        }
        const std::chrono::nanoseconds sent(vxbench::FirstMarkedSendCalled());
        const std::chrono::nanoseconds sendReturned(vxbench::FirstMarkedSendReturned());
        if (sent.count() == 0) {
            state.SkipWithError("the dial was not sent by the thread that made the call");
            break;
        }
        microseconds.push_back(
            std::chrono::duration<double, std::micro>(sent - begin.time_since_epoch()).count());
        sendReturnedMicroseconds.push_back(
            std::chrono::duration<double, std::micro>(sendReturned - begin.time_since_epoch())
                .count());
        returnedMicroseconds.push_back(
            std::chrono::duration<double, std::micro>(returned - begin).count());
        const auto dial = machine.Sessions().WaitFor(Member::kDial, vxtsptest::kWatchdog, ++dials);
        kx::proto::message::ServerMessage failure;
        failure.set_id(dial ? dial->id : 0);
        failure.mutable_failure()->set_message("refused");
        machine.Sessions().Send(failure);
        // The completion is reported once the request has left the line's queue.
        if (!vxbench::WaitUntil(
                [&] { return lastCompletedRequest.load(std::memory_order_acquire) == requestId; },
                vxtsptest::kWatchdog)) {
            state.SkipWithError("the make-call did not end");
            break;
        }
        state.ResumeTiming();
    }
    const auto median = [](std::vector<double>& values) {
        const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
        std::nth_element(values.begin(), middle, values.end());
        return *middle;
    };
    if (!microseconds.empty()) {
        state.counters["median_us"] = median(microseconds);
        state.counters["returned_median_us"] = median(returnedMicroseconds);
        state.counters["send_returned_median_us"] = median(sendReturnedMicroseconds);
    }
    device.Reset();
    TSPI_providerShutdown(TAPI_CURRENT_VERSION, 1);
}
BENCHMARK(BM_MakeCallToDialSent)
    ->ArgName("traceFollowsRegistry")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(200);

}  // namespace
