// The WebSocket URL comes from the api token: splitting it never crashes, and what it gives
// can always go into a request line and a Host header.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "client/WebSocketUrl.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::u16string url;
    for (std::size_t i = 0; i < size; ++i) url.push_back(data[i]);
    const auto parts = korvex::SplitWebSocketUrl(url);
    if (!parts) return 0;
    if (parts->host.empty() || parts->target.empty() || parts->target[0] != '/') std::abort();
    for (const char c : parts->host + parts->target) {
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) std::abort();
    }
    return 0;
}
