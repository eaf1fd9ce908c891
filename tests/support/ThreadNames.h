// The names of this process's threads, for tests that check that a library started or stopped a
// named thread of its own without being able to ask it: /proc/self/task/*/comm on Linux,
// GetThreadDescription of each thread of the process on Windows.
#pragma once

#include <string_view>

namespace vxtest {

// How many of the process's threads carry `name` (as platform::Thread gives it, cut to
// platform::Thread::kMaxNameLength characters).
int CountThreadsNamed(std::string_view name);

}  // namespace vxtest
