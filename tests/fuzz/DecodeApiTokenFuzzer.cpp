// DecodeApiToken over any text: it never crashes or throws, and a token it calls valid is the
// whole input with an expiry in the future. Input: a mode byte, then the rest.
//   'T'  the rest is the token's text;
//   'R'  the rest builds the token's text by repetition (below);
//   'P'  the rest builds the payload's JSON by repetition, wrapped in a token;
//   else the rest is the payload's JSON, wrapped in a token (Base64url between a header and a
//        signature), so mutations reach the JSON decoder directly.
// Repetition: the rest is a run of segments, each a two-byte count (little-endian), a length
// byte and that many bytes, which stand for those bytes repeated count times (the last segment
// takes what is left). So a few hundred bytes of input make token texts up to just beyond the
// 64 KiB size bound and payloads nested thousands deep, without inputs of tens of KiB: each of
// those costs milliseconds to encode, decode and parse. A built payload stops at 8 KiB, deep
// enough for the depth bound many times over; its token stays well inside the size bound,
// which 'R' and 'T' texts cross.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "client/ApiToken.h"
#include "client/Base64.h"
#include "client/EventLog.h"
#include "platform/Clock.h"

namespace {

// The longest token text built: one KiB beyond the client's 64 KiB bound.
constexpr std::size_t kTokenTextLimit = 64 * 1024 + 1024;
// The longest payload built.
constexpr std::size_t kPayloadLimit = 8 * 1024;

void Check(bool condition) {
    if (!condition) std::abort();
}

// Appends `piece` repeated `count` times to `text`, stopping at `limit` bytes in all. The
// repetition doubles what it has copied, so a long run costs a few block copies.
void AppendRepeated(std::string& text, std::string_view piece, std::size_t count,
                    std::size_t limit) {
    const std::size_t room = limit - std::min(text.size(), limit);
    const std::size_t wanted = std::min(room, piece.size() * count);
    if (wanted == 0) return;
    const std::size_t start = text.size();
    text.reserve(start + wanted);
    text.append(piece.substr(0, std::min(piece.size(), wanted)));
    while (text.size() - start < wanted) {
        const std::size_t done = text.size() - start;
        text.append(text, start, std::min(done, wanted - done));
    }
}

// The text the segments of `rest` stand for, at most `limit` bytes.
std::string Repeated(std::string_view rest, std::size_t limit) {
    std::string text;
    while (rest.size() >= 3 && text.size() < limit) {
        const std::size_t count = static_cast<std::uint8_t>(rest[0]) |
                                  std::size_t{static_cast<std::uint8_t>(rest[1])} << 8;
        const std::size_t length =
            std::min<std::size_t>(static_cast<std::uint8_t>(rest[2]), rest.size() - 3);
        AppendRepeated(text, rest.substr(3, length), count, limit);
        rest.remove_prefix(3 + length);
    }
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Warnings go to a store that cannot be opened, so they are dropped without disk work.
    static korvex::EventLog log(std::filesystem::path("/nonexistent-vxtapi-fuzz/eventlog.sqlite"));
    static const korvex::ClientEnvironment environment("inst-1");
    static const std::string header = korvex::EncodeBase64Url(R"({"alg":"HS256"})");
    if (size == 0) return 0;
    const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    const auto wrapped = [](const std::string& payload) {
        return header + "." + korvex::EncodeBase64Url(payload) + ".sig";
    };
    std::string text;
    switch (data[0]) {
        case 'T':
            text = std::string(rest);
            break;
        case 'R':
            text = Repeated(rest, kTokenTextLimit);
            break;
        case 'P':
            text = wrapped(Repeated(rest, kPayloadLimit));
            break;
        default:
            text = wrapped(std::string(rest));
            break;
    }
    const korvex::ApiToken token = korvex::DecodeApiToken(text, log);
    if (token.valid) {
        Check(token.token == text);
        const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                             platform::CurrentClock().Now().time_since_epoch())
                             .count();
        Check(token.expiry > now);
    }
    Check(token.retryLaterSeconds == 0);
    (void)token.MatchesEnvironment(environment);
    return 0;
}
