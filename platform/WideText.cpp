/*
 * Measures, compares, case-folds and converts UTF-16 text. It offers a null-terminated length,
 * ordinal and Latin-1 case-insensitive comparison, and UTF-8 to and from UTF-16 conversion that
 * turns malformed input into U+FFFD. It also widens Latin-1 and serialises to and from UTF-16LE
 * bytes whatever the host's byte order. The functions keep no state. The decoder and encoders in
 * the anonymous namespace serve only Utf8ToUtf16 and Utf16ToUtf8.
 */
#include "platform/WideText.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace platform {

std::size_t WideLength(const char16_t* text) {
    // A null pointer counts as empty text.
    if (text == nullptr) return 0;
    return std::char_traits<char16_t>::length(text);
}

// Compares unit by unit, so supplementary characters order by their surrogates, and clamps the
// result to -1, 0 or 1.
int WideCompare(std::u16string_view left, std::u16string_view right) {
    const int result = left.compare(right);
    return result < 0 ? -1 : (result > 0 ? 1 : 0);
}

// Lowers ASCII A-Z and U+00C0..U+00DE, except U+00D7 (the multiplication sign), by 0x20, so U+00C9
// becomes U+00E9. Every other unit is returned unchanged.
char16_t FoldCase(char16_t unit) {
    if (unit >= u'A' && unit <= u'Z') return static_cast<char16_t>(unit + 0x20);
    if (unit >= 0x00C0 && unit <= 0x00DE && unit != 0x00D7) {
        return static_cast<char16_t>(unit + 0x20);
    }
    return unit;
}

std::u16string FoldCase(std::u16string_view text) {
    std::u16string folded(text);
    for (char16_t& unit : folded) unit = FoldCase(unit);
    return folded;
}

// Compares folded units over the common length, and then the shorter text orders first, so "ab"
// comes before "ABC".
int WideCompareNoCase(std::u16string_view left, std::u16string_view right) {
    const std::size_t common = std::min(left.size(), right.size());
    for (std::size_t i = 0; i < common; ++i) {
        const char16_t a = FoldCase(left[i]);
        const char16_t b = FoldCase(right[i]);
        if (a != b) return a < b ? -1 : 1;
    }
    if (left.size() == right.size()) return 0;
    return left.size() < right.size() ? -1 : 1;
}

bool EqualsNoCase(std::u16string_view left, std::u16string_view right) {
    // Folding keeps one unit per unit, so texts of different lengths can never be equal, and the
    // size check skips the loop for them.
    return left.size() == right.size() && WideCompareNoCase(left, right) == 0;
}

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// U+1F600 minus 0x10000 is 0xF600, which gives 0xD83D and 0xDE00.
void AppendUtf16(std::u16string& out, char32_t code_point) {
    if (code_point < 0x10000) {
        out.push_back(static_cast<char16_t>(code_point));
        return;
    }
    code_point -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (code_point >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (code_point & 0x3FF)));
}

// Writes 1 to 4 bytes according to the code point's range; U+00E9 gives 0xC3 0xA9.
void AppendUtf8(std::string& out, char32_t code_point) {
    if (code_point < 0x80) {
        out.push_back(static_cast<char>(code_point));
    } else if (code_point < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (code_point >> 6)));
        out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
    } else if (code_point < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (code_point >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (code_point >> 18)));
        out.push_back(static_cast<char>(0x80 | ((code_point >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
    }
}

// Decodes one UTF-8 sequence at `text[pos]`; advances `pos` past it, or past the longest
// invalid prefix (at least one byte), returning U+FFFD for that prefix.
char32_t DecodeUtf8(std::string_view text, std::size_t& pos) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(pos);
    if (lead < 0x80) {
        ++pos;
        return lead;
    }
    int length = 0;
    char32_t code_point = 0;
    unsigned char low = 0x80;  // allowed range of the second byte (Unicode table 3-7)
    unsigned char high = 0xBF;
    // C0 and C1 could only encode ASCII in overlong form, and F5 and above lie beyond U+10FFFF.
    // Such leads fall to the last branch as one invalid byte.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code_point = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code_point = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code_point = lead & 0x07;
        // Raising the low bound for F0 refuses overlong 4-byte forms, and capping F4 at 8F keeps
        // results at or below U+10FFFF.
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        ++pos;
        return kReplacement;
    }
    std::size_t next = pos + 1;
    for (int i = 1; i < length; ++i, ++next) {
        if (next >= text.size()) {
            pos = next;
            return kReplacement;
        }
        const unsigned char continuation = byte(next);
        const unsigned char min = i == 1 ? low : 0x80;
        const unsigned char max = i == 1 ? high : 0xBF;
        // pos stops on the offending byte rather than past it, so a valid byte after a broken
        // sequence is decoded next. E2 82 41 gives U+FFFD and then 'A'.
        if (continuation < min || continuation > max) {
            pos = next;
            return kReplacement;
        }
        code_point = (code_point << 6) | (continuation & 0x3F);
    }
    pos = next;
    return code_point;
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view utf8) {
    std::u16string out;
    // The UTF-16 length never exceeds the byte count, because 4-byte sequences give 2 units and
    // everything else gives at most 1.
    out.reserve(utf8.size());
    std::size_t pos = 0;
    while (pos < utf8.size()) AppendUtf16(out, DecodeUtf8(utf8, pos));
    return out;
}

std::string Utf16ToUtf8(std::u16string_view utf16) {
    std::string out;
    out.reserve(utf16.size());
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        const char16_t unit = utf16[i];
        // Only a high surrogate followed by a low one forms a code point. Any lone surrogate
        // becomes U+FFFD, written as EF BF BD.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
            utf16[i + 1] <= 0xDFFF) {
            const char32_t high = unit - 0xD800;
            const char32_t low = utf16[i + 1] - 0xDC00;
            AppendUtf8(out, 0x10000 + (high << 10) + low);
            ++i;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            AppendUtf8(out, kReplacement);
        } else {
            AppendUtf8(out, unit);
        }
    }
    return out;
}

std::u16string WidenLatin1(std::string_view bytes) {
    std::u16string out;
    out.reserve(bytes.size());
    // Each byte is read unsigned, so 0xE9 becomes U+00E9 and not a sign-extended unit.
    for (char c : bytes) out.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
    return out;
}

// On a little-endian machine the units are the bytes as they stand: one copy (registry values
// are read this way on every look-up).
std::vector<std::uint8_t> ToUtf16LeBytes(std::u16string_view text) {
    std::vector<std::uint8_t> bytes(text.size() * 2);
    if constexpr (std::endian::native == std::endian::little) {
        if (!text.empty()) std::memcpy(bytes.data(), text.data(), bytes.size());
    } else {
        for (std::size_t i = 0; i < text.size(); ++i) {
            bytes[2 * i] = static_cast<std::uint8_t>(text[i] & 0xFF);
            bytes[2 * i + 1] = static_cast<std::uint8_t>(text[i] >> 8);
        }
    }
    return bytes;
}

std::u16string FromUtf16LeBytes(std::span<const std::uint8_t> bytes) {
    // An odd trailing byte is dropped.
    std::u16string text(bytes.size() / 2, u'\0');
    if constexpr (std::endian::native == std::endian::little) {
        if (!text.empty()) std::memcpy(text.data(), bytes.data(), text.size() * 2);
    } else {
        for (std::size_t i = 0; i < text.size(); ++i) {
            text[i] = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
        }
    }
    return text;
}

}  // namespace platform
