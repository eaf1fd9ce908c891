/*
 * Decodes an api token's claims into an ApiToken, and builds the client environment that a token
 * must match. DecodeApiToken bounds the text's size, expects three parts from Split and
 * Base64url-decodes the second. FillFromPayload limits the nesting depth before parsing the JSON,
 * then reads the text claims, app_info through protobuf's JSON reader, and exp. A token is valid
 * only with non-empty text and an exp later than the platform clock's current time. Errors become
 * warnings with short fixed texts; token content is never logged. MatchesEnvironment compares the
 * claims against a ClientEnvironment built from GetWorkstationName, the client version and
 * MakeAppInfo.
 */
#include "client/ApiToken.h"

#include <google/protobuf/util/json_util.h>
#include <google/protobuf/util/message_differencer.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "client/Base64.h"
#include "client/EventLog.h"
#include "client/StringHelpers.h"
#include "client/TextConversion.h"
#include "client/Version.h"
#include "platform/Clock.h"
#include "platform/MachineRoot.h"

namespace korvex {
namespace {

using nlohmann::json;

// The longest computer name GetComputerNameA returns into its 16-character buffer.
constexpr std::size_t kMaxWorkstationNameLength = 15;
// A token's claims are a flat object with one small object (app_info) in it; these bounds are
// far above any token a server issues and keep decoding (recursive in the JSON writer and the
// protobuf JSON reader) away from the stack's end.
constexpr std::size_t kMaxTokenBytes = 64 * 1024;
// A token nested deeper than this is rejected before any parser sees it.
constexpr std::size_t kMaxJsonDepth = 32;

// A decoding error whose message is a short text of our own, safe to log.
struct TokenError {
    std::string reason;
};

// These are seconds since the platform clock's epoch, the scale `exp` is compared on.
std::int64_t NowSeconds() {
    const auto now = platform::CurrentClock().Now();
    return std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
}

// "client_identifier" when it is a string, else "last_known_client_identifier" when it is one.
std::string ReadClientIdentifier(const json& payload) {
    for (const char* claim : {"client_identifier", "last_known_client_identifier"}) {
        // FillFromPayload calls this before its object check, so a non-object payload must yield
        // an empty identifier here instead of a json type error.
        if (!payload.is_object()) break;
        const auto it = payload.find(claim);
        if (it != payload.end() && it->is_string()) return it->get<std::string>();
    }
    return {};
}

std::string ReadTextClaim(const json& payload, const char* claim) {
    const auto it = payload.find(claim);
    if (it == payload.end()) return {};
    // An absent claim gives an empty text; a claim of any other JSON type is a decoding error.
    if (!it->is_string()) throw TokenError{std::string("claim ") + claim + " is not a string"};
    return it->get<std::string>();
}

kx::proto::api::AppInfo ReadAppInfo(const json& payload) {
    kx::proto::api::AppInfo info;
    const auto it = payload.find("app_info");
    // A missing or malformed app_info does not fail decoding, but an empty AppInfo never equals
    // MakeAppInfo's, which sets the os, so MatchesEnvironment then fails.
    if (it == payload.end() || !it->is_object()) return info;
    google::protobuf::util::JsonParseOptions options;
    options.ignore_unknown_fields = true;
    if (!google::protobuf::util::JsonStringToMessage(it->dump(), &info, options).ok()) {
        // A failed parse may have filled some fields, so the message is cleared rather than kept
        // half-filled.
        info.Clear();
    }
    return info;
}

// A fractional or out-of-range "exp" is brought into 64 bits without undefined conversion.
std::int64_t ReadExpiry(const json& payload) {
    const auto it = payload.find("exp");
    // A missing exp gives 0; `valid` would then need a clock reading below 0.
    if (it == payload.end()) return 0;
    if (it->is_number_unsigned()) {
        const auto value = it->get<std::uint64_t>();
        // An unsigned value above INT64_MAX saturates instead of wrapping to a negative number.
        return value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                   ? std::numeric_limits<std::int64_t>::max()
                   : static_cast<std::int64_t>(value);
    }
    if (it->is_number_integer()) return it->get<std::int64_t>();
    if (it->is_number_float()) {
        // Truncation goes toward zero: 100.9 gives 100.
        const double value = std::trunc(it->get<double>());
        if (std::isnan(value)) throw TokenError{"claim exp is not a number"};
        // The literal is 2^63, the double that INT64_MAX rounds up to; casting it or anything
        // larger, infinity included, would be undefined, so these saturate.
        if (value >= 9.2233720368547758e18) return std::numeric_limits<std::int64_t>::max();
        if (value <= -9.2233720368547758e18) return std::numeric_limits<std::int64_t>::min();
        return static_cast<std::int64_t>(value);
    }
    // Strings, booleans, null, arrays and objects all end up here.
    throw TokenError{"claim exp is not a number"};
}

// The deepest nesting of arrays and objects in `text`, counted outside strings, or
// kMaxJsonDepth + 1 as soon as it goes deeper.
std::size_t JsonDepth(std::string_view text) {
    std::size_t depth = 0;
    std::size_t deepest = 0;
    bool inString = false;
    bool escaped = false;
    // "{\"a\":[1]}" gives 2; brackets inside strings and escaped quotes do not count.
    for (const char c : text) {
        if (inString) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inString = false;
            }
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
            // The scan stops at the first level past the limit, so a long chain of brackets costs
            // only 33 steps.
            if (deepest > kMaxJsonDepth) return deepest;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return deepest;
}

void FillFromPayload(const std::string& bytes, std::string_view text, ApiToken& token) {
    // The depth is checked on the decoded bytes, the text the recursive parser will actually read.
    if (JsonDepth(bytes) > kMaxJsonDepth) {
        throw TokenError{"JSON nested deeper than " + std::to_string(kMaxJsonDepth) + " levels"};
    }
    json payload;
    try {
        payload = json::parse(bytes);
    } catch (const json::parse_error& error) {
        // Only the byte offset is reported, never the token's content.
        throw TokenError{"JSON syntax error at byte " + std::to_string(error.byte)};
    }
    token.clientIdentifier = ReadClientIdentifier(payload);
    // The identifier and the token text are set before the object check, so a non-object payload
    // still leaves them on the result, with `valid` false.
    token.token = std::string(text);
    if (!payload.is_object()) throw TokenError{"payload is not a JSON object"};
    token.wsUrl = ReadTextClaim(payload, "ws_url");
    token.workstation = ReadTextClaim(payload, "workstation");
    token.clientVersion = ReadTextClaim(payload, "client_version");
    token.appInfo = ReadAppInfo(payload);
    token.expiry = ReadExpiry(payload);
    // This is the only place `valid` becomes true.
    token.valid = !token.token.empty() && NowSeconds() < token.expiry;
}

}  // namespace

const char* AuthFailureName(AuthFailure failure) {
    switch (failure) {
        case AuthFailure::kNone:
            return "none";
        case AuthFailure::kInvalidToken:
            return "invalid token";
        case AuthFailure::kRefused:
            return "refused";
        case AuthFailure::kRetryLater:
            return "retry later";
        case AuthFailure::kServerError:
            return "server error";
        case AuthFailure::kTransport:
            return "transport";
        case AuthFailure::kUnexpectedAnswer:
            return "unexpected answer";
        case AuthFailure::kNotSent:
            return "not sent";
    }
    // Reached only for a value outside the enumerators.
    return "unknown";
}

ClientEnvironment::ClientEnvironment(std::string installationId)
    : installationId(std::move(installationId)),
      workstation(GetWorkstationName()),
      clientVersion(kClientVersionNarrow),
      appInfo(MakeAppInfo()) {}

ApiToken DecodeApiToken(std::string_view text) {
    return DecodeApiToken(text, EventLog::Instance());
}

ApiToken DecodeApiToken(std::string_view text, EventLog& log) {
    ApiToken token;
    // Empty text gives the default invalid token without a warning.
    if (text.empty()) return token;
    // The size is checked before splitting, so an oversized token is never split or decoded.
    if (text.size() > kMaxTokenBytes) {
        log.Warning(u"Error processing API token: %s",
                    "token longer than " + std::to_string(kMaxTokenBytes) + " bytes");
        return token;
    }
    const std::vector<std::string> parts = Split(text);
    if (parts.size() != 3) {
        log.Warning(u"Invalid JWT token format");
        return token;
    }
    const Base64Decoded payload = DecodeBase64Url(parts[1]);
    if (!payload.bytes) {
        log.Warning(u"Base64 decoding error: %s", payload.reason);
        return token;
    }
    try {
        FillFromPayload(*payload.bytes, text, token);
    } catch (const TokenError& error) {
        // Claims filled before the error stay on the result; only `valid` is forced false.
        token.valid = false;
        log.Warning(u"Error processing API token: %s", error.reason);
    } catch (const std::exception&) {
        token.valid = false;
        log.Warning(u"Error processing API token: %s", std::string("unexpected error"));
    }
    return token;
}

bool ApiToken::MatchesEnvironment(const ClientEnvironment& environment) const {
    // Expiry is checked again at match time, so a token valid when decoded fails once exp has
    // passed.
    if (!valid || token.empty() || NowSeconds() >= expiry) return false;
    if (workstation != environment.workstation) return false;
    if (clientVersion != environment.clientVersion) return false;
    // MessageDifferencer compares field by field, unknown fields included.
    if (!google::protobuf::util::MessageDifferencer::Equals(appInfo, environment.appInfo)) {
        return false;
    }
    // The identifier must match only when both sides have one; if either is empty, the token
    // passes.
    if (!clientIdentifier.empty() && !environment.installationId.empty()) {
        return clientIdentifier == environment.installationId;
    }
    return true;
}

bool IsSendableToken(std::string_view token) {
    // Only printable ASCII other than space passes; bytes of 0x80 and above fail whether char is
    // signed or unsigned.
    return std::all_of(token.begin(), token.end(), [](char c) { return c > 0x20 && c < 0x7F; });
}

std::string GetOsVersionText() {
    const std::string text = WideToUtf8(platform::OsVersionText());
    // The first run of up to three dot-separated numbers: "Linux 6.1.0-18-amd64" gives 6.1.0.
    const std::size_t start = text.find_first_of("0123456789");
    if (start == std::string::npos) return "0.0.0";
    std::uint32_t numbers[3] = {0, 0, 0};
    std::size_t position = start;
    for (std::uint32_t& number : numbers) {
        std::size_t digits = 0;
        while (position < text.size() && text[position] >= '0' && text[position] <= '9') {
            // More than 9 digits would overflow 32 bits, so the fallback is used instead.
            if (++digits > 9) return "0.0.0";
            number = number * 10 + static_cast<std::uint32_t>(text[position] - '0');
            ++position;
        }
        // The scan stops at the first character that is not a dot: "10" gives 10.0.0, and
        // "6.1.0-18" stops at the '-'.
        if (digits == 0 || position >= text.size() || text[position] != '.') break;
        ++position;
    }
    return std::to_string(numbers[0]) + "." + std::to_string(numbers[1]) + "." +
           std::to_string(numbers[2]);
}

std::string GetWorkstationName() {
    const auto name = platform::ComputerName();
    // The protocol's texts are UTF-8; the limit counts characters as the name's buffer does.
    if (!name || name->empty() || name->size() > kMaxWorkstationNameLength) return "Unknown";
    return WideToUtf8(*name);
}

// The os is always "windows", whatever OsVersionText reports.
void SetTapiPlatform(kx::proto::api::TapiAppInfo& info) { info.set_os("windows"); }

// A fresh AppInfo is built on each call; MatchesEnvironment requires the token's app_info to equal
// it exactly.
kx::proto::api::AppInfo MakeAppInfo() {
    kx::proto::api::AppInfo info;
    kx::proto::api::TapiAppInfo* tapi = info.mutable_tapi_app_info();
    tapi->set_os_version(GetOsVersionText());
    SetTapiPlatform(*tapi);
    return info;
}

}  // namespace korvex
