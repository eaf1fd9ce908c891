/*
 * Answers the simulator's auth requests and mints the tokens its WebSocket side accepts. Answer
 * takes one scripted answer per request if any is queued, and otherwise checks credentials. A
 * fixed response, a stall or a drop bypasses decoding. Any other path decodes the AuthRequest and,
 * once Basic or Bearer credentials are accepted or skipped, builds JWT claims from the request and
 * merges in the test's patch. Tokens are HMAC-SHA256 signed with a random per-instance key and
 * remembered, so both Bearer authorization and HasIssued check membership in that set.
 */
#include "tools/simulator/AuthEndpoint.h"

#include <google/protobuf/util/json_util.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include "client/Base64.h"

namespace vxsim {
namespace {

namespace auth = kx::proto::auth;

// Wraps a v3 outcome in an AuthResponse. Refusals pass an empty token and a retry of 0.
std::string Encode(const auth::AuthResponseV3::Outcome outcome, std::int32_t retryLater,
                   const std::string& token) {
    auth::AuthResponse response;
    auth::AuthResponseV3* v3 = response.mutable_v3();
    v3->set_outcome(outcome);
    v3->set_retry_later(retryLater);
    v3->set_api_token(token);
    return response.SerializeAsString();
}

HttpAnswer Refuse(unsigned status, auth::AuthResponseV3::Outcome outcome) {
    return HttpAnswer{status, {}, Encode(outcome, 0, {})};
}

// Converts with proto field names, so nested keys keep the proto's snake_case spelling. A
// conversion failure gives a null claim instead of throwing.
nlohmann::json AppInfoClaim(const kx::proto::api::AppInfo& info) {
    std::string text;
    google::protobuf::util::JsonPrintOptions options;
    options.preserve_proto_field_names = true;
    if (!google::protobuf::util::MessageToJsonString(info, &text, options).ok()) return {};
    return nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
}

// Unix time in whole seconds. For example, with a lifetime of 3600, "exp" is this value plus 3600.
std::int64_t NowSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace

// Walks the headers in order and returns the first match, so a repeated header yields its first
// value.
std::optional<std::string> RecordedRequest::Header(std::string_view name) const {
    for (const HttpHeader& header : headers) {
        if (platform::net::EqualsAsciiNoCase(header.name, name)) return header.value;
    }
    return std::nullopt;
}

AuthAnswer AuthAnswer::Outcome(unsigned status, auth::AuthResponseV3::Outcome outcome,
                               std::int32_t retryLater) {
    AuthAnswer answer = Of(Action::kRespond);
    answer.status = status;
    answer.outcome = outcome;
    answer.retryLater = retryLater;
    return answer;
}

AuthAnswer AuthAnswer::Status(unsigned status, std::optional<std::string> retryAfter) {
    AuthAnswer answer = Of(Action::kRespond);
    answer.status = status;
    if (retryAfter) answer.headers.push_back(HttpHeader{"Retry-After", *retryAfter});
    return answer;
}

AuthEndpoint::AuthEndpoint(std::vector<SimulatorUser> users, std::string wsUrl,
                           std::chrono::seconds tokenLifetime)
    : users_(std::move(users)),
      wsUrl_(std::move(wsUrl)),
      tokenLifetime_(tokenLifetime),
      signingKey_(32, '\0'),
      claimsPatch_(nlohmann::json::object()) {
    // A fresh key per endpoint means each instance signs its tokens with a different key.
    RAND_bytes(reinterpret_cast<unsigned char*>(signingKey_.data()),
               static_cast<int>(signingKey_.size()));
}

void AuthEndpoint::Script(AuthAnswer answer) {
    std::lock_guard lock(mutex_);
    script_.push_back(std::move(answer));
}

// Nulls are kept in the stored patch so they later delete claims. For example, {"ws_url":null}
// leaves tokens without ws_url until a later patch sets "ws_url" to a string, which overwrites the
// null.
void AuthEndpoint::PatchClaims(nlohmann::json patch) {
    std::lock_guard lock(mutex_);
    claimsPatch_.merge_patch(patch);
    // merge_patch drops nulls from the target; keep them so they remove claims later.
    for (auto it = patch.begin(); it != patch.end(); ++it) {
        if (it->is_null()) claimsPatch_[it.key()] = nullptr;
    }
}

// When nothing is scripted, a default AuthAnswer is used, and its action is kCheckCredentials.
// Each request consumes at most one script entry, in the order Script queued them.
AuthEndpoint::Decision AuthEndpoint::Answer(const RecordedRequest& request) {
    std::lock_guard lock(mutex_);
    AuthAnswer script;
    if (!script_.empty()) {
        script = std::move(script_.front());
        script_.pop_front();
    }
    switch (script.action) {
        case AuthAnswer::Action::kStall:
            return Decision{Action::kStall, {}};
        case AuthAnswer::Action::kDrop:
            return Decision{Action::kDrop, {}};
        case AuthAnswer::Action::kCheckCredentials:
        case AuthAnswer::Action::kIssueToken:
        case AuthAnswer::Action::kRespond:
            break;
    }
    return Decision{Action::kRespond, AnswerLockHeld(script, request)};
}

HttpAnswer AuthEndpoint::AnswerLockHeld(const AuthAnswer& script, const RecordedRequest& request) {
    // A raw body takes precedence over an outcome. With neither set, the body is empty.
    if (script.action == AuthAnswer::Action::kRespond) {
        HttpAnswer answer{script.status, script.headers, {}};
        if (script.rawBody) {
            answer.body = *script.rawBody;
        } else if (script.outcome) {
            answer.body = Encode(*script.outcome, script.retryLater, {});
        }
        return answer;
    }
    auth::AuthRequest decoded;
    // Malformed requests are refused with 400 even when the script says kIssueToken. Only
    // kRespond, kStall and kDrop skip decoding.
    if (request.method != "POST" || !decoded.ParseFromString(request.body) || !decoded.has_v3()) {
        return Refuse(400, auth::AuthResponseV3::OUTCOME_BAD_REQUEST);
    }
    // kIssueToken skips this check, so it issues a token whatever the credentials.
    if (script.action == AuthAnswer::Action::kCheckCredentials && !AuthorizedLockHeld(request)) {
        HttpAnswer refused = Refuse(401, auth::AuthResponseV3::OUTCOME_NOT_AUTHENTICATED);
        // The users' names and passwords are compared as UTF-8 bytes (RFC 7617).
        refused.headers.push_back({"WWW-Authenticate", R"(Basic realm="korvex", charset="UTF-8")"});
        return refused;
    }
    return IssueLockHeld(decoded);
}

bool AuthEndpoint::AuthorizedLockHeld(const RecordedRequest& request) const {
    const std::optional<std::string> authorization = request.Header("Authorization");
    if (!authorization) return false;
    constexpr std::string_view kBasic = "Basic ";
    constexpr std::string_view kBearer = "Bearer ";
    // A Bearer token is accepted only if this endpoint issued that exact string, looked up in the
    // set with no signature check.
    if (authorization->starts_with(kBearer)) {
        return issuedTokens_.count(authorization->substr(kBearer.size())) != 0;
    }
    if (!authorization->starts_with(kBasic)) return false;
    const korvex::Base64Decoded decoded =
        korvex::DecodeBase64(authorization->substr(kBasic.size()));
    if (!decoded.bytes) return false;
    // Splits at the first colon, so a name cannot contain one but a password can. For example,
    // "ann:pa:ss" gives the name "ann" and the password "pa:ss".
    const std::size_t colon = decoded.bytes->find(':');
    if (colon == std::string::npos) return false;
    const std::string name = decoded.bytes->substr(0, colon);
    const std::string password = decoded.bytes->substr(colon + 1);
    for (const SimulatorUser& user : users_) {
        if (user.name == name && user.password == password) return true;
    }
    return false;
}

HttpAnswer AuthEndpoint::IssueLockHeld(const auth::AuthRequest& request) {
    const auth::AuthRequestV3& v3 = request.v3();
    nlohmann::json claims = {
        {"client_identifier", v3.last_known_client_identifier()},
        {"ws_url", wsUrl_},
        {"workstation", v3.workstation()},
        {"client_version", v3.version()},
        {"app_info", AppInfoClaim(v3.app_info())},
        {"exp", NowSeconds() + tokenLifetime_.count()},
    };
    // The patch is applied after the default claims, so it can override or remove any of them,
    // "exp" included.
    claims.merge_patch(claimsPatch_);
    const std::string token = IssueTokenLockHeld(claims);
    return HttpAnswer{200, {}, Encode(auth::AuthResponseV3::OUTCOME_SUCCESS, 0, token)};
}

std::string AuthEndpoint::IssueToken(const nlohmann::json& claims) {
    std::lock_guard lock(mutex_);
    return IssueTokenLockHeld(claims);
}

bool AuthEndpoint::HasIssued(const std::string& token) {
    std::lock_guard lock(mutex_);
    return issuedTokens_.contains(token);
}

// Builds header.payload from base64url JSON, signs it with HMAC-SHA256 under the endpoint's key,
// and appends the base64url signature as the third part.
std::string AuthEndpoint::IssueTokenLockHeld(const nlohmann::json& claims) {
    const std::string header = korvex::EncodeBase64Url(R"({"alg":"HS256","typ":"JWT"})");
    const std::string payload = korvex::EncodeBase64Url(claims.dump());
    const std::string signingInput = header + "." + payload;
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int macLength = 0;
    HMAC(EVP_sha256(), signingKey_.data(), static_cast<int>(signingKey_.size()),
         reinterpret_cast<const unsigned char*>(signingInput.data()), signingInput.size(), mac,
         &macLength);
    std::string token =
        signingInput + "." +
        korvex::EncodeBase64Url(std::string_view(reinterpret_cast<char*>(mac), macLength));
    // Recording the token here is what makes Bearer authorization and HasIssued accept it, whether
    // it came from a request or from IssueToken.
    issuedTokens_.insert(token);
    return token;
}

}  // namespace vxsim
