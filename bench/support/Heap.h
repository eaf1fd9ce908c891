// The process's heap as the benchmarks see it: counting the bytes it holds, and warming it so
// the measured operations run in memory the process already holds.
#pragma once

#include <malloc.h>

#include <cstddef>
#include <memory>
#include <vector>

namespace vxbench {

// Every thread allocates from the main arena, which is the only one `mallinfo2` counts: so the
// bytes a thread of the provider or of the simulator allocates are counted too. Set before the
// first thread is made (static initialisation), as arenas already made would stay in use.
inline const bool kOneArena = ::mallopt(M_ARENA_MAX, 1) == 1;

// The heap bytes the process has allocated and not freed (small blocks and mapped ones alike):
// unlike the resident set, it counts what a line takes even where freed memory is reused.
inline std::size_t AllocatedBytes() {
    const struct mallinfo2 info = ::mallinfo2();
    return info.uordblks + info.hblkhd;
}

// Touches and frees `bytes` of heap, and keeps glibc from giving it back to the system, so the
// calls that follow are made in memory the process already holds. A released call stays on the
// deleted-call list for seconds, so in a fresh process every call would take memory the heap
// never held, and a first touch of a page costs about 11 us on the virtual machines this runs on
// (a fraction of a microsecond on bare hardware).
inline void WarmHeap(std::size_t bytes) {
    constexpr std::size_t kBlock = 4096;
    ::mallopt(M_TRIM_THRESHOLD, static_cast<int>(2 * bytes));
    std::vector<std::unique_ptr<char[]>> blocks(bytes / kBlock);
    for (auto& block : blocks) {
        block = std::make_unique<char[]>(kBlock);  // value-initialised: every page is touched
    }
    while (!blocks.empty()) blocks.pop_back();  // newest first: each free joins the heap's top
}

}  // namespace vxbench
