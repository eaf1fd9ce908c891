// A synchronous HTTPS request: what the client uses in place of WinHTTP's synchronous session.
//
// Every request is a new TLS connection to the host's name on the given port (the connection
// map may send it elsewhere, see ConnectionMap.h). The server certificate is checked in full:
// the chain against the system trust store (SSL_CERT_FILE / SSL_CERT_DIR may name another),
// the host name (or IP address) and the dates; SNI carries the host name. Redirects are never
// followed: a 3xx answer is returned as it is. Each stage has its own time-out, and the answer
// is bounded in size.
//
// Thread-safe: calls share nothing but the connection map; each runs on the caller's thread and
// returns when the answer is read, a stage failed or a time-out passed.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/net/HttpsResponse.h"

namespace platform::net {

// The bounds of one request. WinHTTP's defaults (connect 60 s, send 30 s, receive 30 s, no
// bound on name resolution) become: resolve and connect together 60 s, TLS handshake 30 s,
// sending the request 30 s, receiving the whole answer 30 s.
struct HttpsTimeouts {
    std::chrono::milliseconds connect{60000};
    std::chrono::milliseconds handshake{30000};
    std::chrono::milliseconds send{30000};
    std::chrono::milliseconds receive{30000};
};

// The most header bytes and body bytes of an answer that are read.
inline constexpr std::size_t kMaxResponseHeaderBytes = 16 * 1024;
inline constexpr std::size_t kMaxResponseBodyBytes = 1024 * 1024;

// Lets another thread end requests in flight, so a shut-down need not wait for a server that
// does not answer. Once cancelled it stays so: a request that uses it then ends at once, and one
// under way ends within moments, with kCancelled.
// Thread-safe: `mutex_` guards the flag and the interrupt; the interrupt runs under it, so it
// never runs after Detach has returned.
class HttpsCancellation {
public:
    // Any thread; repeating it does nothing.
    void Cancel();
    bool IsCancelled() const;

    // For the request's implementation: `interrupt` ends the request in flight when Cancel comes
    // while it is attached (called at most once, on the cancelling thread, under the mutex).
    // False, attaching nothing, when already cancelled.
    bool Attach(std::function<void()> interrupt);
    void Detach();

private:
    mutable std::mutex mutex_;
    bool cancelled_ = false;           // guarded by mutex_
    std::function<void()> interrupt_;  // guarded by mutex_
};

struct HttpsRequest {
    std::string host;  // name or IP address, also checked against the certificate
    std::uint16_t port = 443;
    std::string method = "POST";
    std::string target;  // the path, such as "/v3/auth"
    std::string userAgent;
    std::vector<HttpHeader> headers;  // sent after Host and User-Agent, in order
    std::string body;                 // sent with its Content-Length
    HttpsTimeouts timeouts;
    HttpsCancellation* cancellation = nullptr;  // not owned; none: the request runs its course
};

// Why a request got no answer.
enum class HttpsError {
    kNone,            // an answer was read
    kInvalidRequest,  // a header name or value holds a line break or NUL; nothing was sent
    kResolve,         // the host name did not resolve
    kConnect,         // no TCP connection to any address
    kCertificate,     // the server certificate failed the checks (see `verifyResult`)
    kHandshake,       // the TLS handshake failed for another reason
    kTimeout,         // a stage did not finish in time
    kSend,            // writing the request failed
    kReceive,         // the connection broke or closed before a whole answer arrived
    kBadResponse,     // the answer is not HTTP, or its header or body is too large
    kCancelled,       // the request's cancellation ended it
};

struct HttpsResult {
    HttpsError error = HttpsError::kNone;
    long verifyResult = 0;   // OpenSSL's X509_V_* code when `error` is kCertificate
    std::string reason;      // the system's words for the failure, for logs; never a secret
    HttpsResponse response;  // filled when `error` is kNone
};

// Sends `request` and reads the whole answer. Never throws.
HttpsResult SendHttpsRequest(const HttpsRequest& request);

// A short, fixed name of `error` for logs and tests.
const char* HttpsErrorName(HttpsError error);

}  // namespace platform::net
