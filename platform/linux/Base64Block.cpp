/*
 * Converts bytes to and from Base64 in whole blocks through OpenSSL's EVP block coder. The coder
 * counts sizes in int, so both directions refuse inputs whose lengths would overflow an int.
 */
#include "platform/Base64Block.h"

#include <openssl/evp.h>

#include <climits>

namespace platform {

std::string EncodeBase64Block(std::string_view bytes) {
    // Keeps the encoded length (four characters for every three bytes) within an int; a larger
    // input gives an empty text.
    if (bytes.size() > INT_MAX / 4 * 3 - 3) return {};
    // One extra place is kept for the NUL the coder writes, and the resize below drops it. For 4
    // bytes this is (4+2)/3*4 = 8 characters plus 1.
    std::string text((bytes.size() + 2) / 3 * 4 + 1, '\0');
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()),
                                        reinterpret_cast<const unsigned char*>(bytes.data()),
                                        static_cast<int>(bytes.size()));
    text.resize(written > 0 ? static_cast<std::size_t>(written) : 0);
    return text;
}

std::optional<std::string> DecodeBase64Block(std::string_view text) {
    // Only whole four-character blocks are read, so any other length gives no result.
    if (text.size() % 4 != 0 || text.size() > INT_MAX) return std::nullopt;
    std::string bytes(text.size() / 4 * 3, '\0');
    const int written = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                                        reinterpret_cast<const unsigned char*>(text.data()),
                                        static_cast<int>(text.size()));
    if (written < 0) return std::nullopt;
    // The block coder counts the padding's places as zero bytes.
    std::size_t padding = 0;
    // Only the last block can be padded, and with at most two '='. A block ending in "==" is
    // counted as 3 bytes but holds 1.
    while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=') {
        ++padding;
    }
    bytes.resize(static_cast<std::size_t>(written) - padding);
    return bytes;
}

}  // namespace platform
