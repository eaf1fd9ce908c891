// A random source that always draws the same end of the range asked for, so that what is drawn
// from it (reconnect delays and their jitter) is predictable. Stateless after construction.
#pragma once

#include <cstdint>

#include "client/Random.h"

namespace vxtest {

class EndOfRangeRandom final : public korvex::RandomSource {
public:
    enum class End { kLow, kHigh };

    explicit EndOfRangeRandom(End end = End::kLow) : end_(end) {}
    std::uint32_t Draw(std::uint32_t lo, std::uint32_t hi) override {
        return end_ == End::kHigh ? hi : lo;
    }

private:
    End end_;
};

}  // namespace vxtest
