/*
 * Tests how the client turns an authentication response into an ApiToken and how it builds its
 * request. It covers ReadRetryAfter's delay from the Retry-After header, ReadAuthAnswer's result
 * per HTTP status and protobuf outcome, ApiClient's user agent, headers and request body, and the
 * refusal to send a token that would split the Authorization header. FixedRandom replaces the
 * random source through ScopedRandomSource so the default delay is predictable. The ManualClock at
 * 1,700,000,000 decides which tokens have expired.
 */
#include <gtest/gtest.h>

#include "auth.pb.h"
#include "client/ApiClient.h"
#include "client/Base64.h"
#include "client/EventLog.h"
#include "client/Random.h"
#include "client/TextConversion.h"
#include "platform/Clock.h"
#include "tests/client/TokenTestSupport.h"
#include "tests/support/ScopedMachineRoot.h"

namespace korvex {
namespace {

namespace auth = kx::proto::auth;
using platform::net::HttpsResponse;

// Always draws the lower bound plus 7 and counts the draws.
class FixedRandom final : public RandomSource {
public:
    // Returns lo + 7 regardless of hi, so with the bounds 20 and 50 the drawn default delay is 27.
    std::uint32_t Draw(std::uint32_t lo, std::uint32_t hi) override {
        ++draws;
        lastLo = lo;
        lastHi = hi;
        return lo + 7;
    }
    int draws = 0;
    std::uint32_t lastLo = 0;
    std::uint32_t lastHi = 0;
};

// An absent or negative header falls back to the drawn 27, while an empty or non-numeric one such
// as a date reads as 0. Leading blanks and '+' are skipped and parsing stops at the first
// non-digit. Values beyond kMaxRetryLaterSeconds, even beyond 64 bits, are clamped.
TEST(ReadRetryAfterTest, Table) {
    FixedRandom random;
    ScopedRandomSource scoped(random);
    struct Case {
        const char* name;
        std::optional<std::string> header;
        std::int32_t seconds;
    };
    const Case cases[] = {
        {"absent", std::nullopt, 27},
        {"a number", "120", 120},
        {"zero", "0", 0},
        {"empty", "", 0},
        {"a date", "Wed, 21 Oct 2026 07:28:00 GMT", 0},
        {"negative", "-5", 27},
        {"leading blanks and a sign", "  +15", 15},
        {"digits then text", "30s", 30},
        {"above the bound", "7200", kMaxRetryLaterSeconds},
        {"beyond 64 bits", "99999999999999999999999", kMaxRetryLaterSeconds},
        {"very negative", "-99999999999999999999999", 27},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HttpsResponse response;
        response.status = 503;
        // A second header in the list makes sure the value is found by name rather than by
        // position.
        response.headers.push_back({"Content-Length", "0"});
        if (c.header) response.headers.push_back({"retry-after", *c.header});
        const int drawsBefore = random.draws;
        EXPECT_EQ(ReadRetryAfter(response), c.seconds);
        EXPECT_EQ(random.draws, drawsBefore + 1);  // drawn first, in every case
    }
    EXPECT_EQ(random.lastLo, 20u);
    EXPECT_EQ(random.lastHi, 50u);
}

class AuthAnswerTest : public ::testing::Test {
protected:
    AuthAnswerTest()
        : clock_(0, std::chrono::system_clock::time_point(std::chrono::seconds(1'700'000'000))),
          log_(root_.Path() / "test-eventlog.sqlite") {}

    // Serialises an AuthResponse whose v3 member holds the outcome, retry delay and token, as the
    // body of a 200 answer.
    static std::string Body(auth::AuthResponseV3::Outcome outcome, std::int32_t retryLater = 0,
                            std::string token = {}) {
        auth::AuthResponse response;
        response.mutable_v3()->set_outcome(outcome);
        response.mutable_v3()->set_retry_later(retryLater);
        response.mutable_v3()->set_api_token(std::move(token));
        return response.SerializeAsString();
    }

    vxtest::ScopedMachineRoot root_;
    platform::ManualClock clock_;
    platform::ScopedClockOverride clockOverride_{clock_};
    EventLog log_;
    FixedRandom random_;
    ScopedRandomSource scopedRandom_{random_};
};

// Only status 200 reads the body: 400, 401 and 403 are refused, and 500 and 502 are server errors
// even with a valid token in the body. 503 and 429 ask to retry later, with the drawn 27 seconds
// when no Retry-After is given, and 302 or 204 is unexpected. Inside a 200, a negative retry delay
// becomes 0 and a huge one is clamped. An empty body parses to an answer without v3 and is
// refused; an unparsable one is unexpected.
TEST_F(AuthAnswerTest, StatusByOutcome) {
    const std::string good = test::MakeJwt(R"({"exp":1700000100,"ws_url":"wss://x/ws"})");
    const std::string expired = test::MakeJwt(R"({"exp":1600000000})");
    using O = auth::AuthResponseV3;
    struct Case {
        const char* name;
        unsigned status;
        std::string body;
        bool valid;
        std::int32_t retry;
        AuthFailure failure;
    };
    const Case cases[] = {
        {"200 success", 200, Body(O::OUTCOME_SUCCESS, 0, good), true, 0, AuthFailure::kNone},
        {"200 success, expired token", 200, Body(O::OUTCOME_SUCCESS, 0, expired), false, 0,
         AuthFailure::kInvalidToken},
        {"200 success, no token", 200, Body(O::OUTCOME_SUCCESS), false, 0,
         AuthFailure::kInvalidToken},
        {"200 retry later 30", 200, Body(O::OUTCOME_RETRY_LATER, 30), false, 30,
         AuthFailure::kRetryLater},
        {"200 retry later 0", 200, Body(O::OUTCOME_RETRY_LATER, 0), false, 0,
         AuthFailure::kRetryLater},
        {"200 retry later negative", 200, Body(O::OUTCOME_RETRY_LATER, -30), false, 0,
         AuthFailure::kRetryLater},
        {"200 retry later huge", 200, Body(O::OUTCOME_RETRY_LATER, 2'000'000'000), false,
         kMaxRetryLaterSeconds, AuthFailure::kRetryLater},
        {"200 not authenticated", 200, Body(O::OUTCOME_NOT_AUTHENTICATED), false, 0,
         AuthFailure::kRefused},
        {"200 client too old", 200, Body(O::OUTCOME_CLIENT_TOO_OLD), false, 0,
         AuthFailure::kRefused},
        {"200 unknown outcome", 200, Body(O::OUTCOME_UNKNOWN), false, 0, AuthFailure::kRefused},
        {"200 without v3", 200, "", false, 0, AuthFailure::kRefused},
        {"200 body not an AuthResponse", 200, "\x0A\x05\x08", false, 0,
         AuthFailure::kUnexpectedAnswer},
        {"400 even with success and a token", 400, Body(O::OUTCOME_SUCCESS, 0, good), false, 0,
         AuthFailure::kRefused},
        {"400 bad request", 400, Body(O::OUTCOME_BAD_REQUEST), false, 0, AuthFailure::kRefused},
        {"400 garbled body", 400, "\xFF\xFF", false, 0, AuthFailure::kRefused},
        {"401", 401, Body(O::OUTCOME_SUCCESS, 0, good), false, 0, AuthFailure::kRefused},
        {"403", 403, "", false, 0, AuthFailure::kRefused},
        {"500", 500, Body(O::OUTCOME_SUCCESS, 0, good), false, 0, AuthFailure::kServerError},
        {"502", 502, "", false, 0, AuthFailure::kServerError},
        {"503 without Retry-After", 503, Body(O::OUTCOME_SUCCESS, 0, good), false, 27,
         AuthFailure::kRetryLater},
        {"429 without Retry-After", 429, "", false, 27, AuthFailure::kRetryLater},
        {"302 is not followed", 302, "", false, 0, AuthFailure::kUnexpectedAnswer},
        {"204", 204, "", false, 0, AuthFailure::kUnexpectedAnswer},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HttpsResponse response;
        response.status = c.status;
        response.body = c.body;
        const ApiToken token = ReadAuthAnswer(response, log_);
        EXPECT_EQ(token.valid, c.valid);
        EXPECT_EQ(token.retryLaterSeconds, c.retry);
        // Printing the failure's name makes a mismatch readable in the test output.
        EXPECT_EQ(token.failure, c.failure) << AuthFailureName(token.failure);
        if (c.valid) {
            EXPECT_EQ(token.wsUrl, "wss://x/ws");
        }
    }
}

// The constructor takes host, user name, password, installation id and user count; the count
// appears as users=3 in the user agent. The Basic credentials are user:password encoded in UTF-8
// before base64, with the colon inside the password kept as is. The instance name is the text
// after the last '@' of the user name, and it is empty when nothing follows.
TEST(ApiClientRequestTest, HeadersUserAgentAndBody) {
    setenv("VXTAPI_COMPUTER_NAME", "DESK-7", 1);
    setenv("VXTAPI_OS_VERSION", "10.0.19045", 1);
    const ApiClient login(u"pbx.example", u"J\u00E4ger@tenant@east", u"p:w", u"inst-1", 3);
    EXPECT_EQ(login.MakeUserAgent(), u"korvex_Tapi / 7.R211_fb2cecc (windows) inst-1 users=3");
    EXPECT_EQ(login.MakeBasicAuthHeaders(),
              u"Content-Type: application/x-protobuf\r\nAccept: application/x-protobuf\r\n"
              u"Authorization: Basic " +
                  Utf8ToWide(EncodeBase64("J\xC3\xA4ger@tenant@east:p:w")));  // UTF-8

    // Beyond Latin-1 as well: a Cyrillic name, a character beyond U+FFFF in the password.
    const ApiClient cyrillic(u"pbx.example", u"\u0416", u"p\U0001F511", u"inst-1", 1);
    EXPECT_EQ(cyrillic.MakeBasicAuthHeaders(),
              u"Content-Type: application/x-protobuf\r\nAccept: application/x-protobuf\r\n"
              u"Authorization: Basic " +
                  Utf8ToWide(EncodeBase64("\xD0\x96:p\xF0\x9F\x94\x91")));

    // Passing a std::string token in place of a password builds a renewal client that sends it in
    // a Bearer header.
    const ApiClient renewal(u"pbx.example", u"alice", std::string("a.b.c"), u"inst-1", 1);
    EXPECT_EQ(renewal.MakeBearerAuthHeaders(),
              u"Content-Type: application/x-protobuf\r\nAccept: application/x-protobuf\r\n"
              u"Authorization: Bearer a.b.c");

    const auto body = login.MakeAuthRequestBody();
    ASSERT_TRUE(body);
    auth::AuthRequest request;
    ASSERT_TRUE(request.ParseFromString(*body));
    ASSERT_TRUE(request.has_v3());
    const auth::AuthRequestV3& v3 = request.v3();
    EXPECT_EQ(v3.version(), "7.R211_fb2cecc");
    EXPECT_EQ(v3.last_known_client_identifier(), "inst-1");
    EXPECT_EQ(v3.workstation(), "DESK-7");
    EXPECT_EQ(v3.instance_name(), "east");
    EXPECT_EQ(v3.token_durability(), auth::DURABILITY_EXTENDED);
    EXPECT_EQ(v3.client_features_size(), 0);
    ASSERT_TRUE(v3.app_info().has_tapi_app_info());
    EXPECT_EQ(v3.app_info().tapi_app_info().os(), "windows");
    EXPECT_EQ(v3.app_info().tapi_app_info().os_version(), "10.0.19045");

    EXPECT_EQ(InstanceNameOf("alice"), "");
    EXPECT_EQ(InstanceNameOf("alice@"), "");
    EXPECT_EQ(InstanceNameOf("a@b@c"), "c");
    unsetenv("VXTAPI_COMPUTER_NAME");
    unsetenv("VXTAPI_OS_VERSION");
}

// A token containing CR LF could add a header line of its own, so Authenticate returns kNotSent
// for it.
TEST(ApiClientRequestTest, ATokenThatWouldBreakTheHeaderIsNotSent) {
    const ApiClient renewal(u"pbx.invalid", u"alice", std::string("a.b.c\r\nX-Injected: 1"),
                            u"inst-1", 1);
    const ApiToken result = renewal.Authenticate();
    EXPECT_FALSE(result.valid);
    EXPECT_EQ(result.failure, AuthFailure::kNotSent);
}

}  // namespace
}  // namespace korvex
