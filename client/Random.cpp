#include "client/Random.h"

#include <array>
#include <atomic>
#include <memory>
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
    // Only a pointer lives in thread-local storage: the provider library's thread-local block is
    // static (the platform's initial-exec thread id), and a loader has little room for it when
    // the library is loaded at run time, far less than the engine's 5000 bytes.
    thread_local std::unique_ptr<std::mt19937> engine;
    if (!engine) {
        engine = std::make_unique<std::mt19937>();
        SeedRandomEngine(*engine);
    }
    return *engine;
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
