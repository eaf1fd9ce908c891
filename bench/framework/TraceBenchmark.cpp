// The cost of one guarded trace line: off at a set level (one atomic load), off while the level
// follows the registry (one registry read per check), and on with a sink that drops the text.
#include <benchmark/benchmark.h>

#include "framework/CDebugLoggerBase.h"
#include "framework/CServiceProvider.h"
#include "framework/Trace.h"
#include "tapi/Tspi.h"
#include "tests/support/ScopedMachineRoot.h"

namespace {

const int someObject = 0;

void TraceOneLine() {
    Trace(trace_level::kCalls, u"Deleting call 0x%lx, CallID=0x%lx [Count=%ld]\n",
          static_cast<const void*>(&someObject), 42u, 3);
}

void RunWithLevel(benchmark::State& state, DWORD level) {
    vxtest::ScopedMachineRoot root;
    CServiceProvider provider(u"BenchProvider", u"vxtapiui.dll");
    SetTraceLevel(level);
    for (auto _ : state) TraceOneLine();
    SetTraceLevel(CDebugLoggerBase::kFollowRegistry);
}

void BM_Trace_OffAtASetLevel(benchmark::State& state) { RunWithLevel(state, 0); }
BENCHMARK(BM_Trace_OffAtASetLevel);

void BM_Trace_OffFollowingTheRegistry(benchmark::State& state) {
    RunWithLevel(state, CDebugLoggerBase::kFollowRegistry);
}
BENCHMARK(BM_Trace_OffFollowingTheRegistry);

void BM_Trace_OnIntoAnEmptySink(benchmark::State& state) {
    RunWithLevel(state, trace_level::kCalls);
}
BENCHMARK(BM_Trace_OnIntoAnEmptySink);

}  // namespace
