// The simulator's "/v3/auth": decodes the AuthRequest, checks Basic credentials (UTF-8, as the
// refusal's WWW-Authenticate says) against the configured users or a Bearer token it issued
// itself, and answers, unless a test scripted the
// next answers (a status, an outcome, Retry-After headers, a stall, a dropped connection).
// Issued tokens are JWTs whose claims follow the request and whatever the test patched in.
//
// Thread-safe: one mutex guards the script, the claims patch and the issued tokens.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "auth.pb.h"
#include "platform/net/HttpsResponse.h"

namespace vxsim {

using platform::net::HttpHeader;

// One request as the simulator received it.
struct RecordedRequest {
    std::string method;
    std::string target;
    std::vector<HttpHeader> headers;  // in order
    std::string body;

    // The first header of that name (ASCII case ignored); "" when empty; nothing when absent.
    std::optional<std::string> Header(std::string_view name) const;
};

struct HttpAnswer {
    unsigned status = 200;
    std::vector<HttpHeader> headers;
    std::string body;
};

// One scripted answer of "/v3/auth".
struct AuthAnswer {
    enum class Action {
        kCheckCredentials,  // what the simulator does unscripted
        kIssueToken,        // success with a token, whatever the credentials
        kRespond,           // `status`, `headers`, and an AuthResponse (or `rawBody`)
        kStall,             // reads the request and never answers
        kDrop,              // reads the request and closes the connection
    };
    Action action = Action::kCheckCredentials;
    unsigned status = 200;
    std::vector<HttpHeader> headers;
    std::optional<kx::proto::auth::AuthResponseV3::Outcome> outcome;  // none: no body
    std::int32_t retryLater = 0;
    std::optional<std::string> rawBody;  // sent instead of an AuthResponse

    static AuthAnswer Of(Action action) {
        AuthAnswer answer;
        answer.action = action;
        return answer;
    }
    static AuthAnswer IssueToken() { return Of(Action::kIssueToken); }
    static AuthAnswer Stall() { return Of(Action::kStall); }
    static AuthAnswer Drop() { return Of(Action::kDrop); }
    // `status` with an AuthResponse of `outcome` (and `retryLater`).
    static AuthAnswer Outcome(unsigned status, kx::proto::auth::AuthResponseV3::Outcome outcome,
                              std::int32_t retryLater = 0);
    // `status` without a body, with a "Retry-After" header holding `retryAfter` when given.
    static AuthAnswer Status(unsigned status, std::optional<std::string> retryAfter = std::nullopt);
};

struct SimulatorUser {
    std::string name;
    std::string password;
};

class AuthEndpoint {
public:
    enum class Action { kRespond, kStall, kDrop };
    struct Decision {
        Action action = Action::kRespond;
        HttpAnswer answer;
    };

    AuthEndpoint(std::vector<SimulatorUser> users, std::string wsUrl,
                 std::chrono::seconds tokenLifetime);

    // Queues `answer` for the next request that has no earlier scripted answer.
    void Script(AuthAnswer answer);
    // Merges `patch` (RFC 7386: null removes a claim) into the claims of every later token.
    void PatchClaims(nlohmann::json patch);

    // The answer to one "/v3/auth" request.
    Decision Answer(const RecordedRequest& request);

    // A JWT carrying `claims`, signed with the simulator's key and remembered as issued.
    std::string IssueToken(const nlohmann::json& claims);
    // True when `token` is one this endpoint issued (the WebSocket side's token check).
    bool HasIssued(const std::string& token);

private:
    HttpAnswer AnswerLockHeld(const AuthAnswer& script, const RecordedRequest& request);
    HttpAnswer IssueLockHeld(const kx::proto::auth::AuthRequest& request);
    bool AuthorizedLockHeld(const RecordedRequest& request) const;
    std::string IssueTokenLockHeld(const nlohmann::json& claims);

    const std::vector<SimulatorUser> users_;
    const std::string wsUrl_;
    const std::chrono::seconds tokenLifetime_;
    std::string signingKey_;

    std::mutex mutex_;
    std::deque<AuthAnswer> script_;       // guarded by mutex_
    nlohmann::json claimsPatch_;          // guarded by mutex_
    std::set<std::string> issuedTokens_;  // guarded by mutex_
};

}  // namespace vxsim
