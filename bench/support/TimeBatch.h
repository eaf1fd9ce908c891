// Times a batch of one operation, for benchmarks that compare two operations in pairs: a batch
// of each per iteration, so both meet the same processor and the same state of the process.
// Separate runs of two benchmarks can differ by more than what is compared on virtual machines
// whose processors run at unequal speeds.
#pragma once

#include <chrono>

namespace vxbench {

// Runs `operation` `count` times; the seconds it took.
template <typename Operation>
double TimeBatch(int count, Operation&& operation) {
    const auto begin = std::chrono::steady_clock::now();
    for (int index = 0; index < count; ++index) operation();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
}

}  // namespace vxbench
