// The one format type of the system's printf-style formatters (WideFormat, FormatWide, the event
// log, the installer's logger, the trace).
#pragma once

#include <cstddef>
#include <string_view>

namespace platform {

// A printf-style UTF-16 format fixed at compile time. It can be built only from a constant array
// such as a string literal, so a finished text (which may hold a '%' from user or server data)
// can never be passed where a format is expected: write WideFormat(u"%s", text). Immutable.
class FormatString {
public:
    template <std::size_t N>
    consteval FormatString(const char16_t (&literal)[N])  // NOLINT: implicit on purpose
        : text_(literal, N - 1) {}

    constexpr std::u16string_view View() const { return text_; }

private:
    std::u16string_view text_;
};

}  // namespace platform
