/*
 * Escapes text for printing by copying runs of plain UTF-16 characters through Utf16ToUtf8 in one
 * piece and replacing each backslash or character MustEscapeForPrinting names with an escape built
 * by Escape.
 */
#include "platform/PrintableText.h"

#include <cstdio>

#include "platform/WideText.h"

namespace platform {
namespace {

std::string Escape(char16_t c) {
    switch (c) {
        case u'\\':
            return "\\\\";
        case u'\n':
            return "\\n";
        case u'\r':
            return "\\r";
        case u'\t':
            return "\\t";
    }
    char escape[16];
    if (c < 0x100) {
        std::snprintf(escape, sizeof(escape), "\\x%02X", static_cast<unsigned>(c));
    } else {
        std::snprintf(escape, sizeof(escape), "\\u{%04X}", static_cast<unsigned>(c));
    }
    return escape;
}

}  // namespace

bool MustEscapeForPrinting(char16_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029 ||
           (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

std::string PrintableText(std::u16string_view text) {
    std::string out;
    std::size_t plainStart = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != u'\\' && !MustEscapeForPrinting(text[i])) continue;
        // Surrogates are never escaped, so a surrogate pair always stays inside one run and is
        // converted whole.
        out += Utf16ToUtf8(text.substr(plainStart, i - plainStart));
        out += Escape(text[i]);
        plainStart = i + 1;
    }
    out += Utf16ToUtf8(text.substr(plainStart));
    return out;
}

}  // namespace platform
