// The UTF-16 printf-style formatter declared in WideText.h.
#include "platform/WideText.h"

#include <algorithm>
#include <cstdint>
#include <functional>

namespace platform::detail {
namespace {

using Kind = FormatArg::Kind;

// One parsed directive: flags, width, precision, length and conversion.
struct Directive {
    // Set by the flag characters '-', '0', '+', ' ' and '#' in ParseSpec, and left also by a
    // negative '*' width. The zero flag is honoured only by integer conversions without a
    // precision. Text and characters always pad with spaces.
    bool left = false;
    bool zero = false;
    bool plus = false;
    bool space = false;
    bool alternate = false;
    // After ParseSpec succeeds, this lies within 0..kLimit. A '*' width is stored as its
    // magnitude.
    int width = 0;
    int precision = -1;   // -1: none given
    int length_bits = 0;  // 0: by the argument (32 unless it is a 64-bit one); else 8, 16, 32, 64
    char16_t conversion = 0;
};

bool IsInteger(const FormatArg& arg) {
    return arg.kind == Kind::kSigned || arg.kind == Kind::kUnsigned;
}
bool IsText(const FormatArg& arg) {
    return arg.kind == Kind::kWideText || arg.kind == Kind::kNarrowText;
}

// Hands out the arguments in order; records a shortage.
class ArgCursor {
public:
    explicit ArgCursor(std::span<const FormatArg> args) : args_(args) {}
    // Each call uses up one argument, '*' widths and precisions included, so arguments are matched
    // in the format's left-to-right order. It returns null once all are taken, which the callers
    // treat as a mismatch.
    const FormatArg* Next() { return next_ < args_.size() ? &args_[next_++] : nullptr; }
    // FormatInto requires every argument to be used. Extra arguments fail the whole call just as
    // missing ones do.
    bool AllUsed() const { return next_ == args_.size(); }

private:
    std::span<const FormatArg> args_;
    std::size_t next_ = 0;
};

// The text being made, kept to at most `limit` units; what goes beyond is dropped and noted,
// so a long argument costs no more than the bound.
class BoundedOutput {
public:
    explicit BoundedOutput(std::size_t limit) : limit_(limit) {}
    // This never underflows, because both Append overloads stop text_ at limit_. With a limit of 0
    // the room is 0 and every append is cut.
    std::size_t Room() const { return limit_ - text_.size(); }
    bool Cut() const { return cut_; }
    std::u16string Take() { return std::move(text_); }

    // Keeps only the part that fits, and sets cut_ once anything is dropped. For example, with
    // limit 10, 8 units held and "abcd" appended, "ab" is kept and cut_ becomes true.
    void Append(std::u16string_view text) {
        if (text.size() > Room()) cut_ = true;
        text_.append(text.substr(0, Room()));
    }
    void Append(std::size_t count, char16_t fill) {
        if (count > Room()) cut_ = true;
        text_.append(std::min(count, Room()), fill);
    }
    // Capped at the limit, so a large estimate never reserves more than can be kept.
    void Reserve(std::size_t units) { text_.reserve(std::min(units, limit_)); }

private:
    std::size_t limit_;
    std::u16string text_;
    bool cut_ = false;
};

// Widths and precisions above this are refused rather than allocated.
constexpr int kLimit = static_cast<int>(kMaxWideFormatUnits);

// The value of a '*' argument, kept in 64 bits so that the caller bounds it before any
// arithmetic (INT_MIN, whose negation overflows an int, is simply out of bounds). An unsigned
// argument above INT64_MAX reads as INT64_MAX. Empty when the argument is not an integer.
std::optional<std::int64_t> StarValue(const FormatArg* arg) {
    if (arg == nullptr || !IsInteger(*arg)) return std::nullopt;
    if (arg->kind == Kind::kSigned) return static_cast<std::int64_t>(arg->integer);
    // For example, an unsigned 2^64-1 reads as INT64_MAX, which ParseSpec then refuses as above
    // kLimit.
    return static_cast<std::int64_t>(std::min<std::uint64_t>(arg->integer, INT64_MAX));
}

// Pads with spaces only: before the body, or after it when '-' was given. body_size must be the
// number of units append_body intends to write, because the padding is worked out before the body
// runs. With width 6 and a 2-unit body, 4 spaces come first.
void AppendJustified(BoundedOutput& out, const Directive& directive, std::size_t body_size,
                     const std::function<void()>& append_body) {
    const std::size_t width = static_cast<std::size_t>(directive.width);
    const std::size_t padding = body_size < width ? width - body_size : 0;
    if (!directive.left) out.Append(padding, u' ');
    append_body();
    if (directive.left) out.Append(padding, u' ');
}

void AppendJustified(BoundedOutput& out, const Directive& directive, std::u16string_view body) {
    AppendJustified(out, directive, body.size(), [&] { out.Append(body); });
}

// Accepts wide or narrow text whatever the conversion letter is. The precision caps the units
// taken and the width pads them. A null text prints as "(null)" and is capped too, so "%.3s" of it
// gives "(nu". Narrow text is widened byte by byte as Latin-1.
bool AppendText(BoundedOutput& out, const Directive& directive, const FormatArg* arg) {
    if (arg == nullptr || !IsText(*arg)) return false;
    std::size_t size = arg->null_text                 ? std::u16string_view(u"(null)").size()
                       : arg->kind == Kind::kWideText ? arg->wide.size()
                                                      : arg->narrow.size();
    if (directive.precision >= 0) {
        size = std::min(size, static_cast<std::size_t>(directive.precision));
    }
    AppendJustified(out, directive, size, [&] {
        if (arg->null_text) {
            out.Append(std::u16string_view(u"(null)").substr(0, size));
        } else if (arg->kind == Kind::kWideText) {
            out.Append(arg->wide.substr(0, size));
        } else {
            // Only what fits is widened (one unit more, so that a cut is noted).
            const std::size_t taken = std::min(size, out.Room() + 1);
            out.Append(WidenLatin1(arg->narrow.substr(0, taken)));
        }
    });
    return true;
}

// Takes an integer argument and writes one UTF-16 unit, ignoring any precision. An 8-bit argument
// keeps only its low byte, so a char holding -23 becomes 0xE9, U+00E9. Any other argument keeps
// its low 16 bits.
bool AppendCharacter(BoundedOutput& out, const Directive& directive, const FormatArg* arg) {
    if (arg == nullptr || !IsInteger(*arg)) return false;
    // A narrow char is a byte of the C locale: widen it without sign extension.
    const std::uint64_t mask = arg->bits == 8 ? 0xFF : 0xFFFF;
    const char16_t unit = static_cast<char16_t>(arg->integer & mask);
    AppendJustified(out, directive, std::u16string_view(&unit, 1));
    return true;
}

// A width of 64 is handled apart, because shifting a 64-bit one by 64 is undefined. For example,
// Truncate(0x1FF, 8) is 0xFF.
std::uint64_t Truncate(std::uint64_t value, int bits) {
    return bits >= 64 ? value : value & ((std::uint64_t{1} << bits) - 1);
}

// Reads the low `bits` bits as two's complement by flipping the sign bit and subtracting it. At 8
// bits, 0xFF gives 0x7F - 0x80 = -1, and 0x7F gives 0xFF - 0x80 = 127. `bits` is 8, 16, 32 or 64
// here.
std::int64_t SignExtend(std::uint64_t value, int bits) {
    if (bits >= 64) return static_cast<std::int64_t>(value);
    const std::uint64_t sign = std::uint64_t{1} << (bits - 1);
    value = Truncate(value, bits);
    return static_cast<std::int64_t>((value ^ sign) - sign);
}

// Builds the digits by putting each remainder in front, so the most significant digit comes first;
// 255 in base 16 gives "ff". The do-while makes a zero magnitude give "0".
std::u16string Digits(std::uint64_t magnitude, unsigned base, bool upper) {
    const char16_t* digits = upper ? u"0123456789ABCDEF" : u"0123456789abcdef";
    std::u16string text;
    do {
        text.insert(text.begin(), digits[magnitude % base]);
        magnitude /= base;
    } while (magnitude != 0);
    return text;
}

// Reads the argument at the width the length modifier gives it. With no modifier, arguments of up
// to 32 bits are read as 32 and wider ones as 64. So %d of an unsigned 0xFFFFFFFF prints -1, and
// %hhu of 300 prints 44.
bool AppendInteger(BoundedOutput& out, Directive directive, const FormatArg* arg) {
    if (arg == nullptr) return false;
    const char16_t conversion = directive.conversion;
    const bool is_signed_conversion = conversion == u'd' || conversion == u'i';

    std::uint64_t raw = 0;
    int bits = 0;
    // A pointer is accepted only by the unsigned conversions, and always at 64 bits, whatever
    // length modifier is given.
    if (arg->kind == Kind::kPointer) {
        if (is_signed_conversion) return false;
        raw = reinterpret_cast<std::uintptr_t>(arg->pointer);
        bits = 64;
    } else if (IsInteger(*arg)) {
        raw = arg->integer;
        bits = directive.length_bits != 0 ? directive.length_bits : (arg->bits <= 32 ? 32 : 64);
    } else {
        return false;
    }

    bool negative = false;
    std::uint64_t magnitude = 0;
    if (is_signed_conversion) {
        const std::int64_t value = SignExtend(raw, bits);
        negative = value < 0;
        // Negated in unsigned arithmetic, so INT64_MIN yields the magnitude 2^63 without signed
        // overflow.
        magnitude =
            negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    } else {
        // Unsigned conversions print the truncated bits, so %x of a signed -1 without a modifier
        // gives ffffffff.
        magnitude = Truncate(raw, bits);
    }

    unsigned base = 10;
    if (conversion == u'x' || conversion == u'X') base = 16;
    if (conversion == u'o') base = 8;
    std::u16string digits;
    // A zero value with precision 0 prints no digits, only padding, as C's printf does for %.0d.
    if (!(directive.precision == 0 && magnitude == 0)) {
        digits = Digits(magnitude, base, conversion == u'X');
    }
    // The precision is a minimum digit count, added after the sign: %.5d of -42 gives -00042.
    if (directive.precision > 0 && digits.size() < static_cast<std::size_t>(directive.precision)) {
        digits.insert(0, static_cast<std::size_t>(directive.precision) - digits.size(), u'0');
    }

    std::u16string prefix;
    if (is_signed_conversion) {
        if (negative) {
            prefix = u"-";
        } else if (directive.plus) {
            prefix = u"+";
        } else if (directive.space) {
            prefix = u" ";
        }
    } else if (directive.alternate && magnitude != 0) {
        if (base == 16) prefix = conversion == u'X' ? u"0X" : u"0x";
        if (base == 8 && (digits.empty() || digits.front() != u'0')) prefix = u"0";
    }

    // Zero padding goes between the sign or prefix and the digits, and '-' overrides it. With a
    // precision it is dropped: %05d of -42 gives -0042, while %05.1d gives "  -42".
    const std::size_t width = static_cast<std::size_t>(directive.width);
    const std::size_t used = prefix.size() + digits.size();
    const std::size_t padding = used < width ? width - used : 0;
    if (directive.left) {
        out.Append(prefix);
        out.Append(digits);
        out.Append(padding, u' ');
    } else if (directive.zero && directive.precision < 0) {
        out.Append(prefix);
        out.Append(padding, u'0');
        out.Append(digits);
    } else {
        out.Append(padding, u' ');
        out.Append(prefix);
        out.Append(digits);
    }
    return true;
}

// Prints any pointer or integer as 16 uppercase hex digits with no 0x. It ignores '#', '0', '+', '
// ' and the length modifier, while the width and '-' still apply. For example, 0x1A00 prints as
// 0000000000001A00.
bool AppendPointer(BoundedOutput& out, Directive directive, const FormatArg* arg) {
    if (arg == nullptr || (arg->kind != Kind::kPointer && !IsInteger(*arg))) return false;
    directive.conversion = u'X';
    directive.precision = 16;
    directive.length_bits = 64;
    directive.alternate = false;
    return AppendInteger(out, directive, arg);
}

// Reads the length modifier at `format[pos]`, if any.
void ParseLength(std::u16string_view format, std::size_t& pos, Directive& directive) {
    const auto starts = [&](std::u16string_view text) {
        return format.substr(pos).starts_with(text);
    };
    if (starts(u"hh")) {
        directive.length_bits = 8;
        pos += 2;
    } else if (starts(u"h")) {
        directive.length_bits = 16;
        pos += 1;
    } else if (starts(u"ll") || starts(u"I64")) {
        directive.length_bits = 64;
        pos += format[pos] == u'I' ? 3 : 2;
    } else if (starts(u"I32")) {
        directive.length_bits = 32;
        pos += 3;
    } else if (starts(u"z") || starts(u"j") || starts(u"t") || starts(u"I")) {
        directive.length_bits = 64;
        pos += 1;
    } else if (starts(u"l") || starts(u"w")) {
        pos += 1;  // a Windows long is 32 bits: same as no modifier
    }
}

// Parses flags, width, precision and length after a '%'; consumes '*' arguments.
bool ParseSpec(std::u16string_view format, std::size_t& pos, ArgCursor& args, Directive& directive) {
    // Flags may repeat and come in any order. The loop leaves pos on the first unit that is not a
    // flag, so a leading '0' is always a flag and never part of the width.
    for (; pos < format.size(); ++pos) {
        const char16_t c = format[pos];
        if (c == u'-') {
            directive.left = true;
        } else if (c == u'0') {
            directive.zero = true;
        } else if (c == u'+') {
            directive.plus = true;
        } else if (c == u' ') {
            directive.space = true;
        } else if (c == u'#') {
            directive.alternate = true;
        } else {
            break;
        }
    }
    // A '*' width uses up the next argument, before the value's own. A negative one sets '-' and
    // keeps the magnitude, so '*' given -7 left-justifies in 7.
    if (pos < format.size() && format[pos] == u'*') {
        const auto width = StarValue(args.Next());
        if (!width || *width < -kLimit || *width > kLimit) return false;
        if (*width < 0) directive.left = true;  // a negative width means '-'
        directive.width = static_cast<int>(*width < 0 ? -*width : *width);
        ++pos;
    } else {
        // The running value is refused as soon as it passes kLimit.
        for (; pos < format.size() && format[pos] >= u'0' && format[pos] <= u'9'; ++pos) {
            directive.width = directive.width * 10 + (format[pos] - u'0');
            if (directive.width > kLimit) return false;
        }
    }
    if (pos < format.size() && format[pos] == u'.') {
        ++pos;
        // A '.' without digits or '*' means precision 0, as in %.d.
        directive.precision = 0;
        if (pos < format.size() && format[pos] == u'*') {
            const auto precision = StarValue(args.Next());
            if (!precision || *precision > kLimit) return false;
            directive.precision = *precision < 0 ? -1 : static_cast<int>(*precision);  // < 0: none
            ++pos;
        } else {
            for (; pos < format.size() && format[pos] >= u'0' && format[pos] <= u'9'; ++pos) {
                directive.precision = directive.precision * 10 + (format[pos] - u'0');
                if (directive.precision > kLimit) return false;
            }
        }
    }
    if (directive.width > kLimit || directive.precision > kLimit) return false;
    ParseLength(format, pos, directive);
    // A directive cut off by the end of the format fails the whole call.
    if (pos >= format.size()) return false;
    // Any unit is taken as the conversion here, and AppendConversion refuses the unknown ones.
    directive.conversion = format[pos++];
    return true;
}

// Upper- and lowercase s and c behave alike, because the argument's own kind decides narrow or
// wide. Each conversion uses up exactly one argument, even when it then fails.
bool AppendConversion(BoundedOutput& out, const Directive& directive, ArgCursor& args) {
    switch (directive.conversion) {
        case u's':
        case u'S':
            return AppendText(out, directive, args.Next());
        case u'c':
        case u'C':
            return AppendCharacter(out, directive, args.Next());
        case u'd':
        case u'i':
        case u'u':
        case u'x':
        case u'X':
        case u'o':
            return AppendInteger(out, directive, args.Next());
        case u'p':
            return AppendPointer(out, directive, args.Next());
        default:
            return false;  // includes %n and floating point
    }
}

// Formats into `out`; false when the format does not match its arguments (or asks for a width
// or precision beyond kMaxWideFormatUnits). A result beyond the bound is cut, not refused.
bool FormatInto(BoundedOutput& out, std::u16string_view format, std::span<const FormatArg> args) {
    // A guess of 16 units per argument, which Reserve caps at the bound.
    out.Reserve(format.size() + 16 * args.size());
    ArgCursor cursor(args);
    std::size_t pos = 0;
    while (pos < format.size()) {
        // When no '%' is left, npos - pos still makes substr take the rest of the format.
        const std::size_t percent = format.find(u'%', pos);
        out.Append(format.substr(pos, percent - pos));
        if (percent == std::u16string_view::npos) break;
        pos = percent + 1;
        // %% writes one '%' and takes no argument.
        if (pos < format.size() && format[pos] == u'%') {
            out.Append(u"%");
            ++pos;
            continue;
        }
        Directive directive;
        // The text written so far is dropped with the failure, as the caller returns nothing.
        if (!ParseSpec(format, pos, cursor, directive)) return false;
        if (!AppendConversion(out, directive, cursor)) return false;
    }
    return cursor.AllUsed();
}

}  // namespace

std::optional<std::u16string> FormatWithArgs(std::u16string_view format,
                                             std::span<const FormatArg> args) noexcept {
    // A result beyond kMaxWideFormatUnits is refused here.
    std::optional<BoundedText> bounded = FormatWithArgsBounded(format, args, kMaxWideFormatUnits);
    if (!bounded || bounded->cut) return std::nullopt;
    return std::move(bounded->text);
}

// Returns the text cut to max_units, with cut set when anything was dropped, or nothing when the
// format and arguments do not match. Widths and precisions are still bounded by
// kMaxWideFormatUnits, not by max_units.
std::optional<BoundedText> FormatWithArgsBounded(std::u16string_view format,
                                                 std::span<const FormatArg> args,
                                                 std::size_t max_units) noexcept {
    // Formatting runs inside logging calls: even a failed allocation gives no text rather than
    // an exception.
    try {
        BoundedOutput out(max_units);
        if (!FormatInto(out, format, args)) return std::nullopt;
        const bool cut = out.Cut();
        return BoundedText{out.Take(), cut};
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace platform::detail
