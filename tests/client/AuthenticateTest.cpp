// ApiClient::Authenticate against the telephone-server simulator over real TLS. The simulator
// runs its own I/O thread, hence the concurrency label.
#include <gtest/gtest.h>
#include <openssl/x509_vfy.h>

#include <cstdlib>
#include <filesystem>

#include "auth.pb.h"
#include "client/ApiClient.h"
#include "client/Base64.h"
#include "client/EventLog.h"
#include "client/Random.h"
#include "platform/net/ConnectionMap.h"
#include "platform/net/HttpsClient.h"
#include "tests/client/TokenTestSupport.h"
#include "tests/support/ScopedMachineRoot.h"
#include "tools/simulator/TelephoneServerSimulator.h"
#include "tools/simulator/TestAuthority.h"

namespace korvex {
namespace {

namespace auth = kx::proto::auth;
using platform::net::HttpsError;
using vxsim::AuthAnswer;
using vxsim::TelephoneServerSimulator;

// Host name the client asks for: the simulator's certificates are issued for it, and the
// ConnectionMap redirects its port 443 to the simulator.
constexpr char kServerName[] = "pbx.korvex.test";

// Sets an environment variable for the object's life (before any thread of the test starts).
class ScopedEnvironment {
public:
    // Saves any current value so the destructor can restore it; only the pointer to `name` is
    // kept, so the name must outlive the object (string literals here).
    ScopedEnvironment(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) previous_ = old;
        setenv(name, value.c_str(), 1);
    }
    // Puts back the saved value, or unsets the variable if it had none, so each test leaves the
    // environment as it found it.
    ~ScopedEnvironment() {
        if (previous_) {
            setenv(name_, previous_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }

private:
    const char* name_;
    // Empty when the variable was unset at construction.
    std::optional<std::string> previous_;
};

// Writes the authority's certificate to `file` and returns the file's name.
std::string WriteAuthority(const vxsim::TestAuthority& authority,
                           const std::filesystem::path& file) {
    // EXPECT, not ASSERT, because ASSERT needs a function returning void; the file name is
    // returned even if writing failed.
    EXPECT_TRUE(authority.WriteCertificateFile(file));
    return file.string();
}

class AuthenticateTest : public ::testing::Test {
protected:
    // Members start in declaration order, so root_ and authority_ exist before caFile_ is built
    // and the certificate is written. Then certFile_ points SSL_CERT_FILE, OpenSSL's default trust
    // file, at it, and the computer name and OS version seen by the client become "DESK-7" and
    // "10.0.19045".
    AuthenticateTest()
        : caFile_(root_.Path() / "test-authority.pem"),
          certFile_("SSL_CERT_FILE", WriteAuthority(authority_, caFile_)),
          computer_("VXTAPI_COMPUTER_NAME", "DESK-7"),
          os_("VXTAPI_OS_VERSION", "10.0.19045"),
          log_(root_.Path() / "test-eventlog.sqlite") {}

    // Runs before the members are destroyed, so the mapping to the simulator is dropped while it
    // still lives, and neither mappings nor recorded connection requests carry over to the next
    // test.
    ~AuthenticateTest() override { platform::net::ConnectionMap::Instance().Clear(); }

    // Starts a simulator with a certificate for `names`, valid as `request` says, issued by
    // `issuer`, and maps the server name's port 443 to it.
    void Start(const vxsim::TestAuthority& issuer, vxsim::CertificateRequest request) {
        TelephoneServerSimulator::Options options;
        // The simulator serves this certificate, so the request fields choose the names and
        // validity window the client must check.
        options.credentials = issuer.Issue(request);
        // Account names and passwords are UTF-8 bytes, and the simulator compares them as such.
        options.users = {{"alice", "s3cret"}, {"J\xC3\xA4ger", "p\xC3\xA4ss"}};
        // Assigning destroys any earlier simulator only after the new one exists.
        simulator_ = std::make_unique<TelephoneServerSimulator>(std::move(options));
        platform::net::ConnectionMap::Instance().Set(kServerName, 443, simulator_->LocalEndpoint());
    }
    // The common case: a certificate for kServerName from the authority that SSL_CERT_FILE trusts.
    void Start() { Start(authority_, vxsim::CertificateRequest({kServerName})); }

    ApiToken Login(std::u16string user, std::u16string password) {
        // A fresh client per call with installation id "inst-1". The last argument shows up as
        // "users=3" at the end of the User-Agent.
        ApiClient client(kServerNameWide, std::move(user), std::move(password), u"inst-1", 3);
        client.SetEventLog(log_);
        client.SetTimeouts(ShortTimeouts());
        return client.Authenticate();
    }
    ApiToken Renew(std::string token) {
        // Passes an issued token where Login passes a password; the renewal test shows it then
        // goes out as a Bearer credential.
        ApiClient client(kServerNameWide, u"alice", std::move(token), u"inst-1", 3);
        client.SetEventLog(log_);
        client.SetTimeouts(ShortTimeouts());
        return client.Authenticate();
    }
    static platform::net::HttpsTimeouts ShortTimeouts() {
        using std::chrono::milliseconds;
        // Kept short so stalled or unreachable servers end each case in seconds; the "stall" case
        // depends on one of these expiring.
        return {milliseconds(5000), milliseconds(5000), milliseconds(5000), milliseconds(1500)};
    }

    // Same host as kServerName, in the UTF-16 form ApiClient takes.
    static constexpr const char16_t* kServerNameWide = u"pbx.korvex.test";

    vxtest::ScopedMachineRoot root_;
    vxsim::TestAuthority authority_;
    std::filesystem::path caFile_;
    ScopedEnvironment certFile_;
    ScopedEnvironment computer_;
    ScopedEnvironment os_;
    // The database under root_ that ScriptedAnswersOverTheWire reads back to check that nothing
    // was logged.
    EventLog log_;
    // Null until Start; RefusesServerCertificatesThatFailTheChecks resets it after each case.
    std::unique_ptr<TelephoneServerSimulator> simulator_;
};

TEST_F(AuthenticateTest, BasicLoginSendsThePartsAndGetsAToken) {
    Start();
    const ApiToken token = Login(u"J\u00E4ger@east", u"p\u00E4ss");
    // The simulator knows "J\u00E4ger", not the name with the instance: refused.
    EXPECT_EQ(token.failure, AuthFailure::kRefused);
    EXPECT_TRUE(Login(u"J\u00E4ger", u"p\u00E4ss").valid) << "UTF-8, as the server compares";

    const ApiToken alice = Login(u"alice", u"s3cret");
    ASSERT_TRUE(alice.valid) << AuthFailureName(alice.failure);
    EXPECT_EQ(alice.failure, AuthFailure::kNone);
    EXPECT_EQ(alice.clientIdentifier, "inst-1");
    EXPECT_EQ(alice.workstation, "DESK-7");
    EXPECT_EQ(alice.wsUrl, "wss://pbx.korvex.test/ws");
    EXPECT_TRUE(alice.MatchesEnvironment(ClientEnvironment("inst-1")));

    // Three requests, one per Login above: [0] the "@east" attempt, [1] the plain name, [2] alice.
    const auto requests = simulator_->Requests();
    ASSERT_EQ(requests.size(), 3u);
    const vxsim::RecordedRequest& first = requests[0];
    EXPECT_EQ(first.method, "POST");
    EXPECT_EQ(first.target, "/v3/auth");
    EXPECT_EQ(first.Header("Host"), kServerName);
    // Product version, then the installation id, then the user count passed to the ApiClient
    // constructor.
    EXPECT_EQ(first.Header("User-Agent"), "korvex_Tapi / 7.R211_fb2cecc (windows) inst-1 users=3");
    EXPECT_EQ(first.Header("Content-Type"), "application/x-protobuf");
    EXPECT_EQ(first.Header("Accept"), "application/x-protobuf");
    EXPECT_EQ(first.Header("Authorization"),
              "Basic " + EncodeBase64("J\xC3\xA4ger@east:p\xC3\xA4ss"));
    // The header must equal the exact protobuf body length.
    EXPECT_EQ(first.Header("Content-Length"), std::to_string(first.body.size()));
    auth::AuthRequest body;
    ASSERT_TRUE(body.ParseFromString(first.body));
    EXPECT_EQ(body.v3().instance_name(), "east");
    EXPECT_EQ(body.v3().version(), "7.R211_fb2cecc");
    EXPECT_EQ(body.v3().last_known_client_identifier(), "inst-1");
    EXPECT_EQ(body.v3().workstation(), "DESK-7");
    EXPECT_EQ(body.v3().token_durability(), auth::DURABILITY_EXTENDED);
    EXPECT_EQ(body.v3().app_info().tapi_app_info().os_version(), "10.0.19045");
    EXPECT_EQ(requests[2].Header("Authorization"), "Basic " + EncodeBase64("alice:s3cret"));

    // The client asked for the server's port 443, whatever the map did with it.
    const auto asked = platform::net::ConnectionMap::Instance().Requests();
    // One connection request per Login, each naming kServerName and 443 before the map redirected
    // it.
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[0], (platform::net::RequestedConnection{kServerName, 443}));
}

// Every text of the login request is UTF-8 on the wire, whatever the computer's name or the
// installation id holds, and the token issued for them matches this workstation again.
TEST_F(AuthenticateTest, NonAsciiNamesGoOutInUtf8AndTheTokenMatches) {
    Start();
    struct Case {
        const char* name;
        std::string computerName;  // UTF-8, as the environment carries it
        std::u16string installationId;
        std::string installationIdUtf8;
    };
    // Each case pairs the UTF-16 installation id with the UTF-8 bytes expected on the wire. The
    // last case is a code point beyond the BMP: a surrogate pair in UTF-16 that must become a
    // single four-byte UTF-8 sequence, not two encoded halves.
    const Case cases[] = {
        {"ASCII", "DESK-7", u"inst-1", "inst-1"},
        {"Latin-1 letters", "B\xC3\xBCro-7", u"Instanz-\u00E4", "Instanz-\xC3\xA4"},
        {"Cyrillic", "\xD0\x9A\xD0\xB0\xD0\xB1-7", u"\u0423\u0441\u0442-1",
         "\xD0\xA3\xD1\x81\xD1\x82-1"},
        {"beyond the BMP", "PC-\xF0\x9F\x93\x9E", u"id-\U0001F4DE", "id-\xF0\x9F\x93\x9E"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Overrides the fixture's computer name for one iteration only; at the end of the
        // iteration it restores "DESK-7".
        const ScopedEnvironment computer("VXTAPI_COMPUTER_NAME", c.computerName);
        // Built directly rather than through Login so each case can pass its own installation id.
        ApiClient client(kServerNameWide, u"alice", u"s3cret", c.installationId, 3);
        client.SetEventLog(log_);
        client.SetTimeouts(ShortTimeouts());
        const ApiToken token = client.Authenticate();
        ASSERT_TRUE(token.valid) << AuthFailureName(token.failure);
        auth::AuthRequest body;
        // back() is the request this iteration just sent.
        ASSERT_TRUE(body.ParseFromString(simulator_->Requests().back().body));
        EXPECT_EQ(body.v3().workstation(), c.computerName);
        EXPECT_EQ(body.v3().last_known_client_identifier(), c.installationIdUtf8);
        EXPECT_EQ(token.workstation, c.computerName);
        // The token must match both the client's own environment and one built from the UTF-8 id,
        // so both conversions must agree.
        EXPECT_TRUE(token.MatchesEnvironment(client.MakeClientEnvironment()));
        EXPECT_TRUE(token.MatchesEnvironment(ClientEnvironment(c.installationIdUtf8)));
    }
}

TEST_F(AuthenticateTest, BearerRenewsAnIssuedTokenOnly) {
    Start();
    const ApiToken first = Login(u"alice", u"s3cret");
    ASSERT_TRUE(first.valid);
    const ApiToken renewed = Renew(first.token);
    ASSERT_TRUE(renewed.valid) << AuthFailureName(renewed.failure);
    EXPECT_EQ(simulator_->Requests().back().Header("Authorization"), "Bearer " + first.token);

    // An extra character makes a token the simulator never issued. That is a refusal by the
    // server, not a transport failure.
    const ApiToken forged = Renew(first.token + "x");
    EXPECT_FALSE(forged.valid);
    EXPECT_EQ(forged.failure, AuthFailure::kRefused);
}

TEST_F(AuthenticateTest, ScriptedAnswersOverTheWire) {
    Start();
    // From now on issued tokens carry this ws_url and no workstation claim (nullptr removes it).
    // That is why the valid case expects the other URL and an empty workstation.
    simulator_->Auth().PatchClaims(
        {{"ws_url", "wss://other.example/ws?a=1"}, {"workstation", nullptr}});
    using O = auth::AuthResponseV3;
    struct Case {
        const char* name;
        AuthAnswer answer;
        bool valid;
        std::int32_t retry;  // -1: a random 20 to 50
        AuthFailure failure;
    };
    // Retry seconds by case: Retry-After "120" gives 120; an empty or date value on 503 gives 0; a
    // negative value or no header on 429 gives the random 20 to 50. A 400 outcome and a 401 count
    // as refusals, a 500 as a server error, a stall and a drop as transport failures.
    const Case cases[] = {
        {"token whatever the credentials", AuthAnswer::IssueToken(), true, 0, AuthFailure::kNone},
        {"retry later outcome", AuthAnswer::Outcome(200, O::OUTCOME_RETRY_LATER, 45), false, 45,
         AuthFailure::kRetryLater},
        {"400", AuthAnswer::Outcome(400, O::OUTCOME_BAD_REQUEST), false, 0, AuthFailure::kRefused},
        {"401", AuthAnswer::Status(401), false, 0, AuthFailure::kRefused},
        {"500", AuthAnswer::Status(500), false, 0, AuthFailure::kServerError},
        {"503 Retry-After 120", AuthAnswer::Status(503, "120"), false, 120,
         AuthFailure::kRetryLater},
        {"503 Retry-After empty", AuthAnswer::Status(503, ""), false, 0, AuthFailure::kRetryLater},
        {"503 Retry-After date", AuthAnswer::Status(503, "Wed, 21 Oct 2026 07:28:00 GMT"), false, 0,
         AuthFailure::kRetryLater},
        {"429 Retry-After negative", AuthAnswer::Status(429, "-1"), false, -1,
         AuthFailure::kRetryLater},
        {"429 without Retry-After", AuthAnswer::Status(429), false, -1, AuthFailure::kRetryLater},
        {"stall", AuthAnswer::Stall(), false, 0, AuthFailure::kTransport},
        {"dropped connection", AuthAnswer::Drop(), false, 0, AuthFailure::kTransport},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Scripts the answer to the next request; each case sends exactly one, which is what the
        // count check after the loop relies on.
        simulator_->Auth().Script(c.answer);
        // Unknown credentials on purpose; the first case shows that a scripted IssueToken ignores
        // them.
        const ApiToken token = Login(u"nobody", u"wrong");
        EXPECT_EQ(token.valid, c.valid);
        EXPECT_EQ(token.failure, c.failure) << AuthFailureName(token.failure);
        if (c.retry >= 0) {
            EXPECT_EQ(token.retryLaterSeconds, c.retry);
        } else {
            EXPECT_GE(token.retryLaterSeconds, 20);
            EXPECT_LE(token.retryLaterSeconds, 50);
        }
        if (c.valid) {
            EXPECT_EQ(token.wsUrl, "wss://other.example/ws?a=1");
            EXPECT_EQ(token.workstation, "");
        }
    }
    EXPECT_EQ(simulator_->Requests().size(), std::size(cases));
    EXPECT_TRUE(test::EntryTexts(root_.Path() / "test-eventlog.sqlite").empty());  // logs nothing
}

TEST_F(AuthenticateTest, RefusesServerCertificatesThatFailTheChecks) {
    // Not the authority in SSL_CERT_FILE, so its certificates chain to an untrusted self-signed
    // root.
    const vxsim::TestAuthority stranger("unknown authority");
    struct Case {
        const char* name;
        const vxsim::TestAuthority* issuer;
        vxsim::CertificateRequest request;
        long verifyResult;
    };
    // The two hour values bound the validity window relative to now: -48 to -24 hours has already
    // ended, and +24 to +48 hours has not begun.
    const Case cases[] = {
        {"unknown authority", &stranger, vxsim::CertificateRequest({kServerName}),
         X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN},
        {"another name", &authority_, vxsim::CertificateRequest({"other.korvex.test"}),
         X509_V_ERR_HOSTNAME_MISMATCH},
        {"expired", &authority_,
         vxsim::CertificateRequest({kServerName}, {}, std::chrono::hours(-48),
                                   std::chrono::hours(-24)),
         X509_V_ERR_CERT_HAS_EXPIRED},
        {"not yet valid", &authority_,
         vxsim::CertificateRequest({kServerName}, {}, std::chrono::hours(24),
                                   std::chrono::hours(48)),
         X509_V_ERR_CERT_NOT_YET_VALID},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case replaces the simulator and remaps port 443, so only this case's certificate is
        // served.
        Start(*c.issuer, c.request);
        platform::net::HttpsRequest request;
        request.host = kServerName;
        request.target = "/v3/auth";
        request.timeouts = ShortTimeouts();
        // A raw request exposes the OpenSSL verify code, which ApiClient folds into kTransport
        // below.
        const auto result = platform::net::SendHttpsRequest(request);
        EXPECT_EQ(result.error, HttpsError::kCertificate) << HttpsErrorName(result.error);
        EXPECT_EQ(result.verifyResult, c.verifyResult);

        const ApiToken token = Login(u"alice", u"s3cret");
        EXPECT_FALSE(token.valid);
        EXPECT_EQ(token.failure, AuthFailure::kTransport);
        // Neither the raw request nor the login got past the TLS handshake to the HTTP layer.
        EXPECT_TRUE(simulator_->Requests().empty());  // no request got through
        simulator_.reset();
    }
}

TEST_F(AuthenticateTest, TransportFailuresAreNotRefusals) {
    // No server at the mapped port.
    platform::net::ConnectionMap::Instance().Set(kServerName, 443, {"127.0.0.1", 1});
    const ApiToken refusedConnection = Login(u"alice", u"s3cret");
    EXPECT_EQ(refusedConnection.failure, AuthFailure::kTransport);

    // A mapping that names no address, and a host that does not resolve.
    platform::net::ConnectionMap::Instance().Set(kServerName, 443, {"not an address", 1});
    EXPECT_EQ(Login(u"alice", u"s3cret").failure, AuthFailure::kTransport);
    // Not in the map, and the reserved .invalid top-level domain never resolves. This client has
    // no event log set.
    ApiClient unresolvable(u"host.invalid", u"alice", u"pw", u"inst-1", 1);
    unresolvable.SetTimeouts(ShortTimeouts());
    EXPECT_EQ(unresolvable.Authenticate().failure, AuthFailure::kTransport);
}

TEST_F(AuthenticateTest, HeaderValuesCannotCarryLineBreaks) {
    Start();
    platform::net::HttpsRequest request;
    request.host = kServerName;
    request.target = "/v3/auth";
    // The CR LF would start a new header line, so the request is rejected before anything is sent.
    request.headers = {{"X-Test", "a\r\nInjected: 1"}};
    EXPECT_EQ(platform::net::SendHttpsRequest(request).error, HttpsError::kInvalidRequest);
    request.headers = {{"X-Test", "fine"}};
    // A header with no line breaks on an unknown target: the simulator answers 404 with an empty
    // body.
    request.target = "/other";
    const auto result = platform::net::SendHttpsRequest(request);
    ASSERT_EQ(result.error, HttpsError::kNone);
    EXPECT_EQ(result.response.status, 404u);
    EXPECT_EQ(result.response.Header("Content-Length"), "0");        // present
    EXPECT_EQ(result.response.Header("Retry-After"), std::nullopt);  // absent
}

}  // namespace
}  // namespace korvex
