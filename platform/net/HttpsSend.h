// Private to platform/net: the system's side of SendHttpsRequest (HttpsClient.h), one per system
// (HttpsClient.cpp over Beast and OpenSSL, win32/HttpsClientWinHttp.cpp over WinHTTP).
#pragma once

#include <functional>
#include <utility>

#include "platform/net/HttpsClient.h"

namespace platform::net::detail {

// Attaches `interrupt` to the request's cancellation (if any) for the scope's life.
class CancellationScope {
public:
    CancellationScope(HttpsCancellation* cancellation, std::function<void()> interrupt)
        : cancellation_(cancellation),
          attached_(cancellation == nullptr || cancellation->Attach(std::move(interrupt))) {}
    ~CancellationScope() {
        if (cancellation_ != nullptr && attached_) cancellation_->Detach();
    }
    CancellationScope(const CancellationScope&) = delete;
    CancellationScope& operator=(const CancellationScope&) = delete;

    bool Cancelled() const { return cancellation_ != nullptr && cancellation_->IsCancelled(); }

private:
    HttpsCancellation* const cancellation_;
    const bool attached_;
};

// A result that says the request was cancelled.
inline HttpsResult CancelledResult() {
    HttpsResult result;
    result.error = HttpsError::kCancelled;
    result.reason = "cancelled";
    return result;
}

// Sends a request that SendHttpsRequest has checked (no line break or NUL in any header text)
// and reads the whole answer. May throw on memory exhaustion; SendHttpsRequest catches it.
HttpsResult SendCheckedHttpsRequest(const HttpsRequest& request);

}  // namespace platform::net::detail
