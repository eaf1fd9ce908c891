// The User-Agent the client sends to the telephone server.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace korvex {

// The User-Agent of the WebSocket upgrade and of the authentication request:
// "korvex_Tapi / <version> (windows) <installation id> users=<count>".
std::u16string MakeUserAgent(std::u16string_view installationId, std::uint32_t userCount);

}  // namespace korvex
