#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "vxtsp/CallCounter.h"

namespace {

// The counter is process-wide and starts at 0 at load; this program draws from it nowhere else,
// so the first test to run sees the first ids.
TEST(CallCounterTest, IdsStartAtOneAndAreUniqueAcrossThreads) {
    EXPECT_EQ(vxtsp::NextCallId(), 1u);
    EXPECT_EQ(vxtsp::NextCallId(), 2u);

    constexpr int kThreads = 4;
    constexpr int kPerThread = 2000;
    std::vector<std::vector<DWORD>> drawn(kThreads);
    {
        std::vector<std::jthread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&drawn, t] {
                for (int i = 0; i < kPerThread; ++i) drawn[t].push_back(vxtsp::NextCallId());
            });
        }
    }
    std::vector<DWORD> all;
    for (const auto& ids : drawn) all.insert(all.end(), ids.begin(), ids.end());
    std::sort(all.begin(), all.end());
    ASSERT_EQ(all.size(), std::size_t{kThreads * kPerThread});
    // Exactly the ids 3 .. 2 + kThreads * kPerThread, each once.
    for (std::size_t i = 0; i < all.size(); ++i) ASSERT_EQ(all[i], 3 + i);
}

TEST(CallCounterTest, NeverHandsOutZeroAfterTheLastId) {
    static_assert(vxtsp::CallIdAfter(0) == 1);
    static_assert(vxtsp::CallIdAfter(41) == 42);
    static_assert(vxtsp::CallIdAfter(0xFFFFFFFEu) == 0xFFFFFFFFu);
    static_assert(vxtsp::CallIdAfter(0xFFFFFFFFu) == 1);
    SUCCEED();
}

}  // namespace
