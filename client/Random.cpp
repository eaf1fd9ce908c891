#include "client/Random.h"

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/ThreadExitKey.h"

namespace korvex {
namespace {

// The test override; null in production.
std::atomic<RandomSource*> installedSource{nullptr};

// The calling thread's engine, owned by the registry; null before its first draw. Only a plain
// pointer lives in thread-local storage: the provider library's thread-local block is static
// (the platform's initial-exec thread id), and a loader has little room for it when the library
// is loaded at run time, far less than the engine's 5000 bytes; and a thread-local with a
// destructor would keep the library loaded for as long as its thread lives.
constinit thread_local std::mt19937* threadEngine = nullptr;

// Owns every thread's engine. A thread takes one on its first draw and gives it back when it
// ends, for the next new thread to take and seed again; the library's unload frees them all.
// Lifetime: a static of the library. Thread-safe: one leaf mutex guards both lists.
class EngineRegistry {
public:
    std::mt19937& Take() {
        std::mt19937* engine = nullptr;
        {
            const std::lock_guard lock(mutex_);
            if (idle_.empty()) {
                engine = owned_.emplace_back(std::make_unique<std::mt19937>()).get();
            } else {
                engine = idle_.back();
                idle_.pop_back();
            }
        }
        SeedRandomEngine(*engine);
        exitKey_.Set(engine);
        return *engine;
    }

private:
    static void GiveBack(void* engine);

    std::mutex mutex_;
    std::vector<std::unique_ptr<std::mt19937>> owned_;  // guarded by mutex_
    std::vector<std::mt19937*> idle_;                   // guarded by mutex_; of owned_
    // Declared last, so it goes first: no thread's end gives an engine back to freed lists.
    platform::ThreadExitKey exitKey_{&GiveBack};
};

EngineRegistry& Engines() {
    static EngineRegistry registry;
    return registry;
}

void EngineRegistry::GiveBack(void* engine) {
    auto* returned = static_cast<std::mt19937*>(engine);
    // A draw in a later thread-exit callback takes an engine again.
    if (threadEngine == returned) threadEngine = nullptr;
    EngineRegistry& registry = Engines();
    const std::lock_guard lock(registry.mutex_);
    registry.idle_.push_back(returned);
}

}  // namespace

void SeedRandomEngine(std::mt19937& engine) {
    std::random_device device;
    std::array<std::uint32_t, std::mt19937::state_size> seeds{};
    for (auto& seed : seeds) seed = device();
    std::seed_seq sequence(seeds.begin(), seeds.end());
    engine.seed(sequence);
}

std::mt19937& ThreadRandomEngine() {
    if (threadEngine == nullptr) threadEngine = &Engines().Take();
    return *threadEngine;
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
