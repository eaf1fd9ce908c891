// One request through a line's queue: queued on an empty queue, started, run by a handler that
// completes it at once, reported through the completion callback and released.
#include <benchmark/benchmark.h>

#include "framework/CServiceProvider.h"
#include "framework/CTSPIConnection.h"
#include "framework/CTSPIDevice.h"
#include "framework/CTSPIRequest.h"
#include "tests/support/ScopedMachineRoot.h"

namespace {

class BenchLine : public CTSPIConnection {
public:
    BenchLine() : CTSPIConnection(Kind::kLine) {}
    bool OnAnswer(CTSPIRequest* request, const void* /*data*/) {
        CompleteRequest(request, 0);
        return true;
    }
    const RequestHandlerMap* GetRequestHandlerMap() const override {
        static const RequestHandlerMap map = BuildRequestHandlerMap(kRequests);
        return &map;
    }

private:
    static constexpr RequestMapEntry kRequests[] = {
        {RequestType::kAnswer, &Handler<BenchLine, &BenchLine::OnAnswer>},
        {kEndOfRequestMap, nullptr},
    };
};

void IgnoreCompletion(DRV_REQUESTID /*requestId*/, LONG /*result*/) {}

void BM_RequestQueue_QueueRunComplete(benchmark::State& state) {
    vxtest::ScopedMachineRoot root;
    CServiceProvider provider(u"BenchProvider", u"vxtapiui.dll");
    CTSPIDevice device;
    device.Init(1, 0, 0, 1, 0, nullptr, &IgnoreCompletion);
    auto* line = new BenchLine;
    line->Init(&device, 0);
    DRV_REQUESTID id = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            line->QueueRequest(MakeRefPtr<CTSPIRequest>(RequestType::kAnswer, line, nullptr, ++id)));
    }
    line->Release();
}
BENCHMARK(BM_RequestQueue_QueueRunComplete);

}  // namespace
