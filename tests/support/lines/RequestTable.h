// Builds a line's request table from parts, so that a line built on another starts its table
// with the other's rows.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>

#include "framework/CTSPIConnection.h"

namespace vxtest {

// A request table: the rows of `parts`, one after the other, and the row that ends it.
template <std::size_t... N>
constexpr auto RequestTable(const std::array<CTSPIConnection::RequestMapEntry, N>&... parts) {
    std::array<CTSPIConnection::RequestMapEntry, (N + ... + 0) + 1> table{};
    auto next = table.begin();
    ((next = std::copy(parts.begin(), parts.end(), next)), ...);
    *next = {CTSPIConnection::kEndOfRequestMap, nullptr};
    return table;
}

}  // namespace vxtest
