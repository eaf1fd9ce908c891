/*
 * Encodes and decodes Base64 for the api token and the Basic credentials. A single Decode first
 * checks the text itself: the alphabet, where '=' may stand, and the length of the last group.
 * Only then does it rewrite the text into padded standard form for the platform block coder. The
 * URL-safe encoder takes the standard encoding, strips its padding and swaps the two alphabet
 * characters.
 */
#include "client/Base64.h"

#include <climits>

#include "platform/Base64Block.h"

namespace korvex {
namespace {

enum class Alphabet { kStandard, kUrlSafe };
enum class Padding { kOptional, kRequired };

bool IsAlphabetCharacter(char c, Alphabet alphabet) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
    if (alphabet == Alphabet::kUrlSafe) return c == '-' || c == '_';
    return c == '+' || c == '/';
}

Base64Decoded DecodeFailure(std::string reason) {
    Base64Decoded result;
    result.reason = std::move(reason);
    return result;
}

Base64Decoded Decode(std::string_view text, Alphabet alphabet, Padding padding) {
    if (text.size() > INT_MAX / 2) return DecodeFailure("text too long");
    // dataLength is the position of the first '=', or the whole length when there is none, because
    // npos is the largest size_t.
    const std::size_t dataLength = std::min(text.find('='), text.size());
    for (std::size_t i = 0; i < dataLength; ++i) {
        if (!IsAlphabetCharacter(text[i], alphabet)) {
            return DecodeFailure("invalid character at offset " + std::to_string(i));
        }
    }
    for (std::size_t i = dataLength; i < text.size(); ++i) {
        if (text[i] != '=')
            return DecodeFailure("misplaced padding at offset " + std::to_string(i));
    }
    const std::size_t padLength = text.size() - dataLength;
    // tail counts the characters of the last incomplete group. One character cannot carry a whole
    // byte, two need exactly "==", three exactly "=". Example: "TWE=" has dataLength 3, tail 3 and
    // padLength 1, so it is accepted; "TWE==" is refused at offset 3.
    const std::size_t tail = dataLength % 4;
    if (tail == 1) return DecodeFailure("final group of one character");
    if (padLength > 0 && !((tail == 2 && padLength == 2) || (tail == 3 && padLength == 1))) {
        return DecodeFailure("misplaced padding at offset " + std::to_string(dataLength));
    }
    // Unpadded "TWE" passes for the URL-safe decoder but fails for the standard one.
    if (padLength == 0 && tail != 0 && padding == Padding::kRequired) {
        return DecodeFailure("missing padding");
    }

    // The system's coder reads the standard alphabet in whole, padded groups of four.
    std::string standard(text.substr(0, dataLength));
    if (alphabet == Alphabet::kUrlSafe) {
        for (char& c : standard) c = c == '-' ? '+' : c == '_' ? '/' : c;
    }
    // The group is completed here, so URL-safe "TWE" reaches the block coder as "TWE=".
    standard.append(tail == 0 ? 0 : 4 - tail, '=');
    auto bytes = platform::DecodeBase64Block(standard);
    // The checks above cover only the characters and the padding. A group the block coder itself
    // refuses still ends here.
    if (!bytes) return DecodeFailure("undecodable group");
    Base64Decoded result;
    result.bytes = std::move(bytes);
    return result;
}

}  // namespace

std::string EncodeBase64(std::string_view bytes) { return platform::EncodeBase64Block(bytes); }

std::string EncodeBase64Url(std::string_view bytes) {
    std::string text = EncodeBase64(bytes);
    while (!text.empty() && text.back() == '=') text.pop_back();
    for (char& c : text) c = c == '+' ? '-' : c == '/' ? '_' : c;
    return text;
}

Base64Decoded DecodeBase64Url(std::string_view text) {
    return Decode(text, Alphabet::kUrlSafe, Padding::kOptional);
}

Base64Decoded DecodeBase64(std::string_view text) {
    return Decode(text, Alphabet::kStandard, Padding::kRequired);
}

}  // namespace korvex
