#include "platform/Guid.h"

namespace platform {
namespace {

void AppendHex(std::u16string& text, std::uint64_t value, int digits) {
    static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) {
        text += kDigits[(value >> shift) & 0xF];
    }
}

}  // namespace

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
