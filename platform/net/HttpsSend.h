// Private to platform/net: the system's side of SendHttpsRequest (HttpsClient.h), one per system
// (HttpsClient.cpp over Beast and OpenSSL, win32/HttpsClientWinHttp.cpp over WinHTTP).
#pragma once

#include "platform/net/HttpsClient.h"

namespace platform::net::detail {

// Sends a request that SendHttpsRequest has checked (no line break or NUL in any header text)
// and reads the whole answer. May throw on memory exhaustion; SendHttpsRequest catches it.
HttpsResult SendCheckedHttpsRequest(const HttpsRequest& request);

}  // namespace platform::net::detail
