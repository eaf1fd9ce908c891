// The process-wide message number. The first numbers of a process are taken in a process of
// their own (a death test re-run in a fresh process), so the cases hold in any order and when the
// whole program runs in one process (--gtest_shuffle --gtest_repeat=3).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <thread>
#include <vector>

#include "vxtsp/Shared/protobuf/Envelope.h"

namespace korvex::test {
namespace {

// Exits with 0 when the process's first three numbers are 2, 3 and 4.
[[noreturn]] void TakeTheFirstNumbers() {
    const bool fromTwo =
        NextMessageNumber() == 2u && NextMessageNumber() == 3u && NextMessageNumber() == 4u;
    std::_Exit(fromTwo ? 0 : 1);
}

TEST(MessageNumber, FirstNumberOfTheProcessIsTwo) {
    // "threadsafe" runs the statement in a newly started copy of this program, whose counter is
    // as the library left it at load; "fast" would fork this process and inherit its counter.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(TakeTheFirstNumbers(), testing::ExitedWithCode(0), "");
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
