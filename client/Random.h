#pragma once

// Random whole numbers for the back-off delays (20 to 50 s after HTTP 429/503, 5 to 20 s in the
// device). Each thread draws from its own Mersenne Twister, so no lock is needed; tests replace
// the source process-wide with ScopedRandomSource to make the delays predictable.

#include <cstdint>
#include <random>

namespace korvex {

// A replacement for the per-thread engines. Thread-safe if installed while several threads
// draw: Draw may be called from any thread at any time while the source is installed.
class RandomSource {
public:
    virtual ~RandomSource() = default;
    // Returns a whole number from `lo` to `hi`, both included (`lo` <= `hi`).
    virtual std::uint32_t Draw(std::uint32_t lo, std::uint32_t hi) = 0;
};

// A uniformly distributed whole number from `lo` to `hi`, both included, without modulo bias,
// from the calling thread's engine (or the installed RandomSource). Bounds given the wrong way
// round are swapped.
std::uint32_t RandomInRange(std::uint32_t lo, std::uint32_t hi);

// The calling thread's engine, seeded by SeedRandomEngine on the thread's first use; it is the
// thread's own while the thread lives, and is seeded again for a later thread once it has ended.
std::mt19937& ThreadRandomEngine();

// Seeds `engine` through a std::seed_seq over 624 values from std::random_device.
void SeedRandomEngine(std::mt19937& engine);

// Installs `source` for every thread's RandomInRange for the life of this object, and puts
// the previous source back afterwards. Does not own `source`, which must outlive this object;
// install and remove it while no other thread draws (before starting them, after joining).
class ScopedRandomSource {
public:
    explicit ScopedRandomSource(RandomSource& source);
    ~ScopedRandomSource();
    ScopedRandomSource(const ScopedRandomSource&) = delete;
    ScopedRandomSource& operator=(const ScopedRandomSource&) = delete;

private:
    RandomSource* previous_;
};

}  // namespace korvex
