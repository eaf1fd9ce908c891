/*
 * Converts registry values between the command line's text and the bytes stored in the registry.
 * EncodeData parses text for REG_SZ, REG_DWORD and REG_BINARY through the private parsers.
 * FormatData turns the bytes of any type back into printable text, reading numbers as
 * little-endian and falling back to upper-case hex digits. ParseTypeName and TypeName map between
 * type names and type codes. Invalid input comes back as an empty optional rather than as an
 * exception.
 */
#include "tools/reg/RegData.h"

#include <strings.h>

#include <charconv>
#include <cstdint>
#include <cstdio>

#include "platform/PrintableText.h"
#include "platform/Registry.h"
#include "platform/WideText.h"

namespace regtool {
namespace {

std::optional<DWORD> ParseDword(const std::string& text) {
    // The "0x" or "0X" prefix only counts when digits follow it, so "0x" alone takes the decimal
    // path: it parses as 0, stops at 'x' and is refused. "0x1F" gives 31, and "4294967296"
    // overflows 32 bits and is refused.
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const char* first = text.data() + (hex ? 2 : 0);
    const char* last = text.data() + text.size();
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(first, last, value, hex ? 16 : 10);
    // from_chars takes no sign and no spaces, and reports values beyond 32 bits.
    if (first == last || error != std::errc() || end != last) return std::nullopt;
    return value;
}

// Returns -1 for anything that is not a hex digit, which ParseHexBytes treats as invalid input.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Empty text gives an empty byte vector, not an empty optional. "0aFF" gives {0x0A, 0xFF}, while
// "0aF" (odd length) and "0g" are refused.
std::optional<std::vector<BYTE>> ParseHexBytes(const std::string& text) {
    if (text.size() % 2 != 0) return std::nullopt;
    std::vector<BYTE> bytes;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int high = HexDigit(text[i]);
        const int low = HexDigit(text[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        bytes.push_back(static_cast<BYTE>(high << 4 | low));
    }
    return bytes;
}

std::string HexBytes(std::span<const BYTE> data) {
    std::string out;
    // The buffer holds two digits plus the terminating NUL that snprintf always writes.
    char pair[3];
    for (BYTE b : data) {
        std::snprintf(pair, sizeof(pair), "%02X", static_cast<unsigned>(b));
        out += pair;
    }
    return out;
}

// Builds the value from the last byte down, so {0x78, 0x56, 0x34, 0x12} gives 0x12345678. Any
// length up to 8 bytes fits.
std::uint64_t LittleEndian(std::span<const BYTE> data) {
    std::uint64_t value = 0;
    for (std::size_t i = data.size(); i > 0; --i) value = value << 8 | data[i - 1];
    return value;
}

}  // namespace

// strcasecmp ignores case, so "reg_dword" is accepted too. Only the three types the tool can
// encode are recognised.
std::optional<DWORD> ParseTypeName(const std::string& name) {
    if (strcasecmp(name.c_str(), "REG_SZ") == 0) return REG_SZ;
    if (strcasecmp(name.c_str(), "REG_DWORD") == 0) return REG_DWORD;
    if (strcasecmp(name.c_str(), "REG_BINARY") == 0) return REG_BINARY;
    return std::nullopt;
}

std::string TypeName(DWORD type) {
    switch (type) {
        case REG_NONE:
            return "REG_NONE";
        case REG_SZ:
            return "REG_SZ";
        case REG_EXPAND_SZ:
            return "REG_EXPAND_SZ";
        case REG_BINARY:
            return "REG_BINARY";
        case REG_DWORD:
            return "REG_DWORD";
        case REG_MULTI_SZ:
            return "REG_MULTI_SZ";
        case REG_QWORD:
            return "REG_QWORD";
    }
    // A code outside the switch, such as 0x20, prints as "REG_0x20". Twenty-four bytes hold the
    // prefix and all eight hex digits of any DWORD.
    char name[24];
    std::snprintf(name, sizeof(name), "REG_0x%X", static_cast<unsigned>(type));
    return name;
}

std::optional<std::vector<BYTE>> EncodeData(DWORD type, const std::string& data) {
    switch (type) {
        case REG_SZ: {
            std::vector<BYTE> bytes = platform::ToUtf16LeBytes(platform::Utf8ToUtf16(data));
            // Two zero bytes form the UTF-16 terminating NUL.
            bytes.insert(bytes.end(), 2, BYTE{0});
            return bytes;
        }
        case REG_DWORD: {
            const auto value = ParseDword(data);
            if (!value) return std::nullopt;
            // Low byte first: 258 (0x102) is stored as {0x02, 0x01, 0x00, 0x00}.
            return std::vector<BYTE>{static_cast<BYTE>(*value), static_cast<BYTE>(*value >> 8),
                                     static_cast<BYTE>(*value >> 16),
                                     static_cast<BYTE>(*value >> 24)};
        }
        case REG_BINARY:
            return ParseHexBytes(data);
    }
    // Every other type, including those TypeName knows, cannot be encoded from text.
    return std::nullopt;
}

std::string FormatData(DWORD type, std::span<const BYTE> data) {
    if (type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ) {
        std::u16string text = platform::FromUtf16LeBytes(data);
        // A list ends at its empty text, a single text at its NUL.
        const auto end =
            type == REG_MULTI_SZ ? text.find(std::u16string_view(u"\0\0", 2)) : text.find(u'\0');
        if (end != std::u16string::npos) text.resize(end);
        return platform::PrintableText(text);
    }
    char number[24];
    // A DWORD or QWORD of the wrong length is not read as a number and falls through to hex bytes.
    // For example, a 3-byte REG_DWORD prints as six hex digits.
    if (type == REG_DWORD && data.size() == 4) {
        std::snprintf(number, sizeof(number), "0x%x", static_cast<unsigned>(LittleEndian(data)));
        return number;
    }
    if (type == REG_QWORD && data.size() == 8) {
        std::snprintf(number, sizeof(number), "0x%llx",
                      static_cast<unsigned long long>(LittleEndian(data)));
        return number;
    }
    return HexBytes(data);
}

}  // namespace regtool
