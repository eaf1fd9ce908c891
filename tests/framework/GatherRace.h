// Two TAPI threads gathering a provider's structures while the test's thread changes what they
// gather: the race the gather tests run.
#pragma once

#include <thread>
#include <vector>

#include "tapi/Tspi.h"

namespace vxtest {

// Runs `gather()` `rounds` times on each of two threads while this thread runs `change(i)` for
// i from 0 to `rounds` - 1; returns once both threads have ended.
template <typename Gather, typename Change>
void RaceTwoGatherers(int rounds, Gather gather, Change change) {
    const auto gatherAll = [&] {
        for (int i = 0; i < rounds; ++i) gather();
    };
    std::thread first(gatherAll);
    std::thread second(gatherAll);
    for (int i = 0; i < rounds; ++i) change(i);
    first.join();
    second.join();
}

// TSPI_lineGetDevCaps of `deviceId` at the current version into a 1 KiB buffer; its result.
inline LONG GatherDevCaps(DWORD deviceId) {
    std::vector<BYTE> bytes(1024);
    auto* caps = reinterpret_cast<LINEDEVCAPS*>(bytes.data());
    caps->dwTotalSize = static_cast<DWORD>(bytes.size());
    return TSPI_lineGetDevCaps(deviceId, TAPI_CURRENT_VERSION, 0, caps);
}

}  // namespace vxtest
