// Private to platform/net/win32: what the HTTPS request and the WebSocket transport share over
// WinHTTP. Include it last (it includes the system's headers, platform/win32/Win32Api.h).
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/Types.h"
#include "platform/net/HttpsClient.h"
#include "platform/win32/Win32Api.h"

namespace platform::net::winhttp {

// Owns one WinHTTP handle; WinHttpCloseHandle when destroyed or reset.
struct HandleCloser {
    void operator()(void* handle) const { ::WinHttpCloseHandle(handle); }
};
using Handle = std::unique_ptr<void, HandleCloser>;

// Where WinHTTP connects for `host` and `port`: the connection map's port when it has an entry.
// WinHTTP resolves the name itself and checks the certificate against it, so an entry's address
// is not used: the name must lead to it (the tests map "localhost").
std::uint16_t ConnectPort(const std::string& host, std::uint16_t port);

// What a WinHTTP error code means for a request that got no answer.
HttpsError ErrorOf(Win32Dword code, HttpsError otherwise);

// The words of a WinHTTP error code for logs: "WinHTTP error <code>".
std::string ErrorText(Win32Dword code);

// The WinHTTP time-outs of every stage, and the receive time-out WinHTTP keeps apart from them.
bool SetTimeouts(HINTERNET handle, std::chrono::milliseconds resolve,
                 std::chrono::milliseconds connect, std::chrono::milliseconds send,
                 std::chrono::milliseconds receive);

// Follows no redirect: a 3xx answer is returned as it is.
bool DisableRedirects(HINTERNET request);

// The status code of the answer on `request`; 0 when it cannot be read.
unsigned StatusCode(HINTERNET request);

// UTF-16 of ASCII or UTF-8 text (header texts, host names, paths).
std::wstring Wide(std::string_view text);

}  // namespace platform::net::winhttp
