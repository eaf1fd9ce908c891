// DecodeApiToken over any text: it never crashes or throws, and a token it calls valid is the
// whole input with an expiry in the future.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "client/ApiToken.h"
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
    const std::string_view text(reinterpret_cast<const char*>(data), size);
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
