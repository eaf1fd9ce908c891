#pragma once

#include <string_view>

namespace korvex {

// The client version, compiled in: sent in the User-Agent and the authentication request, and
// written as the second insertion string of every event-log entry.
inline constexpr std::u16string_view kClientVersion = u"7.R211_fb2cecc";
inline constexpr std::string_view kClientVersionNarrow = "7.R211_fb2cecc";

}  // namespace korvex
