// The reading of a "/v3/auth" answer: any status, any headers, any body. It never crashes, a
// retry delay stays within its bounds, and only a success carries a valid token.
//
// Input layout: two bytes of status (taken modulo 600), then header lines "name:value" separated
// by '\n' up to a NUL byte, then the body.
#include <google/protobuf/stubs/logging.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "client/ApiClient.h"
#include "client/EventLog.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

platform::net::HttpsResponse ReadInput(std::string_view input) {
    platform::net::HttpsResponse response;
    if (input.size() < 2) return response;
    response.status =
        (static_cast<unsigned char>(input[0]) << 8 | static_cast<unsigned char>(input[1])) % 600;
    input.remove_prefix(2);
    const std::size_t end = std::min(input.find('\0'), input.size());
    std::string_view headers = input.substr(0, end);
    response.body = std::string(input.substr(std::min(end + 1, input.size())));
    while (!headers.empty()) {
        const std::size_t lineEnd = std::min(headers.find('\n'), headers.size());
        const std::string_view line = headers.substr(0, lineEnd);
        const std::size_t colon = std::min(line.find(':'), line.size());
        response.headers.push_back({std::string(line.substr(0, colon)),
                                    std::string(line.substr(std::min(colon + 1, line.size())))});
        headers.remove_prefix(std::min(lineEnd + 1, headers.size()));
    }
    return response;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // protobuf reports every string that is not UTF-8 on standard error; keep the run readable.
    static const bool quiet = (google::protobuf::SetLogHandler(nullptr), true);
    (void)quiet;
    static korvex::EventLog log(std::filesystem::path("/nonexistent-vxtapi-fuzz/eventlog.sqlite"));
    const auto response = ReadInput(std::string_view(reinterpret_cast<const char*>(data), size));
    const korvex::ApiToken token = korvex::ReadAuthAnswer(response, log);
    Check(token.retryLaterSeconds >= 0 && token.retryLaterSeconds <= korvex::kMaxRetryLaterSeconds);
    if (token.valid) Check(response.status == 200 && token.failure == korvex::AuthFailure::kNone);
    if (token.retryLaterSeconds > 0) Check(token.failure == korvex::AuthFailure::kRetryLater);
    return 0;
}
