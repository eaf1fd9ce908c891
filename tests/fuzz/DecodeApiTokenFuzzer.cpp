// DecodeApiToken over any text: it never crashes or throws, and a token it calls valid is the
// whole input with an expiry in the future. Input: a mode byte, then the rest. Mode 'T' takes the
// rest as the token's text; any other mode takes it as the payload's JSON and wraps it in a
// token (Base64url between a header and a signature), so mutations reach the JSON decoder and
// its nesting and size bounds directly.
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

void Check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Warnings go to a store that cannot be opened, so they are dropped without disk work.
    static korvex::EventLog log(std::filesystem::path("/nonexistent-vxtapi-fuzz/eventlog.sqlite"));
    static const korvex::ClientEnvironment environment("inst-1");
    static const std::string header = korvex::EncodeBase64Url(R"({"alg":"HS256"})");
    if (size == 0) return 0;
    const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::string text =
        data[0] == 'T' ? std::string(rest)
                       : header + "." + korvex::EncodeBase64Url(std::string(rest)) + ".sig";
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
