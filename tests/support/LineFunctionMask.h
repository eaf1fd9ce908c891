// The exported-function mask of a module that exports every line function of the table
// (TSPI_lineAccept through TSPI_lineUnpark), for tests that reach every call operation.
#pragma once

#include <bitset>
#include <cstddef>

#include "framework/TspiFunctionTable.h"

namespace vxtest {

inline constexpr std::size_t kLastLineFunction = 47;  // TSPI_lineUnpark

inline std::bitset<kTspiFunctionCount> EveryLineFunction() {
    std::bitset<kTspiFunctionCount> mask;
    for (std::size_t function = 0; function <= kLastLineFunction; ++function) mask.set(function);
    return mask;
}

}  // namespace vxtest
