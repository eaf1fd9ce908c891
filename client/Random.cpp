#include "client/Random.h"

#include <array>
#include <atomic>
#include <utility>

namespace korvex {
namespace {

// The test override; null in production.
std::atomic<RandomSource*> installedSource{nullptr};

}  // namespace

void SeedRandomEngine(std::mt19937& engine) {
    std::random_device device;
    std::array<std::uint32_t, std::mt19937::state_size> seeds{};
    for (auto& seed : seeds) seed = device();
    std::seed_seq sequence(seeds.begin(), seeds.end());
    engine.seed(sequence);
}

std::mt19937& ThreadRandomEngine() {
    thread_local std::mt19937 engine = [] {
        std::mt19937 seeded;
        SeedRandomEngine(seeded);
        return seeded;
    }();
    return engine;
}

std::uint32_t RandomInRange(std::uint32_t lo, std::uint32_t hi) {
    if (lo > hi) std::swap(lo, hi);
    if (RandomSource* source = installedSource.load(std::memory_order_acquire)) {
        return source->Draw(lo, hi);
    }
    // libstdc++'s uniform_int_distribution rejects out-of-range draws: no modulo bias.
    std::uniform_int_distribution<std::uint32_t> distribution(lo, hi);
    return distribution(ThreadRandomEngine());
}

ScopedRandomSource::ScopedRandomSource(RandomSource& source)
    : previous_(installedSource.exchange(&source, std::memory_order_acq_rel)) {}

ScopedRandomSource::~ScopedRandomSource() {
    installedSource.store(previous_, std::memory_order_release);
}

}  // namespace korvex
