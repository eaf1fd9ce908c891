#pragma once

// The client of the telephone server's authentication endpoint: one synchronous HTTPS POST of
// an AuthRequest to "/v3/auth" on the server's port 443, with Basic (user name and password) or
// Bearer (a stored api token) authorisation, and the reading of its answer into an ApiToken.
//
// The caller tells the outcomes apart by the result: `valid` (a new token); `retryLaterSeconds`
// above 0 (ask again after that long); otherwise `failure` says whether the server refused
// (kRefused, kInvalidToken: the stored token is worthless) or the exchange failed on the way
// (kTransport, kServerError, kRetryLater, kUnexpectedAnswer, kNotSent: keep the stored token and
// try again later).
//
// Nothing is logged but the warnings of DecodeApiToken; credentials and tokens never are.
// Thread-compatible: an object is used by one thread at a time; objects share nothing.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "client/ApiToken.h"
#include "platform/Types.h"
#include "platform/net/HttpsClient.h"

namespace korvex {

class EventLog;

// The path of the authentication endpoint.
inline constexpr std::string_view kAuthPath = "/v3/auth";

// The most seconds a server may make the client wait: a larger Retry-After or retry_later is
// cut to this (an hour; the client then asks again and is told again).
inline constexpr std::int32_t kMaxRetryLaterSeconds = 3600;

// Without a usable Retry-After the client waits a random time in this range (seconds).
inline constexpr std::uint32_t kMinRandomRetrySeconds = 20;
inline constexpr std::uint32_t kMaxRandomRetrySeconds = 50;

class ApiClient {
public:
    // Renewal of `apiToken` (UTF-8) with Bearer authorisation; the password stays empty.
    ApiClient(std::u16string server, std::u16string userName, std::string apiToken,
              std::u16string installationId, DWORD userCount);
    // Login with `password` and Basic authorisation; the token stays empty.
    ApiClient(std::u16string server, std::u16string userName, std::u16string password,
              std::u16string installationId, DWORD userCount);
    ApiClient(const ApiClient&) = default;
    ApiClient& operator=(const ApiClient&) = default;
    // Clears the password in place.
    ~ApiClient();

    // One request to "/v3/auth" and its answer. Never throws.
    ApiToken Authenticate() const;

    // The environment a token must match, with this client's installation id (UTF-8).
    ClientEnvironment MakeClientEnvironment() const;

    // "korvex_Tapi / <version> (windows) <installation id> users=<user count>".
    std::u16string MakeUserAgent() const;

    // The three request header lines, joined by CR LF, without a final line end:
    // Content-Type and Accept "application/x-protobuf", then the authorisation. Basic carries
    // Base64 of "<user name>:<password>" in UTF-8 up to its first NUL; Bearer the token.
    std::u16string MakeBasicAuthHeaders() const;
    std::u16string MakeBearerAuthHeaders() const;

    // The encoded AuthRequest (v3: version, installation id, workstation, instance name, extended
    // durability, application information). Empty when encoding fails.
    std::optional<std::string> MakeAuthRequestBody() const;

    // The body of an answer 200 or 400: the AuthResponse's outcome, token and retry delay.
    static ApiToken ParseAuthResponse(unsigned status, std::string_view body, EventLog& log);

    // Replaces the request's time-outs (see platform/net/HttpsClient.h for the defaults).
    void SetTimeouts(const platform::net::HttpsTimeouts& timeouts) { timeouts_ = timeouts; }
    // Lets `cancellation` (not owned; it must outlive the client's requests) end a request in
    // flight: the answer is then kTransport with the stage "cancelled".
    void SetCancellation(platform::net::HttpsCancellation* cancellation) {
        cancellation_ = cancellation;
    }
    // Sends the warnings of token decoding to `log` instead of EventLog::Instance(). `log` must
    // outlive the client.
    void SetEventLog(EventLog& log) { log_ = &log; }

private:
    std::string apiToken_;
    std::u16string server_;
    std::u16string userName_;
    std::u16string password_;
    std::u16string installationId_;
    DWORD userCount_ = 0;
    platform::net::HttpsTimeouts timeouts_;
    EventLog* log_ = nullptr;  // not owned; null: EventLog::Instance()
    platform::net::HttpsCancellation* cancellation_ = nullptr;  // not owned
};

// The instance name of a login name: the text after its last at-sign; empty without one.
std::string InstanceNameOf(std::string_view userName);

// The delay an answer 429 or 503 names: a random 20 to 50 s, drawn first in every case, replaced
// by the "Retry-After" header's value when it has one that reads as 0 or more (read like the C
// runtime's atoi: leading blanks and a sign, digits up to the first other character, 0 for none;
// an empty header and a date therefore give 0). Cut to kMaxRetryLaterSeconds.
std::int32_t ReadRetryAfter(const platform::net::HttpsResponse& response);

// The whole answer of "/v3/auth", by status: 429 and 503 ask to retry (ReadRetryAfter, the body
// is not read); 200 and 400 are read by ApiClient::ParseAuthResponse; 5xx is a server failure; any
// other status is a refusal (4xx) or an unexpected answer.
ApiToken ReadAuthAnswer(const platform::net::HttpsResponse& response, EventLog& log);

}  // namespace korvex
