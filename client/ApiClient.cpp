/*
 * Builds and sends the authentication POST and turns its outcome into an ApiToken. Authenticate
 * builds the protobuf body, picks Bearer headers when a token is stored and Basic headers
 * otherwise, and splits that header text into name/value pairs. It passes the client's time-outs
 * and cancellation to SendHttpsRequest. A transport error becomes kTransport with its stage and
 * reason. A response goes to ReadAuthAnswer, which routes by status to ReadRetryAfter or
 * ParseAuthResponse. Every retry delay is clamped to 0..kMaxRetryLaterSeconds, and any exception
 * ends as kNotSent.
 */
#include "client/ApiClient.h"

#include <algorithm>
#include <limits>

#include "auth.pb.h"
#include "client/Base64.h"
#include "client/EventLog.h"
#include "client/Random.h"
#include "client/TextConversion.h"
#include "client/UserAgent.h"
#include "client/Version.h"
#include "platform/SecureClear.h"

namespace korvex {
namespace {

namespace auth = kx::proto::auth;
using platform::net::HttpHeader;
using platform::net::HttpsError;

// Both lines end in CR LF, so the authorisation line can be appended directly after them.
constexpr std::u16string_view kContentHeaders =
    u"Content-Type: application/x-protobuf\r\nAccept: application/x-protobuf\r\n";

// Only `failure` is set; every other field keeps its default.
ApiToken Failed(AuthFailure failure) {
    ApiToken token;
    token.failure = failure;
    return token;
}

// The header lines as the request carries them: "Name: value" each, split at CR LF.
std::vector<HttpHeader> SplitHeaderLines(std::string_view text) {
    std::vector<HttpHeader> headers;
    while (!text.empty()) {
        // When no CR LF is left, npos is clamped to the text's size, so the last line runs to the
        // end.
        const std::size_t end = std::min(text.find("\r\n"), text.size());
        const std::string_view line = text.substr(0, end);
        const std::size_t colon = line.find(": ");
        // A line without ": " is dropped rather than sent half-formed.
        if (colon != std::string_view::npos) {
            headers.push_back(HttpHeader{std::string(line.substr(0, colon)),
                                         std::string(line.substr(colon + 2))});
        }
        // For "A: b\r\nC: d" this removes 6 bytes and then the last 4, leaving the text empty and
        // the loop ended.
        text.remove_prefix(std::min(end + 2, text.size()));
    }
    return headers;
}

std::int32_t BoundRetrySeconds(std::int64_t seconds) {
    // Clamps to 0..3600: a Retry-After of 86400 gives 3600, and -1 gives 0.
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(seconds, 0, kMaxRetryLaterSeconds));
}

// atoi's reading, saturating instead of overflowing.
std::int64_t ReadLeadingInteger(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    std::int64_t value = 0;
    constexpr std::int64_t kLimit = std::numeric_limits<std::int32_t>::max();
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        // Capping at INT32_MAX + 1 keeps any digit count from overflowing: "99999999999" gives
        // 2147483648, which BoundRetrySeconds then cuts to 3600.
        value = std::min(value * 10 + (text[i] - '0'), kLimit + 1);
    }
    return negative ? -value : value;
}

}  // namespace

ApiClient::ApiClient(std::u16string server, std::u16string userName, std::string apiToken,
                     std::u16string installationId, DWORD userCount)
    : apiToken_(std::move(apiToken)),
      server_(std::move(server)),
      userName_(std::move(userName)),
      installationId_(std::move(installationId)),
      userCount_(userCount) {}

ApiClient::ApiClient(std::u16string server, std::u16string userName, std::u16string password,
                     std::u16string installationId, DWORD userCount)
    : server_(std::move(server)),
      userName_(std::move(userName)),
      password_(std::move(password)),
      installationId_(std::move(installationId)),
      userCount_(userCount) {}

// Only the password is wiped; the api token is left as it is.
ApiClient::~ApiClient() { platform::SecureClear(password_); }

ClientEnvironment ApiClient::MakeClientEnvironment() const {
    // UTF-8, as the request carries it, so the identifier the server echoes compares equal.
    return ClientEnvironment(WideToUtf8(installationId_));
}

std::u16string ApiClient::MakeUserAgent() const {
    return korvex::MakeUserAgent(installationId_, userCount_);
}

std::u16string ApiClient::MakeBasicAuthHeaders() const {
    // UTF-8, the charset RFC 7617 names for Basic credentials and the one the protocol's texts
    // use: every user name and password can be sent, not only Latin-1 ones.
    std::u16string joined = userName_ + u":" + password_;
    // Both temporary copies of the credentials are wiped after use; only their Base64 form stays,
    // inside the returned headers.
    std::string credentials = WideToUtf8(joined);
    platform::SecureClear(joined);
    std::u16string headers = std::u16string(kContentHeaders) + u"Authorization: Basic " +
                             Utf8ToWide(EncodeBase64(std::string_view(credentials.c_str())));
    platform::SecureClear(credentials);
    return headers;
}

std::u16string ApiClient::MakeBearerAuthHeaders() const {
    // The token is inserted unchecked; Authenticate runs IsSendableToken on it before sending.
    return std::u16string(kContentHeaders) + u"Authorization: Bearer " + Utf8ToWide(apiToken_);
}

std::optional<std::string> ApiClient::MakeAuthRequestBody() const {
    auth::AuthRequest request;
    auth::AuthRequestV3* v3 = request.mutable_v3();
    v3->set_version(std::string(kClientVersionNarrow));
    v3->set_last_known_client_identifier(WideToUtf8(installationId_));
    v3->set_workstation(GetWorkstationName());
    v3->set_instance_name(InstanceNameOf(WideToUtf8(userName_)));
    v3->set_token_durability(auth::DURABILITY_EXTENDED);
    *v3->mutable_app_info() = MakeAppInfo();
    std::string body;
    // A serialisation failure gives nullopt, which Authenticate reports as kNotSent.
    if (!request.SerializeToString(&body)) return std::nullopt;
    return body;
}

ApiToken ApiClient::Authenticate() const {
    try {
        const std::optional<std::string> body = MakeAuthRequestBody();
        if (!body) return Failed(AuthFailure::kNotSent);
        // A stored token with a blank, a control byte or a non-ASCII byte could not form a valid
        // header line, so the request is never sent.
        if (!apiToken_.empty() && !IsSendableToken(apiToken_)) return Failed(AuthFailure::kNotSent);

        platform::net::HttpsRequest request;
        request.host = WideToUtf8(server_);
        request.port = 443;
        request.method = "POST";
        request.target = std::string(kAuthPath);
        request.userAgent = WideToUtf8(MakeUserAgent());
        // The headers are built as UTF-16 text, converted to UTF-8 and then split; Basic is used
        // only when no token is stored.
        request.headers = SplitHeaderLines(
            WideToUtf8(apiToken_.empty() ? MakeBasicAuthHeaders() : MakeBearerAuthHeaders()));
        request.body = *body;
        request.timeouts = timeouts_;
        request.cancellation = cancellation_;

        const platform::net::HttpsResult result = platform::net::SendHttpsRequest(request);
        // A request the HTTPS layer rejects before sending counts as not sent, not as a transport
        // failure.
        if (result.error == HttpsError::kInvalidRequest) return Failed(AuthFailure::kNotSent);
        if (result.error != HttpsError::kNone) {
            ApiToken failed = Failed(AuthFailure::kTransport);
            failed.transportStage = platform::net::HttpsErrorName(result.error);
            failed.transportReason = result.reason;
            return failed;
        }
        // With no log set, the warnings of token decoding go to EventLog::Instance().
        ApiToken answer = ReadAuthAnswer(result.response, log_ ? *log_ : EventLog::Instance());
        // The HTTP status is copied onto every answer that reached a response, successful or not.
        answer.httpStatus = result.response.status;
        return answer;
    } catch (...) {
        return Failed(AuthFailure::kNotSent);
    }
}

std::string InstanceNameOf(std::string_view userName) {
    // rfind takes the last at-sign, so "a@b@host" gives "host".
    const std::size_t at = userName.rfind('@');
    return at == std::string_view::npos ? std::string() : std::string(userName.substr(at + 1));
}

std::int32_t ReadRetryAfter(const platform::net::HttpsResponse& response) {
    // The random fallback is drawn first, even when the header then replaces it.
    const auto fallback =
        static_cast<std::int32_t>(RandomInRange(kMinRandomRetrySeconds, kMaxRandomRetrySeconds));
    const std::optional<std::string> header = response.Header("Retry-After");
    if (!header) return fallback;
    const std::int64_t seconds = ReadLeadingInteger(*header);
    // "120" gives 120, a date reads no digits and gives 0, and "-5" is negative and falls back to
    // the random delay.
    return seconds < 0 ? fallback : BoundRetrySeconds(seconds);
}

ApiToken ApiClient::ParseAuthResponse(unsigned status, std::string_view body, EventLog& log) {
    auth::AuthResponse response;
    // ParseFromArray takes an int size; ReadAuthAnswer has already rejected bodies larger than
    // INT_MAX.
    if (!response.ParseFromArray(body.data(), static_cast<int>(body.size()))) {
        // Nothing is taken from a body cut short or garbled; a 400 stays a refusal.
        return Failed(status == 200 ? AuthFailure::kUnexpectedAnswer : AuthFailure::kRefused);
    }
    const auth::AuthResponseV3& v3 = response.v3();  // the empty default without v3
    // Success counts only with status 200; a 400 that carries OUTCOME_SUCCESS falls through to
    // kRefused.
    if (status == 200 && v3.outcome() == auth::AuthResponseV3::OUTCOME_SUCCESS) {
        ApiToken token = DecodeApiToken(v3.api_token(), log);
        // A decoded token that is expired or malformed becomes kInvalidToken, so the stored token
        // is treated as worthless.
        token.failure = token.valid ? AuthFailure::kNone : AuthFailure::kInvalidToken;
        return token;
    }
    if (status == 200 && v3.outcome() == auth::AuthResponseV3::OUTCOME_RETRY_LATER) {
        ApiToken token = Failed(AuthFailure::kRetryLater);
        // A retry_later of 0 or absent leaves retryLaterSeconds at its default, so the caller does
        // not see a delay.
        if (v3.retry_later() > 0) token.retryLaterSeconds = BoundRetrySeconds(v3.retry_later());
        return token;
    }
    return Failed(AuthFailure::kRefused);
}

ApiToken ReadAuthAnswer(const platform::net::HttpsResponse& response, EventLog& log) {
    const unsigned status = response.status;
    // These statuses are checked before the 5xx range, so 503 becomes kRetryLater rather than
    // kServerError, and its body is never read.
    if (status == 429 || status == 503) {
        ApiToken token = Failed(AuthFailure::kRetryLater);
        token.retryLaterSeconds = ReadRetryAfter(response);
        return token;
    }
    if (status == 200 || status == 400) {
        // This bound makes the int cast in ParseAuthResponse exact.
        if (response.body.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
            return Failed(AuthFailure::kUnexpectedAnswer);
        }
        return ApiClient::ParseAuthResponse(status, response.body, log);
    }
    // Any status outside 200, 400, 429, 503, 4xx and 5xx, such as 302, becomes kUnexpectedAnswer.
    if (status >= 500 && status <= 599) return Failed(AuthFailure::kServerError);
    if (status >= 400 && status <= 499) return Failed(AuthFailure::kRefused);
    return Failed(AuthFailure::kUnexpectedAnswer);
}

}  // namespace korvex
