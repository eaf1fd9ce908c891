// UTF-16 text helpers and a printf-style formatter for UTF-16 format strings.
//
// Windows text is UTF-16 (`char16_t`, `std::u16string`). glibc's wide printf family works on
// 4-byte wchar_t and reads `%s` as narrow text, so it must not be given these formats; use
// `WideFormat` instead.
//
// All functions here are pure and thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/FormatString.h"

namespace platform {

// ---- Length, comparison, case ----------------------------------------------------------------

// Number of UTF-16 units before the terminating NUL; 0 for a null pointer.
std::size_t WideLength(const char16_t* text);

// Compares by UTF-16 code unit: negative, 0 or positive.
int WideCompare(std::u16string_view left, std::u16string_view right);

// Case folding used wherever Windows compares names without regard to case (registry keys and
// value names, file names in the system directory): ASCII and Latin-1 letters fold to lower
// case (A-Z, U+00C0-U+00DE except U+00D7); every other unit is left alone.
char16_t FoldCase(char16_t unit);
std::u16string FoldCase(std::u16string_view text);

// Compares after `FoldCase`: negative, 0 or positive.
int WideCompareNoCase(std::u16string_view left, std::u16string_view right);
bool EqualsNoCase(std::u16string_view left, std::u16string_view right);

// ---- Conversions -----------------------------------------------------------------------------

// UTF-8 to UTF-16. Each invalid or truncated sequence becomes one U+FFFD.
std::u16string Utf8ToUtf16(std::string_view utf8);

// UTF-16 to UTF-8. A lone surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view utf16);

// Each byte becomes the UTF-16 unit of the same value (Latin-1 / the C locale's widening).
std::u16string WidenLatin1(std::string_view bytes);

// The text as UTF-16 little-endian bytes (how the registry and the stores keep text), without a
// terminator of its own.
std::vector<std::uint8_t> ToUtf16LeBytes(std::u16string_view text);

// UTF-16 little-endian bytes back to text, every unit kept (NULs too); an odd last byte is
// dropped.
std::u16string FromUtf16LeBytes(std::span<const std::uint8_t> bytes);

// ---- Formatting ------------------------------------------------------------------------------

// The longest text the formatter makes, and the largest width or precision it accepts.
inline constexpr std::size_t kMaxWideFormatUnits = std::size_t{1} << 20;

// A formatted text kept to a bound: its first units, and whether the whole text was longer.
struct BoundedText {
    std::u16string text;
    bool cut = false;
};

namespace detail {

// One formatting argument with its type erased. Built only by `MakeFormatArg`.
struct FormatArg {
    enum class Kind { kSigned, kUnsigned, kWideText, kNarrowText, kPointer };
    Kind kind = Kind::kSigned;
    // Integers: the value, sign-extended (kSigned) or zero-extended (kUnsigned) to 64 bits, and
    // the bit width of the argument's own type (8, 16, 32 or 64).
    std::uint64_t integer = 0;
    int bits = 0;
    std::u16string_view wide;       // kWideText
    std::string_view narrow;        // kNarrowText
    bool null_text = false;         // a null character pointer was passed
    const void* pointer = nullptr;  // kPointer

    static FormatArg Integer(Kind kind, std::uint64_t value, int bits) {
        FormatArg arg;
        arg.kind = kind;
        arg.integer = value;
        arg.bits = bits;
        return arg;
    }
    static FormatArg Wide(const char16_t* text) {
        FormatArg arg;
        arg.kind = Kind::kWideText;
        arg.null_text = text == nullptr;
        if (text != nullptr) arg.wide = text;
        return arg;
    }
    static FormatArg Wide(std::u16string_view text) {
        FormatArg arg;
        arg.kind = Kind::kWideText;
        arg.wide = text;
        return arg;
    }
    static FormatArg Narrow(const char* text) {
        FormatArg arg;
        arg.kind = Kind::kNarrowText;
        arg.null_text = text == nullptr;
        if (text != nullptr) arg.narrow = text;
        return arg;
    }
    static FormatArg Narrow(std::string_view text) {
        FormatArg arg;
        arg.kind = Kind::kNarrowText;
        arg.narrow = text;
        return arg;
    }
    static FormatArg Pointer(const void* pointer) {
        FormatArg arg;
        arg.kind = Kind::kPointer;
        arg.pointer = pointer;
        return arg;
    }
};

template <typename T>
FormatArg MakeFormatArg(const T& value) {
    using D = std::remove_cvref_t<T>;
    using Element = std::remove_cv_t<std::remove_extent_t<D>>;
    if constexpr (std::is_same_v<D, std::u16string> || std::is_same_v<D, std::u16string_view>) {
        return FormatArg::Wide(std::u16string_view(value));
    } else if constexpr (std::is_same_v<D, const char16_t*> || std::is_same_v<D, char16_t*>) {
        return FormatArg::Wide(static_cast<const char16_t*>(value));
    } else if constexpr (std::is_array_v<D> && std::is_same_v<Element, char16_t>) {
        return FormatArg::Wide(static_cast<const char16_t*>(value));
    } else if constexpr (std::is_same_v<D, std::string> || std::is_same_v<D, std::string_view>) {
        return FormatArg::Narrow(std::string_view(value));
    } else if constexpr (std::is_same_v<D, const char*> || std::is_same_v<D, char*>) {
        return FormatArg::Narrow(static_cast<const char*>(value));
    } else if constexpr (std::is_array_v<D> && std::is_same_v<Element, char>) {
        return FormatArg::Narrow(static_cast<const char*>(value));
    } else if constexpr (std::is_enum_v<D>) {
        return MakeFormatArg(static_cast<std::underlying_type_t<D>>(value));
    } else if constexpr (std::is_integral_v<D>) {
        constexpr int kBits = static_cast<int>(sizeof(D) * 8);
        if constexpr (std::is_signed_v<D>) {
            return FormatArg::Integer(FormatArg::Kind::kSigned,
                                      static_cast<std::uint64_t>(static_cast<std::int64_t>(value)),
                                      kBits);
        } else {
            return FormatArg::Integer(FormatArg::Kind::kUnsigned, static_cast<std::uint64_t>(value),
                                      kBits);
        }
    } else if constexpr (std::is_pointer_v<D>) {
        return FormatArg::Pointer(static_cast<const void*>(value));
    } else if constexpr (std::is_null_pointer_v<D>) {
        return FormatArg::Pointer(nullptr);
    } else {
        static_assert(sizeof(D) == 0, "WideFormat: unsupported argument type");
    }
}

std::optional<std::u16string> FormatWithArgs(std::u16string_view format,
                                             std::span<const FormatArg> args) noexcept;
std::optional<BoundedText> FormatWithArgsBounded(std::u16string_view format,
                                                 std::span<const FormatArg> args,
                                                 std::size_t max_units) noexcept;

}  // namespace detail

// printf-style formatting of a UTF-16 format into UTF-16 text, with the conversions the Windows
// sources use. Arguments are type-checked at run time against the conversions; a format that
// does not match its arguments gives no result (nullopt), never undefined behaviour. Widths and
// precisions (digits or '*', INT_MIN included) above kMaxWideFormatUnits, and results longer
// than that, are refused the same way; nothing here throws.
//
// Syntax: %[flags][width][.precision][length]conversion
//   flags      '-' left-justify, '0' zero-pad, '+' and ' ' sign, '#' 0x / 0X prefix
//   width      digits or '*' (an integer argument; negative means '-')
//   precision  digits or '*': the maximum number of characters for texts, the minimum number of
//              digits for integers
//   length     h, hh, l, ll, I32, I64, z, j, t, w: see "Integer widths" below
//   conversion
//     %s   text: `const char16_t*`, `std::u16string(_view)` as they are; narrow text
//          (`const char*`, `std::string(_view)`) byte by byte, each byte one character
//     %S   narrow text, byte by byte as above (as on Windows, where %S in a wide format is the
//          "other" width); wide text is also accepted
//     %c   one character: an integer or char16_t argument, taken as a UTF-16 unit
//     %d %i  signed decimal; %u unsigned decimal; %x %X hexadecimal; %o octal
//     %p   a pointer, as 16 hex digits
//     %%   a per-cent sign
//   A null text pointer prints "(null)".
//
// Integer widths: a `long` of the formats is 32 bits wide, so "%ld", "%lx" and a bare "%d" all
// mean 32 bits. An argument of at most 32 bits is formatted as a 32-bit value
// (signed for %d %i, two's complement for %u %x %X %o: -10 under "%lx" gives fffffff6). An
// argument of 64 bits (int64_t, size_t, uintptr_t) or a pointer keeps all 64 bits, so an
// address under "0x%lx" is printed whole rather than cut. "h" narrows to 16 bits, "hh" to 8.
// Floating-point conversions are not supported.
//
// The format is a literal (FormatString): a finished text can never be a format.
template <typename... Args>
std::optional<std::u16string> TryWideFormat(FormatString format, const Args&... args) {
    const detail::FormatArg erased[sizeof...(Args) + 1] = {detail::MakeFormatArg(args)...,
                                                           detail::FormatArg{}};
    return detail::FormatWithArgs(format.View(), std::span(erased, sizeof...(Args)));
}

// As `TryWideFormat`, but a result longer than `max_units` gives its first `max_units` units,
// marked as cut, instead of no result (for a text that is stored with a bound of its own, such
// as an event-log entry). Widths and precisions above kMaxWideFormatUnits are still refused.
template <typename... Args>
std::optional<BoundedText> TryWideFormatBounded(std::size_t max_units, FormatString format,
                                                const Args&... args) {
    const detail::FormatArg erased[sizeof...(Args) + 1] = {detail::MakeFormatArg(args)...,
                                                           detail::FormatArg{}};
    return detail::FormatWithArgsBounded(format.View(), std::span(erased, sizeof...(Args)),
                                         max_units);
}

// As `TryWideFormat`; an empty text when the format does not match its arguments.
template <typename... Args>
std::u16string WideFormat(FormatString format, const Args&... args) {
    return TryWideFormat(format, args...).value_or(std::u16string());
}

}  // namespace platform
