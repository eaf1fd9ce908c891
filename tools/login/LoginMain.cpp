// vxlogin: logs in at the telephone server as the configuration does and stores the api token
// it receives, so that the provider finds one at its start.
//
//   vxlogin [--connect HOST:PORT=ADDRESS:PORT]...  < password
//
// Reads Server, UserName, InstallationId and UserCount from the machine root's settings
// (Software\korvexTapi, as `reg` writes them) and the password from the first line of standard
// input (never from the command line, where other users of the machine could read it), sends
// the login to "/v3/auth" with Basic authorisation, and writes the token to the telephony key.
// Prints neither the password nor the token. A failed login is explained in one line.
//
// Exit status:
//   0  the token was stored
//   1  bad arguments, or Server or UserName missing from the settings
//   2  the server refused the user name or password
//   3  the server asks to be asked again later (the line says after how many seconds)
//   4  the server failed (5xx) or gave an answer the client does not understand
//   5  the server could not be reached (the line names the stage: name resolution, connection,
//      certificate, TLS handshake, time-out, send, receive, and what it means)
//   6  the token could not be stored
#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>

#include "client/ApiClient.h"
#include "client/ApiTokenStore.h"
#include "client/AuthFailureText.h"
#include "client/Settings.h"
#include "platform/WideText.h"
#include "platform/net/ConnectionMap.h"
#include "platform/net/ConnectionMapping.h"

namespace {

// Says in one line why the login gave no token; the exit status.
int ReportFailure(const korvex::ApiToken& token, const std::u16string& server) {
    std::fprintf(stderr, "vxlogin: %s\n",
                 korvex::DescribeAuthFailure(token, platform::Utf16ToUtf8(server)).c_str());
    switch (token.failure) {
        case korvex::AuthFailure::kRefused:
            return 2;
        case korvex::AuthFailure::kRetryLater:
            return 3;
        case korvex::AuthFailure::kTransport:
        case korvex::AuthFailure::kNotSent:
            return 5;
        case korvex::AuthFailure::kServerError:
        case korvex::AuthFailure::kUnexpectedAnswer:
        case korvex::AuthFailure::kInvalidToken:
        case korvex::AuthFailure::kNone:
            break;
    }
    return 4;
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view option = argv[i];
        const auto mapping = option == "--connect" && i + 1 < argc
                                 ? platform::net::ParseConnectionMapping(argv[++i])
                                 : std::nullopt;
        if (!mapping) {
            std::fprintf(stderr, "usage: vxlogin [--connect HOST:PORT=ADDRESS:PORT]... < password\n");
            return 1;
        }
        platform::net::ConnectionMap::Instance().Set(mapping->host, mapping->port,
                                                     mapping->target);
    }
    const std::u16string server = korvex::ReadSettingString(u"Server");
    const std::u16string user = korvex::ReadSettingString(u"UserName");
    const std::u16string installation = korvex::ReadSettingString(u"InstallationId");
    const DWORD users = korvex::ReadSettingDword(u"UserCount");
    if (server.empty() || user.empty()) {
        std::fprintf(stderr, "vxlogin: Server and UserName must be set in Software\\korvexTapi\n");
        return 1;
    }
    std::string password;
    std::getline(std::cin, password);
    const korvex::ApiClient client(server, user, platform::Utf8ToUtf16(password), installation,
                                   users);
    const korvex::ApiToken token = client.Authenticate();
    if (!token.valid || token.token.empty()) return ReportFailure(token, server);
    if (!korvex::WriteApiToken(token.token)) {
        std::fprintf(stderr, "vxlogin: the token could not be stored in the registry\n");
        return 6;
    }
    std::printf("vxlogin: api token stored for %s\n", platform::Utf16ToUtf8(user).c_str());
    return 0;
}
