// The parts of the HTTPS request that are the same on every system: what is never sent, the
// catch-all, the error names.
#include "platform/net/HttpsClient.h"
#include "platform/net/HttpsSend.h"

namespace platform::net {
namespace {

// The explicit length 3 is needed: built from the literal alone, the view would end at the NUL and
// never look for it.
bool IsSafeHeaderText(std::string_view text) {
    return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

// An empty header name or one holding a colon would be read as a different header line, so it is
// refused like a line break.
bool IsSafeRequest(const HttpsRequest& request) {
    if (!IsSafeHeaderText(request.userAgent) || !IsSafeHeaderText(request.target) ||
        !IsSafeHeaderText(request.method)) {
        return false;
    }
    for (const HttpHeader& header : request.headers) {
        if (header.name.empty() || !IsSafeHeaderText(header.name) ||
            header.name.find(':') != std::string::npos || !IsSafeHeaderText(header.value)) {
            return false;
        }
    }
    return true;
}

}  // namespace

// The interrupt runs under the mutex and is then cleared, so it runs at most once; a repeated
// Cancel returns at the flag check.
void HttpsCancellation::Cancel() {
    std::lock_guard lock(mutex_);
    if (cancelled_) return;
    cancelled_ = true;
    if (interrupt_) interrupt_();
    interrupt_ = nullptr;
}

bool HttpsCancellation::IsCancelled() const {
    std::lock_guard lock(mutex_);
    return cancelled_;
}

// A request that starts after Cancel is refused here and can end at once. A second Attach replaces
// the earlier interrupt.
bool HttpsCancellation::Attach(std::function<void()> interrupt) {
    std::lock_guard lock(mutex_);
    if (cancelled_) return false;
    interrupt_ = std::move(interrupt);
    return true;
}

// Cancel runs the interrupt under this same mutex, so once Detach returns the interrupt can no
// longer run.
void HttpsCancellation::Detach() {
    std::lock_guard lock(mutex_);
    interrupt_ = nullptr;
}

// The checks come before any connection is made, so a refused request sends nothing; its `reason`
// stays empty.
HttpsResult SendHttpsRequest(const HttpsRequest& request) {
    if (!IsSafeRequest(request)) {
        HttpsResult refused;
        refused.error = HttpsError::kInvalidRequest;
        return refused;
    }
    try {
        return detail::SendCheckedHttpsRequest(request);
    } catch (...) {
        // Allocation failures and the like: reported as a broken exchange, never thrown on.
        HttpsResult result;
        result.error = HttpsError::kReceive;
        return result;
    }
}

// The switch names every enumerator; "unknown" is reached only for a value cast from outside the
// enum.
const char* HttpsErrorName(HttpsError error) {
    switch (error) {
        case HttpsError::kNone:
            return "none";
        case HttpsError::kInvalidRequest:
            return "invalid request";
        case HttpsError::kResolve:
            return "name resolution";
        case HttpsError::kConnect:
            return "connection";
        case HttpsError::kCertificate:
            return "certificate";
        case HttpsError::kHandshake:
            return "TLS handshake";
        case HttpsError::kTimeout:
            return "time-out";
        case HttpsError::kSend:
            return "send";
        case HttpsError::kReceive:
            return "receive";
        case HttpsError::kBadResponse:
            return "bad response";
        case HttpsError::kCancelled:
            return "cancelled";
    }
    return "unknown";
}

}  // namespace platform::net
