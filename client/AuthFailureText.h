#pragma once

// One line that tells an administrator why a login at "/v3/auth" gave no usable token: what the
// server answered (with its status), or the stage at which the server could not be reached, what
// that means and the transport's own reason. Shared by the command-line login and the
// configuration's login, so both say the same. Holds neither the credentials nor a token.

#include <string>
#include <string_view>

#include "client/ApiToken.h"

namespace korvex {

// The reason for a failed result of ApiClient::Authenticate; `server` is the host name asked.
// "the server refused the user name or password (status 401)",
// "the server pbx.example.com could not be reached (connection: nothing accepted a connection
// on port 443; Connection refused)", ...: the stage, what it means, and the transport's reason.
std::string DescribeAuthFailure(const ApiToken& result, std::string_view server);

}  // namespace korvex
