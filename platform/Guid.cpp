/*
 * Makes version 4 identifiers from getrandom bytes and prints them in braced upper-case form:
 * CreateGuid packs 16 random bytes into the fields and stamps the version and variant bits, and
 * GuidToString prints each field through AppendHex.
 */
#include "platform/Guid.h"

#include <sys/random.h>

#include <cerrno>

namespace platform {
namespace {

void AppendHex(std::u16string& text, std::uint64_t value, int digits) {
    static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
    // Emits `digits` nibbles, most significant first: 0x2A with 2 digits gives "2A"; bits above
    // those digits are dropped.
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) {
        text += kDigits[(value >> shift) & 0xF];
    }
}

}  // namespace

std::optional<Guid> CreateGuid() {
    std::array<BYTE, 16> bytes{};
    std::size_t filled = 0;
    // getrandom may fill fewer bytes than asked or be interrupted, so the loop continues until all
    // 16 are set; a zero return or any other error gives none.
    while (filled < bytes.size()) {
        const ssize_t got = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return std::nullopt;
        filled += static_cast<std::size_t>(got);
    }
    Guid guid;
    guid.data1 =
        DWORD{bytes[0]} | DWORD{bytes[1]} << 8 | DWORD{bytes[2]} << 16 | DWORD{bytes[3]} << 24;
    guid.data2 = static_cast<WORD>(bytes[4] | bytes[5] << 8);
    // Version 4 (random) and the RFC 4122 variant, as CoCreateGuid's identifiers carry them.
    guid.data3 = static_cast<WORD>(((bytes[6] | bytes[7] << 8) & 0x0FFF) | 0x4000);
    for (std::size_t i = 0; i < guid.data4.size(); ++i) guid.data4[i] = bytes[8 + i];
    guid.data4[0] = static_cast<BYTE>((guid.data4[0] & 0x3F) | 0x80);
    return guid;
}

std::u16string GuidToString(const Guid& guid) {
    std::u16string text = u"{";
    AppendHex(text, guid.data1, 8);
    text += u'-';
    AppendHex(text, guid.data2, 4);
    text += u'-';
    AppendHex(text, guid.data3, 4);
    text += u'-';
    AppendHex(text, guid.data4[0], 2);
    AppendHex(text, guid.data4[1], 2);
    text += u'-';
    for (std::size_t i = 2; i < guid.data4.size(); ++i) AppendHex(text, guid.data4[i], 2);
    text += u'}';
    return text;
}

}  // namespace platform
