#pragma once

// The api token: a JWT that the telephone server issues at "/v3/auth", decoded into the claims
// the client uses, and the description of the workstation that a stored token must still match.
// Decoding logs one warning per token that fails ("Invalid JWT token format", "Base64 decoding
// error: %s", "Error processing API token: %s"); the %s is a short reason naming a position or a
// claim, never the token or any part of it.

#include <cstdint>
#include <string>
#include <string_view>

#include "api.pb.h"

namespace korvex {

class EventLog;

// Why an authentication gave no usable token. Decoding alone leaves kNone.
enum class AuthFailure {
    kNone,              // the server issued a token (`valid` tells whether it can be used)
    kInvalidToken,      // the server reported success but its token does not decode or expired
    kRefused,           // the server refused: 400, 401, another 4xx, or an outcome other than
                        // success or retry-later
    kRetryLater,        // 429, 503, or the outcome retry-later: ask again (`retryLaterSeconds`)
    kServerError,       // a 5xx other than 503: the server failed, it did not refuse
    kTransport,         // no answer: name, connection, certificate, TLS, time-out, broken answer
    kUnexpectedAnswer,  // an answer the client does not understand (a status outside 2xx, 4xx and
                        // 5xx, or a body that is not an AuthResponse)
    kNotSent,           // the request could not be built; nothing went out
};

// A fixed, short name of `failure` for logs and tests.
const char* AuthFailureName(AuthFailure failure);

// What a stored api token must match to be used without renewal.
struct ClientEnvironment {
    // `installationId` in UTF-8, as the token's claim carries it; the rest is this
    // workstation's (GetWorkstationName, the client version, MakeAppInfo).
    explicit ClientEnvironment(std::string installationId);

    std::string installationId;
    std::string workstation;
    std::string clientVersion;
    kx::proto::api::AppInfo appInfo;
};

// The decoded api token, and the result of every authentication. Movable and copyable; not
// shared between threads while it changes.
struct ApiToken {
    std::string clientIdentifier;        // "client_identifier", else "last_known_client_identifier"
    std::string wsUrl;                   // "ws_url"
    std::string token;                   // the token's own text, as received
    std::string workstation;             // "workstation"
    std::string clientVersion;           // "client_version"
    kx::proto::api::AppInfo appInfo;     // "app_info"
    std::int64_t expiry = 0;             // "exp": seconds since 1970 (UTC); 0 when absent
    std::int32_t retryLaterSeconds = 0;  // set only by authentication; see ApiClient
    bool valid = false;  // decoded, `token` not empty and `expiry` in the future when decoded
    AuthFailure failure = AuthFailure::kNone;
    // Set by authentication: the answer's HTTP status (0 when none was read), and for kTransport
    // the stage that failed ("connection", "certificate", ..., "cancelled") and the system's
    // words for it, for tools and logs that say why.
    unsigned httpStatus = 0;
    std::string transportStage;
    std::string transportReason;

    // True when the token can be used on this workstation without renewal: valid and not
    // expired now, issued for the same workstation, client version and application information,
    // and, when both sides name one, for the same installation id.
    bool MatchesEnvironment(const ClientEnvironment& environment) const;
};

// Decodes `text` (a JWT: header, payload, signature, separated by full stops). Never throws; a
// token that fails is invalid and filled only as far as decoding got. The signature is not
// checked (the server checks it). Warnings go to `log`, or to EventLog::Instance().
ApiToken DecodeApiToken(std::string_view text);
ApiToken DecodeApiToken(std::string_view text, EventLog& log);

// Whether the token may go into a header value: a JWT is printable ASCII without blanks, so
// anything else (a CR or LF above all, which would start a header of its own) is refused.
bool IsSendableToken(std::string_view token);

// The operating system's version as "major.minor.build" in decimal, "0.0.0" when unknown.
std::string GetOsVersionText();

// The computer's name in UTF-8, as the workstation claim and the login request carry it;
// "Unknown" when it cannot be read or is longer than 15 characters (a NetBIOS name).
std::string GetWorkstationName();

// Sets `os` of `info` to "windows", the platform name the server knows this client by.
void SetTapiPlatform(kx::proto::api::TapiAppInfo& info);

// The application information the client sends and compares: tapi_app_info with os "windows"
// and os_version GetOsVersionText(); nothing else set.
kx::proto::api::AppInfo MakeAppInfo();

}  // namespace korvex
