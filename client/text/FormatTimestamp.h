#pragma once

#include <chrono>
#include <string>

namespace korvex {

// The local time of `time` as "%m/%d %H:%M:%S:%t", where %t is the milliseconds in four digits:
// 7 March, 14:05:09 and 42 ms read "03/07 14:05:09:0042".
std::u16string FormatTimestamp(std::chrono::system_clock::time_point time);

// The same for now, read from the current clock (platform::CurrentClock, which tests replace).
std::u16string FormatTimestamp();

}  // namespace korvex
