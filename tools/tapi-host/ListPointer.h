// A list as TAPI takes it: a pointer to its first entry, or null when it has none.
#pragma once

#include <vector>

namespace hostcli {

template <typename Entry>
const Entry* ListOf(const std::vector<Entry>& entries) {
    return entries.empty() ? nullptr : entries.data();
}

}  // namespace hostcli
