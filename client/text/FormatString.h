#pragma once

#include <cstddef>
#include <string_view>

namespace korvex {

// A printf-style format fixed at compile time. It can be built only from a constant array such
// as a string literal, so a finished text (which may hold a '%' from user data) can never be
// passed where a format is expected: write FormatWide(u"%s", text).
class FormatString {
public:
    template <std::size_t N>
    consteval FormatString(const char16_t (&literal)[N])  // NOLINT: implicit on purpose
        : text_(literal, N - 1) {}

    constexpr std::u16string_view View() const { return text_; }

private:
    std::u16string_view text_;
};

}  // namespace korvex
