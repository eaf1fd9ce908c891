/*
 * Implements the conversions: UTF-8 and UTF-16 through the platform's wide-text helpers, and the
 * byte-per-unit and Latin-1 forms by loops over the units.
 */
#include "client/TextConversion.h"

#include "platform/WideText.h"

namespace korvex {

std::u16string Utf8ToWide(std::string_view utf8) {
    // Worked: "ab\0c" decodes as "ab"; with no NUL, find gives npos and substr keeps everything.
    return platform::Utf8ToUtf16(utf8.substr(0, utf8.find('\0')));
}

std::string WideToUtf8(std::u16string_view wide) { return platform::Utf16ToUtf8(wide); }

bool IsNarrowable(std::u16string_view wide) {
    for (const char16_t unit : wide) {
        // A NUL ends the check, as WideToNarrow stops there too.
        if (unit == u'\0') return true;
        if (unit > 0xFF) return false;
    }
    return true;
}

std::u16string WidenBytes(std::string_view bytes) {
    std::u16string wide;
    wide.reserve(bytes.size());
    // Going through unsigned char turns byte 0xE9 into U+00E9, not a negative value.
    for (const char byte : bytes) wide.push_back(static_cast<unsigned char>(byte));
    return wide;
}

std::optional<std::string> NarrowBytes(std::u16string_view wide) {
    std::string narrow;
    narrow.reserve(wide.size());
    for (const char16_t unit : wide) {
        if (unit > 0xFF) return std::nullopt;
        narrow.push_back(static_cast<char>(unit));
    }
    return narrow;
}

std::string WideToNarrow(std::u16string_view wide) {
    // Prefilled with NUL bytes, so a rejected text and the tail after a NUL unit stay NUL.
    std::string out(wide.size(), '\0');
    if (!IsNarrowable(wide)) return out;
    for (std::size_t i = 0; i < wide.size() && wide[i] != u'\0'; ++i) {
        out[i] = static_cast<char>(wide[i]);
    }
    return out;
}

}  // namespace korvex
