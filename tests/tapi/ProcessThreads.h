// The threads of this process, as the kernel lists them, for tests that check that a library
// started or stopped a thread of its own without being able to ask it.
#pragma once

#include <chrono>
#include <set>

namespace tapitest {

// Starts the threads that runtimes start with the process's first extra thread (ThreadSanitizer
// spawns its background thread then), so that they are not taken for a library's own. Call it
// before taking the "before" picture.
void StartRuntimeThreads();

// The kernel ids of the process's threads (/proc/self/task).
std::set<int> ThreadIds();

// The ids in `now` that are not in `before`.
std::set<int> NewThreads(const std::set<int>& before, const std::set<int>& now);

// Waits until none of `threads` is listed any more (see vxtest::WaitUntil for why a joined thread
// needs the wait); false when some still are at the deadline.
bool WaitUntilGone(const std::set<int>& threads, std::chrono::milliseconds timeout);

}  // namespace tapitest
