/*
 * Converts bytes to one line of base64 text and back through crypt32's CryptBinaryToStringA and
 * CryptStringToBinaryA. Each direction makes two calls: a first with no buffer to learn the size,
 * then a second into a buffer of that size. Every failure gives an empty string when encoding and
 * std::nullopt when decoding.
 */
#include "platform/Base64Block.h"

#include <climits>

#include "platform/win32/Win32Api.h"

namespace platform {

std::string EncodeBase64Block(std::string_view bytes) {
    // Base64 makes 4 characters of every 3 bytes, so this bound keeps the encoded length within
    // int range. Empty input returns an empty string, the same answer as a failure.
    if (bytes.empty() || bytes.size() > INT_MAX / 4 * 3 - 3) return {};
    const auto* data = reinterpret_cast<const BYTE*>(bytes.data());
    const auto size = static_cast<Win32Dword>(bytes.size());
    constexpr Win32Dword kFlags = CRYPT_STRING_BASE64 | CRYPT_STRING_NOCRLF;
    Win32Dword length = 0;
    // With a null buffer the call reports the length the text needs, its terminating NUL included.
    if (!::CryptBinaryToStringA(data, size, kFlags, nullptr, &length) || length == 0) return {};
    std::string text(length, '\0');
    if (!::CryptBinaryToStringA(data, size, kFlags, text.data(), &length)) return {};
    text.resize(length);  // without the NUL
    return text;
}

std::optional<std::string> DecodeBase64Block(std::string_view text) {
    // Only text whose length is a multiple of 4 is accepted. Empty text decodes to empty bytes,
    // which is distinct from the nullopt of a failure.
    if (text.size() % 4 != 0 || text.size() > INT_MAX) return std::nullopt;
    if (text.empty()) return std::string();
    const auto length = static_cast<Win32Dword>(text.size());
    Win32Dword size = 0;
    if (!::CryptStringToBinaryA(text.data(), length, CRYPT_STRING_BASE64, nullptr, &size, nullptr,
                                nullptr)) {
        return std::nullopt;
    }
    std::string bytes(size, '\0');
    if (!::CryptStringToBinaryA(text.data(), length, CRYPT_STRING_BASE64,
                                reinterpret_cast<BYTE*>(bytes.data()), &size, nullptr, nullptr)) {
        return std::nullopt;
    }
    // The filling call sets `size` to the bytes it wrote, which can be fewer than the first call
    // reported.
    bytes.resize(size);
    return bytes;
}

}  // namespace platform
