// The process-wide message number. ctest runs every test case in a process of its own, so
// the first case below sees the counter as the library left it at load.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <thread>
#include <vector>

#include "vxtsp/Shared/protobuf/Envelope.h"

namespace korvex::test {
namespace {

TEST(MessageNumber, FirstNumberOfTheProcessIsTwo) {
    EXPECT_EQ(NextMessageNumber(), 2u);
    EXPECT_EQ(NextMessageNumber(), 3u);
    EXPECT_EQ(NextMessageNumber(), 4u);
}

TEST(MessageNumber, ConcurrentSendersNeverShareANumber) {
    constexpr int kThreads = 8;
    constexpr int kPerThread = 2000;
    std::vector<std::vector<std::uint64_t>> taken(kThreads);
    {
        std::vector<std::jthread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&numbers = taken[t]] {
                for (int i = 0; i < kPerThread; ++i) {
                    numbers.push_back(NextMessageNumber());
                }
            });
        }
    }
    std::vector<std::uint64_t> all;
    for (const auto& numbers : taken) {
        all.insert(all.end(), numbers.begin(), numbers.end());
    }
    std::sort(all.begin(), all.end());
    ASSERT_EQ(all.size(), static_cast<std::size_t>(kThreads * kPerThread));
    EXPECT_GE(all.front(), 2u);
    for (std::size_t i = 1; i < all.size(); ++i) {
        ASSERT_EQ(all[i], all[i - 1] + 1) << "numbers must be unique and without gaps";
    }
    EXPECT_EQ(NextMessageNumber(), all.back() + 1);
}

}  // namespace
}  // namespace korvex::test
