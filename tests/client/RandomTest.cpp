#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "client/Random.h"
#include "tests/support/Latch.h"

namespace korvex {
namespace {

TEST(RandomInRangeTest, StaysWithinBothBoundsAndReachesThem) {
    std::set<std::uint32_t> seen;
    for (int i = 0; i < 20000; ++i) {
        const std::uint32_t value = RandomInRange(20, 50);
        ASSERT_GE(value, 20u);
        ASSERT_LE(value, 50u);
        seen.insert(value);
    }
    // 31 values, 20000 draws: missing one by chance has a probability below 1e-280.
    EXPECT_EQ(seen.size(), 31u);
    EXPECT_EQ(RandomInRange(7, 7), 7u);
    EXPECT_EQ(RandomInRange(0xFFFFFFFF, 0xFFFFFFFF), 0xFFFFFFFFu);
}

TEST(RandomInRangeTest, SwapsBoundsGivenTheWrongWayRound) {
    for (int i = 0; i < 1000; ++i) {
        const std::uint32_t value = RandomInRange(9, 5);
        ASSERT_GE(value, 5u);
        ASSERT_LE(value, 9u);
    }
}

class LowestRandomSource : public RandomSource {
public:
    std::uint32_t Draw(std::uint32_t lo, std::uint32_t /*hi*/) override { return lo; }
};

TEST(RandomInRangeTest, InstalledSourceReplacesTheEnginesUntilItsScopeEnds) {
    LowestRandomSource lowest;
    {
        ScopedRandomSource scope(lowest);
        EXPECT_EQ(RandomInRange(5, 20), 5u);
        EXPECT_EQ(RandomInRange(50, 20), 20u);  // bounds reach the source in order
        std::uint32_t fromOtherThread = 0;
        std::thread([&] { fromOtherThread = RandomInRange(20, 50); }).join();
        EXPECT_EQ(fromOtherThread, 20u);
    }
    std::set<std::uint32_t> seen;
    for (int i = 0; i < 200; ++i) seen.insert(RandomInRange(0, 1000000));
    EXPECT_GT(seen.size(), 1u);
}

TEST(RandomInRangeTest, ThreadsDrawFromTheirOwnEnginesWithoutLocks) {
    constexpr std::size_t kThreads = 4;
    std::vector<std::mt19937*> engines(kThreads);
    // All threads stay alive until each has noted its engine, so no address is reused.
    vxtest::Latch allNoted(kThreads);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            engines[i] = &ThreadRandomEngine();
            // No ASSERT before the latch: a failing thread that returned early would leave the
            // others waiting for ever.
            bool inRange = true;
            for (int n = 0; n < 1000; ++n) inRange = inRange && RandomInRange(5, 20) <= 20u;
            allNoted.arrive_and_wait();
            EXPECT_TRUE(inRange);
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(std::set<std::mt19937*>(engines.begin(), engines.end()).size(), engines.size());
}

// Engines are not thread-locals with destructors (those would keep the provider library loaded),
// yet a thread's end must still free its engine: otherwise every thread that ever drew, such as
// each connection's I/O thread, would keep 5000 bytes until the library goes.
TEST(RandomInRangeTest, AnEndedThreadsEngineGoesToTheNextNewThread) {
    std::mt19937* ended = nullptr;
    std::thread([&] { ended = &ThreadRandomEngine(); }).join();
    std::mt19937* next = nullptr;
    std::thread([&] { next = &ThreadRandomEngine(); }).join();
    EXPECT_EQ(next, ended);
}

using Draws = std::vector<std::uint32_t>;

Draws FirstDraws(std::mt19937& engine) {
    Draws draws(8);
    for (auto& draw : draws) draw = engine();
    return draws;
}

Draws FirstDrawsOfANewThread() {
    Draws draws;
    std::thread([&] { draws = FirstDraws(ThreadRandomEngine()); }).join();
    return draws;
}

Draws FirstDrawsOfANewProcess() {
    Draws draws;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(VX_RANDOM_CHILD, "r"), pclose);
    if (pipe == nullptr) return draws;
    unsigned value = 0;
    while (std::fscanf(pipe.get(), "%u", &value) == 1) draws.push_back(value);
    return draws;
}

// Every engine is seeded from the system's random device: a constant seed, or one shared by
// threads or inherited by processes, would have every workstation back off in step.
TEST(RandomInRangeTest, EnginesOfThreadsAndProcessesDrawDifferently) {
    const std::vector<Draws> draws = {FirstDrawsOfANewThread(), FirstDrawsOfANewThread(),
                                      FirstDrawsOfANewProcess(), FirstDrawsOfANewProcess()};
    for (const Draws& one : draws) ASSERT_EQ(one.size(), 8u);
    // 256 random bits each: two equal by chance has a probability of 2^-256.
    EXPECT_EQ(std::set<Draws>(draws.begin(), draws.end()).size(), draws.size());
}

}  // namespace
}  // namespace korvex
