// A benchmark loop that compares two operations in pairs: each iteration times a batch of the
// measured operation, then a batch of the reference, so both meet the same processor and the
// same state of the process. Separate runs of two benchmarks can differ by more than what is
// compared on virtual machines whose processors run at unequal speeds.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

namespace vxbench {

// Runs `operation` `count` times; the seconds it took.
template <typename Operation>
double TimeBatch(int count, Operation& operation) {
    const auto begin = std::chrono::steady_clock::now();
    for (int index = 0; index < count; ++index) operation();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
}

// The loop of `state` (use with UseManualTime): the time reported is a batch of `measured`,
// items_per_second counts its operations, and the counter `ratioCounter` is the measured
// batches' time over the reference batches'.
template <typename Measured, typename Reference>
void RunInPairs(benchmark::State& state, int batch, const std::string& ratioCounter,
                Measured&& measured, Reference&& reference) {
    double measuredSeconds = 0;
    double referenceSeconds = 0;
    for (auto _ : state) {
        const double seconds = TimeBatch(batch, measured);
        referenceSeconds += TimeBatch(batch, reference);
        measuredSeconds += seconds;
        state.SetIterationTime(seconds);
    }
    state.SetItemsProcessed(state.iterations() * batch);
    state.counters[ratioCounter] = referenceSeconds > 0 ? measuredSeconds / referenceSeconds : 0;
}

}  // namespace vxbench
