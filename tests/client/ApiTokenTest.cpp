/*
 * Tests DecodeApiToken, which needs exactly three dot-separated parts, decodes the payload from
 * base64url, bounds its size and nesting, parses its JSON claims and logs a warning to the
 * EventLog it is given. It also tests MatchesEnvironment against a ClientEnvironment, the readers
 * of workstation name and OS version, and the base64 helpers. A ManualClock fixed at kNow through
 * ScopedClockOverride makes expiry comparisons repeatable, and ScopedMachineRoot gives each
 * fixture test its own files. Each table case expects one warning or none.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "client/ApiToken.h"
#include "client/Base64.h"
#include "client/EventLog.h"
#include "platform/Clock.h"
#include "tests/client/TokenTestSupport.h"
#include "tests/support/ScopedMachineRoot.h"

namespace korvex {
namespace {

using test::MakeJwt;

// The fixed current time in seconds. A token is valid only when its exp, cut to a whole second, is
// later than this.
constexpr std::int64_t kNow = 1'700'000'000;

// Pads to a multiple of four with '='. A 6-character text gets (4 - 2) % 4 = 2; an 8-character one
// gets (4 - 0) % 4 = 0, the outer % 4 turning 4 into 0.
std::string Padded(std::string text) {
    text.append((4 - text.size() % 4) % 4, '=');
    return text;
}

class ApiTokenTest : public ::testing::Test {
protected:
    ApiTokenTest() : clock_(0, std::chrono::system_clock::time_point(std::chrono::seconds(kNow))) {}

    std::filesystem::path Database() const { return root_.Path() / "test-eventlog.sqlite"; }

    vxtest::ScopedMachineRoot root_;
    platform::ManualClock clock_;
    // Declared after clock_, so the override is set up once the clock exists and is removed before
    // the clock is destroyed.
    platform::ScopedClockOverride clockOverride_{clock_};
};

// tokenFilled marks the cases that get past the format, base64 and JSON syntax checks; from there
// the text is kept in token even when a wrongly typed claim makes it invalid. Base64 warning
// offsets count from the payload part's start, as in 'ab+d' with '+' at 2. exp 1700000000.9 is cut
// to kNow and so is not valid. 1700000001.5 becomes 1700000001 and is valid, and values beyond
// int64 saturate to its maximum.
TEST_F(ApiTokenTest, DecodeTable) {
    const std::string header = EncodeBase64Url(R"({"alg":"HS256"})");
    const std::string goodPayload = EncodeBase64Url(R"({"exp":1700000100,"ws_url":"wss://x/ws"})");
    struct Case {
        const char* name;
        std::string text;
        std::u16string warning;  // empty: none
        bool valid;
        bool tokenFilled;
        std::int64_t expiry;
    };
    const Case cases[] = {
        {"empty text", "", u"", false, false, 0},
        {"two parts", header + "." + goodPayload, u"Invalid JWT token format", false, false, 0},
        {"empty third part splits into two", header + "." + goodPayload + ".",
         u"Invalid JWT token format", false, false, 0},
        {"four parts", header + "." + goodPayload + ".sig.more", u"Invalid JWT token format", false,
         false, 0},
        {"unpadded payload", header + "." + goodPayload + ".sig", u"", true, true, 1700000100},
        {"padded payload", header + "." + Padded(EncodeBase64Url(R"({"exp":1700000100})")) + ".sig",
         u"", true, true, 1700000100},
        {"plus sign of the ordinary alphabet", header + ".ab+d.sig",
         u"Base64 decoding error: invalid character at offset 2", false, false, 0},
        {"slash of the ordinary alphabet", header + ".abc/.sig",
         u"Base64 decoding error: invalid character at offset 3", false, false, 0},
        {"final group of one character", header + ".abcde.sig",
         u"Base64 decoding error: final group of one character", false, false, 0},
        {"padding inside", header + ".ab=c.sig",
         u"Base64 decoding error: misplaced padding at offset 3", false, false, 0},
        {"padding that does not complete the group", header + ".abc==.sig",
         u"Base64 decoding error: misplaced padding at offset 3", false, false, 0},
        {"not JSON", MakeJwt("{\"exp\": nope}"),
         u"Error processing API token: JSON syntax error at byte 10", false, false, 0},
        {"JSON array", MakeJwt("[1,2]"),
         u"Error processing API token: payload is not a JSON object", false, true, 0},
        {"ws_url a number", MakeJwt(R"({"client_identifier":"id","ws_url":5})"),
         u"Error processing API token: claim ws_url is not a string", false, true, 0},
        {"workstation an object", MakeJwt(R"({"workstation":{}})"),
         u"Error processing API token: claim workstation is not a string", false, true, 0},
        {"exp a string", MakeJwt(R"({"exp":"1700000100"})"),
         u"Error processing API token: claim exp is not a number", false, true, 0},
        {"no exp", MakeJwt(R"({"ws_url":"wss://x"})"), u"", false, true, 0},
        {"exp integer in the past", MakeJwt(R"({"exp":1699999999})"), u"", false, true, 1699999999},
        {"exp equal to now", MakeJwt(R"({"exp":1700000000})"), u"", false, true, 1700000000},
        {"exp fractional is cut", MakeJwt(R"({"exp":1700000000.9})"), u"", false, true, 1700000000},
        {"exp fractional in the future", MakeJwt(R"({"exp":1700000001.5})"), u"", true, true,
         1700000001},
        {"exp beyond 64 bits is saturated", MakeJwt(R"({"exp":1e300})"), u"", true, true,
         std::numeric_limits<std::int64_t>::max()},
        {"exp unsigned beyond int64", MakeJwt(R"({"exp":18446744073709551615})"), u"", true, true,
         std::numeric_limits<std::int64_t>::max()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A separate database for each case, so EntryTexts sees only the warning written while
        // decoding that case.
        const auto database = root_.Path() / (std::string(c.name) + ".sqlite");
        EventLog log(database);
        const ApiToken token = DecodeApiToken(c.text, log);
        EXPECT_EQ(token.valid, c.valid);
        EXPECT_EQ(token.token, c.tokenFilled ? c.text : "");
        EXPECT_EQ(token.expiry, c.expiry);
        // Decoding leaves the retry delay at zero in every case.
        EXPECT_EQ(token.retryLaterSeconds, 0);
        const auto texts = test::EntryTexts(database);
        if (c.warning.empty()) {
            EXPECT_TRUE(texts.empty());
        } else {
            EXPECT_EQ(texts, std::vector<std::u16string>{c.warning});
        }
    }
}

// A token cannot exhaust the stack or the memory of whatever decodes it: nesting and size are
// bounded before the JSON is parsed, and such a token is invalid with a warning of its own.
TEST_F(ApiTokenTest, DeepOrHugeTokensAreInvalidWithAWarning) {
    // Builds depth opening texts followed by depth closing ones; nested(2, "[", "]") gives "[[]]".
    const auto nested = [](std::size_t depth, const std::string& open, const std::string& close) {
        std::string text;
        for (std::size_t i = 0; i < depth; ++i) text += open;
        for (std::size_t i = 0; i < depth; ++i) text += close;
        return text;
    };
    // Depth counts the payload's own object. 'nesting at the bound' puts 31 arrays inside it for
    // 32 levels and is valid, while 40 objects inside it make 41 and are refused.
    const std::u16string tooDeep = u"Error processing API token: JSON nested deeper than 32 levels";
    struct Case {
        const char* name;
        std::string text;
        std::u16string warning;  // empty: none
        bool valid;
    };
    // 5000 '[' characters inside a string leave the depth unchanged. 70000 characters of claim
    // text exceed the 65536-byte size bound, and each case gives the one warning or none.
    const Case cases[] = {
        {"app_info nested 20000 deep",
         MakeJwt(R"({"exp":1700003600,"app_info":{"a":)" + nested(20000, "[", "]") + "}}"),
         tooDeep, false},
        {"payload an array nested 20000 deep", MakeJwt(nested(20000, "[", "]")), tooDeep, false},
        {"an unknown claim nested in objects",
         MakeJwt(R"({"exp":1700003600,"x":)" + nested(40, R"({"k":)", "}") + "1}"), tooDeep, false},
        {"brackets inside strings do not count",
         MakeJwt(R"({"exp":1700003600,"x":")" + std::string(5000, '[') + R"("})"), u"", true},
        {"nesting at the bound", MakeJwt(R"({"exp":1700003600,"x":)" + nested(31, "[", "]") + "}"),
         u"", true},
        {"a token beyond 64 KiB",
         MakeJwt(R"({"exp":1700003600,"x":")" + std::string(70000, 'x') + R"("})"),
         u"Error processing API token: token longer than 65536 bytes", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto database = root_.Path() / (std::string(c.name) + ".sqlite");
        EventLog log(database);
        const ApiToken token = DecodeApiToken(c.text, log);
        EXPECT_EQ(token.valid, c.valid);
        const auto texts = test::EntryTexts(database);
        if (c.warning.empty()) {
            EXPECT_TRUE(texts.empty());
        } else {
            EXPECT_EQ(texts, std::vector<std::u16string>{c.warning});
        }
    }
}

// Some wrongly typed or unknown claims pass without a warning. client_identifier 17 is not a
// string, so last_known_client_identifier supplies the identifier, and the unknown claim 'other'
// and app_info's unknown_member are ignored.
TEST_F(ApiTokenTest, ReadsTheClaims) {
    EventLog log(Database());
    const std::string text = MakeJwt(R"({
        "client_identifier": 17, "last_known_client_identifier": "inst-1",
        "ws_url": "wss://pbx.example/ws?x=1", "workstation": "DESK-7",
        "client_version": "7.R211_fb2cecc", "exp": 1700003600, "other": [1, 2],
        "app_info": {"tapi_app_info": {"os": "windows", "os_version": "10.0.19045"},
                     "unknown_member": true}})");
    const ApiToken token = DecodeApiToken(text, log);
    EXPECT_TRUE(token.valid);
    EXPECT_EQ(token.clientIdentifier, "inst-1");  // the first claim is no string
    EXPECT_EQ(token.wsUrl, "wss://pbx.example/ws?x=1");
    EXPECT_EQ(token.workstation, "DESK-7");
    EXPECT_EQ(token.clientVersion, "7.R211_fb2cecc");
    EXPECT_EQ(token.appInfo.tapi_app_info().os(), "windows");
    EXPECT_EQ(token.appInfo.tapi_app_info().os_version(), "10.0.19045");
    EXPECT_TRUE(test::EntryTexts(Database()).empty());

    // When both identifiers are strings, client_identifier wins over last_known_client_identifier.
    const ApiToken preferred = DecodeApiToken(
        MakeJwt(R"({"client_identifier":"a","last_known_client_identifier":"b"})"), log);
    EXPECT_EQ(preferred.clientIdentifier, "a");

    // An app_info that is no object, or does not convert, leaves the record empty: no error.
    for (const char* payload : {R"({"app_info":"windows","exp":1700003600})",
                                R"({"app_info":{"tapi_app_info":{"os":7}},"exp":1700003600})"}) {
        SCOPED_TRACE(payload);
        const ApiToken other = DecodeApiToken(MakeJwt(payload), log);
        EXPECT_TRUE(other.valid);
        // A ByteSizeLong of 0 means the protobuf record has no field set.
        EXPECT_EQ(other.appInfo.ByteSizeLong(), 0u);
    }
}

// Three malformed tokens carry the secret in their payload: a JSON syntax error, an array payload
// and a '+' outside the base64url alphabet. Each warning must omit the secret and stay under 100
// characters, so no warning quotes the token.
TEST_F(ApiTokenTest, WarningsNeverCarryTheToken) {
    EventLog log(Database());
    const std::string secret = "s3cr3t-session-value";
    (void)DecodeApiToken(MakeJwt("{\"ws_url\": \"" + secret + "\" " + secret + "}"), log);
    (void)DecodeApiToken(MakeJwt("[\"" + secret + "\"]"), log);
    (void)DecodeApiToken("h." + secret + "+.sig", log);
    const auto texts = test::EntryTexts(Database());
    ASSERT_EQ(texts.size(), 3u);
    for (const std::u16string& text : texts) {
        EXPECT_EQ(text.find(u"s3cr3t"), std::u16string::npos);
        EXPECT_LT(text.size(), 100u);
    }
}

// ClientEnvironment takes its workstation and OS version from VXTAPI_COMPUTER_NAME and
// VXTAPI_OS_VERSION here. setenv with overwrite 1 replaces values left by an earlier test, and
// TearDown removes them afterwards.
class MatchesEnvironmentTest : public ApiTokenTest {
protected:
    void SetUp() override {
        setenv("VXTAPI_COMPUTER_NAME", "DESK-7", 1);
        setenv("VXTAPI_OS_VERSION", "10.0.19045", 1);
    }
    void TearDown() override {
        unsetenv("VXTAPI_COMPUTER_NAME");
        unsetenv("VXTAPI_OS_VERSION");
    }
};

// Each case starts from a token equal to the environment in every field, expiring 60 seconds after
// kNow, and changes one thing. The workstation compares case-sensitively, an expiry equal to kNow
// no longer matches, and the identifier is compared only when both the token and the environment
// have one.
TEST_F(MatchesEnvironmentTest, Table) {
    const ClientEnvironment environment("inst-1");
    ASSERT_EQ(environment.workstation, "DESK-7");
    ASSERT_EQ(environment.clientVersion, "7.R211_fb2cecc");
    ASSERT_EQ(environment.appInfo.tapi_app_info().os_version(), "10.0.19045");

    auto matching = [] {
        ApiToken token;
        token.token = "a.b.c";
        token.valid = true;
        token.expiry = kNow + 60;
        token.workstation = "DESK-7";
        token.clientVersion = "7.R211_fb2cecc";
        token.clientIdentifier = "inst-1";
        token.appInfo = MakeAppInfo();
        return token;
    };
    struct Case {
        const char* name;
        void (*change)(ApiToken&);
        std::string installationId;
        bool matches;
    };
    const Case cases[] = {
        {"everything equal", [](ApiToken&) {}, "inst-1", true},
        {"not valid", [](ApiToken& t) { t.valid = false; }, "inst-1", false},
        {"no token text", [](ApiToken& t) { t.token.clear(); }, "inst-1", false},
        {"expired since decoding", [](ApiToken& t) { t.expiry = kNow; }, "inst-1", false},
        {"other workstation", [](ApiToken& t) { t.workstation = "DESK-8"; }, "inst-1", false},
        {"workstation differs in case", [](ApiToken& t) { t.workstation = "desk-7"; }, "inst-1",
         false},
        {"other client version", [](ApiToken& t) { t.clientVersion = "7.R210"; }, "inst-1", false},
        {"other os_version",
         [](ApiToken& t) { t.appInfo.mutable_tapi_app_info()->set_os_version("10.0.22631"); },
         "inst-1", false},
        {"app info of another member",
         [](ApiToken& t) { t.appInfo.mutable_windows_app_info()->set_os("windows"); }, "inst-1",
         false},
        {"empty app info", [](ApiToken& t) { t.appInfo.Clear(); }, "inst-1", false},
        {"other client identifier", [](ApiToken&) {}, "inst-2", false},
        {"token without identifier matches any id", [](ApiToken& t) { t.clientIdentifier.clear(); },
         "inst-2", true},
        {"environment without id matches any identifier", [](ApiToken&) {}, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ApiToken token = matching();
        c.change(token);
        ClientEnvironment env(c.installationId);
        EXPECT_EQ(token.MatchesEnvironment(env), c.matches);
    }
}

// A plain TEST without the fixture, so it has no machine root or clock and only sets and clears
// environment variables. Names of up to 15 characters pass, and a 16-character or empty one
// becomes 'Unknown'. The OS version is the first dotted number run, padded to three parts so that
// 6.1 becomes 6.1.0. It falls back to '0.0.0' with no digits or with the eleven-digit first part
// of '12345678901.0.0'.
TEST(WorkstationTest, NameAndOsVersion) {
    struct NameCase {
        const char* variable;
        const char* expected;
    };
    const NameCase names[] = {
        {"DESK-7", "DESK-7"},
        {"FIFTEEN-CHARS-X", "FIFTEEN-CHARS-X"},
        {"SIXTEEN-CHARS-XY", "Unknown"},
        {"", "Unknown"},
    };
    for (const NameCase& c : names) {
        SCOPED_TRACE(c.variable);
        setenv("VXTAPI_COMPUTER_NAME", c.variable, 1);
        EXPECT_EQ(GetWorkstationName(), c.expected);
    }
    unsetenv("VXTAPI_COMPUTER_NAME");

    const NameCase versions[] = {
        {"10.0.19045", "10.0.19045"}, {"Linux 6.1.0-18-amd64", "6.1.0"}, {"6.1", "6.1.0"},
        {"no digits", "0.0.0"},       {"12345678901.0.0", "0.0.0"},
    };
    for (const NameCase& c : versions) {
        SCOPED_TRACE(c.variable);
        setenv("VXTAPI_OS_VERSION", c.variable, 1);
        EXPECT_EQ(GetOsVersionText(), c.expected);
    }
    unsetenv("VXTAPI_OS_VERSION");
}

// The standard encoding keeps '=' padding and uses '/' where the URL form has '_' and no padding.
// DecodeBase64Url accepts either padding but refuses '/' and blanks, DecodeBase64 requires
// padding, and an empty text decodes to empty bytes.
TEST(Base64Test, RoundTripsAndRefuses) {
    const std::string bytes("\x00\xFB\xFF\x3E?", 5);
    EXPECT_EQ(EncodeBase64(bytes), "APv/Pj8=");
    EXPECT_EQ(EncodeBase64Url(bytes), "APv_Pj8");
    EXPECT_EQ(DecodeBase64Url("APv_Pj8").bytes, bytes);
    EXPECT_EQ(DecodeBase64Url("APv_Pj8=").bytes, bytes);
    EXPECT_EQ(DecodeBase64("APv/Pj8=").bytes, bytes);
    EXPECT_FALSE(DecodeBase64("APv/Pj8").bytes);  // padding required there
    EXPECT_FALSE(DecodeBase64Url("APv/Pj8").bytes);
    EXPECT_FALSE(DecodeBase64Url(" APv_").bytes);  // OpenSSL would skip the blank
    EXPECT_EQ(DecodeBase64Url("").bytes, "");
}

}  // namespace
}  // namespace korvex
