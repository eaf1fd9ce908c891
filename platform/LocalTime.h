// The calendar time in the system's local time zone (localtime_r on Linux, localtime_s on
// Windows), thread-safe where std::localtime is not.
#pragma once

#include <ctime>
#include <optional>

namespace platform {

// The local calendar time of `seconds` since the epoch; empty when the system cannot convert it.
std::optional<std::tm> LocalTime(std::time_t seconds);

}  // namespace platform
