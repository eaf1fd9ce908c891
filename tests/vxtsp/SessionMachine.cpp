/*
 * Builds and tears down one test machine. The constructor writes the test authority's certificate
 * under the machine root and points SSL_CERT_FILE at it. It then starts the simulator with a
 * certificate for kServerHost and two users, and routes kServerHost:443 to the simulator's local
 * endpoint. The destructor stops the simulator before clearing that route. WriteSettings and
 * LoginToken prepare the registry settings and the token. The rest feed the simulator's channels,
 * link a provider library, and read back the event log and the recorded auth requests.
 */
#include "tests/vxtsp/SessionMachine.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <nlohmann/json.hpp>

#include "client/ApiClient.h"
#include "client/EventLog.h"
#include "client/RegistryPaths.h"
#include "platform/EventLogStore.h"
#include "platform/Registry.h"
#include "platform/net/ConnectionMap.h"

namespace vxtsptest {
namespace {

// Encodes UTF-16 little-endian with a two-byte terminator, the layout of a REG_SZ value: u"ab"
// gives 61 00 62 00 00 00.
std::vector<BYTE> Utf16Bytes(std::u16string_view text) {
    std::vector<BYTE> bytes;
    for (const char16_t unit : text) {
        bytes.push_back(static_cast<BYTE>(unit & 0xFF));
        bytes.push_back(static_cast<BYTE>(unit >> 8));
    }
    bytes.push_back(0);
    bytes.push_back(0);
    return bytes;
}

void PutText(platform::RegistryKey& key, std::u16string_view name, std::u16string_view text) {
    ASSERT_EQ(key.SetValue(name, REG_SZ, Utf16Bytes(text)), ERROR_SUCCESS);
}

// Widens byte by byte: each char becomes one char16_t of the same value, so the ASCII constants it
// is used on carry over unchanged.
std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

}  // namespace

SessionMachine::SessionMachine() {
    // The library's event log opens the store of this machine root at its next entry.
    korvex::EventLog::Instance().Deregister();
    // The certificate file lies in the machine root, and the environment variable is set before
    // the simulator or any client starts.
    const auto caFile = root_.Path() / "ca.pem";
    EXPECT_TRUE(authority_.WriteCertificateFile(caFile));
    ::setenv("SSL_CERT_FILE", caFile.c_str(), 1);
    vxsim::TelephoneServerSimulator::Options options;
    // The server certificate names kServerHost, so a client that trusts the authority accepts the
    // simulator under that host name.
    options.credentials = authority_.Issue(vxsim::CertificateRequest({kServerHost}));
    options.users = {{kLoginName, kLoginPassword}, {kNonAsciiLoginName, kNonAsciiLoginPassword}};
    options.wsUrl = std::string("wss://") + kServerHost + "/ws/v1";
    simulator_.emplace(std::move(options));
    // A connection the client opens to kServerHost on port 443 goes to the simulator, with no real
    // name lookup.
    platform::net::ConnectionMap::Instance().Set(kServerHost, 443, simulator_->LocalEndpoint());
}

SessionMachine::~SessionMachine() {
    // The simulator is stopped first, while the route to its endpoint is still in the map.
    simulator_.reset();
    platform::net::ConnectionMap::Instance().Clear();
}

void SessionMachine::WriteSettings(std::u16string installationId, DWORD userCount) {
    platform::RegistryKey key;
    ASSERT_EQ(platform::RegistryKey::Create(korvex::kSettingsKeyPath, key), ERROR_SUCCESS);
    // An empty id writes no InstallationId value at all.
    if (!installationId.empty()) PutText(key, u"InstallationId", installationId);
    // The DWORD is written little-endian by hand: 2 gives 02 00 00 00.
    const BYTE count[4] = {BYTE(userCount), BYTE(userCount >> 8), BYTE(userCount >> 16),
                           BYTE(userCount >> 24)};
    ASSERT_EQ(key.SetValue(u"UserCount", REG_DWORD, std::vector<BYTE>(count, count + 4)),
              ERROR_SUCCESS);
    PutText(key, u"Server", Wide(kServerHost));
    PutText(key, u"UserName", Wide(kLoginName));
}

std::string SessionMachine::LoginToken(const std::string& claimsPatchJson) {
    // nlohmann::json::parse throws on text that is not JSON, so a bad patch fails the test here.
    const nlohmann::json patch = nlohmann::json::parse(claimsPatchJson);
    simulator_->Auth().PatchClaims(patch);
    // The login always uses kInstallationId and a user count of 2, whatever WriteSettings was
    // given.
    const korvex::ApiClient login(Wide(kServerHost), Wide(kLoginName), Wide(kLoginPassword),
                                  kInstallationId, /*userCount=*/2);
    const korvex::ApiToken token = login.Authenticate();
    // Later tokens carry the claims as issued.
    nlohmann::json undo = nlohmann::json::object();
    // Every top-level name of the patch is set to null: {"role":"x"} becomes {"role":null}.
    for (const auto& [name, value] : patch.items()) undo[name] = nullptr;
    simulator_->Auth().PatchClaims(undo);
    // An EXPECT rather than an ASSERT, so the (empty) token is still returned and the failure name
    // is reported.
    EXPECT_FALSE(token.token.empty()) << korvex::AuthFailureName(token.failure);
    return token.token;
}

void SessionMachine::SetChannels(const std::vector<std::string>& userNames) {
    std::vector<kx::proto::legacy::ChannelEvent> channels;
    // Pre-incremented, so the call ids start at 101: {"a","b"} gives ids 101 and 102 with event
    // ids "ev-a" and "ev-b".
    int id = 100;
    for (const std::string& name : userNames) {
        kx::proto::legacy::ChannelEvent event;
        event.set_eventtype("ringing");
        event.set_username(name);
        event.set_eventid("ev-" + name);
        event.set_phonecallid(++id);
        channels.push_back(std::move(event));
    }
    Sessions().SetChannels(std::move(channels));
}

void SessionMachine::InstallProvider(const std::string& fileName,
                                     const std::filesystem::path& library) {
    // create_symlink throws std::filesystem::filesystem_error if the link already exists.
    std::filesystem::create_symlink(library, root_.SystemDirectory() / fileName);
}

std::vector<std::u16string> SessionMachine::EventLogTexts() const {
    std::vector<std::u16string> texts;
    platform::EventLogReader reader;
    // A store that is missing or cannot be opened gives an empty list, not a failure.
    if (platform::EventLogReader::Open(root_.Path() / "eventlog.sqlite", reader) != ERROR_SUCCESS) {
        return texts;
    }
    std::vector<platform::EventLogEntry> entries;
    if (reader.Read(entries) != ERROR_SUCCESS) return texts;
    for (const auto& entry : entries)
        texts.push_back(entry.strings.empty() ? u"" : entry.strings[0]);
    return texts;
}

std::vector<std::string> SessionMachine::AuthAuthorizations() const {
    std::vector<std::string> headers;
    for (const vxsim::RecordedRequest& request : simulator_->Requests()) {
        // Requests to any other target are skipped; a matching request without the header adds "",
        // so the list has one item per auth request.
        if (request.target != "/v3/auth") continue;
        headers.push_back(request.Header("Authorization").value_or(""));
    }
    return headers;
}

}  // namespace vxtsptest
