// The typed values of platform::RegistryKey, over its byte form: the same on every system.
#include "platform/Registry.h"

#include <algorithm>

#include "platform/WideText.h"

namespace platform {
namespace {

// Appends the encoded text, then two zero bytes: one 16-bit NUL unit ends the text, so an empty
// text still adds those two bytes.
void AppendTextWithNul(std::vector<BYTE>& bytes, std::u16string_view text) {
    const auto encoded = ToUtf16LeBytes(text);
    bytes.insert(bytes.end(), encoded.begin(), encoded.end());
    bytes.push_back(0);
    bytes.push_back(0);
}

template <typename Integer>
std::vector<BYTE> LittleEndian(Integer value) {
    std::vector<BYTE> bytes(sizeof(Integer));
    for (std::size_t i = 0; i < sizeof(Integer); ++i) {
        bytes[i] = static_cast<BYTE>(value >> (8 * i));
    }
    return bytes;
}

template <typename Integer>
Integer FromLittleEndian(const std::vector<BYTE>& bytes) {
    Integer value = 0;
    for (std::size_t i = 0; i < sizeof(Integer); ++i) {
        value |= static_cast<Integer>(bytes[i]) << (8 * i);
    }
    return value;
}

}  // namespace

LONG RegistryKey::SetString(std::u16string_view name, std::u16string_view text, DWORD type) const {
    // Only the two single-text types are accepted; any other type gives ERROR_INVALID_PARAMETER
    // before anything is written.
    if (type != REG_SZ && type != REG_EXPAND_SZ) return ERROR_INVALID_PARAMETER;
    std::vector<BYTE> bytes;
    AppendTextWithNul(bytes, text);
    return SetValue(name, type, bytes);
}

LONG RegistryKey::SetMultiString(std::u16string_view name,
                                 std::span<const std::u16string> texts) const {
    std::vector<BYTE> bytes;
    for (const std::u16string& text : texts) AppendTextWithNul(bytes, text);
    // The closing empty text gives the list's final NUL: {"a", "b"} becomes a NUL b NUL NUL, and
    // an empty list is a single NUL.
    AppendTextWithNul(bytes, u"");
    return SetValue(name, REG_MULTI_SZ, bytes);
}

LONG RegistryKey::SetDword(std::u16string_view name, DWORD value) const {
    return SetValue(name, REG_DWORD, LittleEndian(value));
}

LONG RegistryKey::SetQword(std::u16string_view name, std::uint64_t value) const {
    return SetValue(name, REG_QWORD, LittleEndian(value));
}

LONG RegistryKey::SetBinary(std::u16string_view name, std::span<const BYTE> data) const {
    return SetValue(name, REG_BINARY, data);
}

LONG RegistryKey::GetString(std::u16string_view name, std::u16string& text) const {
    DWORD type = REG_NONE;
    std::vector<BYTE> bytes;
    if (const LONG result = QueryValue(name, &type, &bytes); result != ERROR_SUCCESS) return result;
    if (type != REG_SZ && type != REG_EXPAND_SZ) return ERROR_UNSUPPORTED_TYPE;
    text = FromUtf16LeBytes(bytes);
    // find gives npos when there is no NUL, so min keeps the whole text; otherwise the terminator
    // and anything after it are dropped.
    text.resize(std::min(text.size(), text.find(u'\0')));
    return ERROR_SUCCESS;
}

LONG RegistryKey::GetMultiString(std::u16string_view name,
                                 std::vector<std::u16string>& texts) const {
    DWORD type = REG_NONE;
    std::vector<BYTE> bytes;
    if (const LONG result = QueryValue(name, &type, &bytes); result != ERROR_SUCCESS) return result;
    if (type != REG_MULTI_SZ) return ERROR_UNSUPPORTED_TYPE;
    texts.clear();
    const std::u16string units = FromUtf16LeBytes(bytes);
    std::size_t start = 0;
    // Reading stops at the first empty text, so texts stored after an empty one are not returned.
    while (start < units.size()) {
        // The end of the data counts as a NUL, so a last text without its terminator is still
        // read.
        const std::size_t end = std::min(units.find(u'\0', start), units.size());
        if (end == start) break;  // the empty text that ends the list
        texts.emplace_back(units.substr(start, end - start));
        start = end + 1;
    }
    return ERROR_SUCCESS;
}

LONG RegistryKey::GetDword(std::u16string_view name, DWORD& value) const {
    DWORD type = REG_NONE;
    std::vector<BYTE> bytes;
    if (const LONG result = QueryValue(name, &type, &bytes); result != ERROR_SUCCESS) return result;
    if (type != REG_DWORD) return ERROR_UNSUPPORTED_TYPE;
    // Checking the size here keeps FromLittleEndian from reading past the data or taking too few
    // bytes.
    if (bytes.size() != sizeof(DWORD)) return ERROR_INVALID_DATA;
    value = FromLittleEndian<DWORD>(bytes);
    return ERROR_SUCCESS;
}

LONG RegistryKey::GetQword(std::u16string_view name, std::uint64_t& value) const {
    DWORD type = REG_NONE;
    std::vector<BYTE> bytes;
    if (const LONG result = QueryValue(name, &type, &bytes); result != ERROR_SUCCESS) return result;
    if (type != REG_QWORD) return ERROR_UNSUPPORTED_TYPE;
    if (bytes.size() != sizeof(std::uint64_t)) return ERROR_INVALID_DATA;
    value = FromLittleEndian<std::uint64_t>(bytes);
    return ERROR_SUCCESS;
}

LONG RegistryKey::GetBinary(std::u16string_view name, std::vector<BYTE>& data) const {
    DWORD type = REG_NONE;
    std::vector<BYTE> bytes;
    if (const LONG result = QueryValue(name, &type, &bytes); result != ERROR_SUCCESS) return result;
    if (type != REG_BINARY) return ERROR_UNSUPPORTED_TYPE;
    data = std::move(bytes);
    return ERROR_SUCCESS;
}

}  // namespace platform
