// The synchronous HTTPS request over WinHTTP: one synchronous session per request, the
// platform's certificate checks, no redirect, the stages bounded by WinHTTP's time-outs.
#include <optional>

#include "platform/WideText.h"
#include "platform/net/HttpsClient.h"
#include "platform/net/HttpsSend.h"
#include "platform/net/win32/WinHttp.h"

namespace platform::net {
namespace {

// Builds a failed result. A certificate error also keeps the Win32 code as `verifyResult`, and a
// nonzero code adds WinHTTP's text for it as the reason.
HttpsResult Failed(HttpsError error, Win32Dword code = 0) {
    HttpsResult result;
    result.error = error;
    if (error == HttpsError::kCertificate) result.verifyResult = static_cast<long>(code);
    if (code != 0) result.reason = winhttp::ErrorText(code);
    return result;
}

// Reads the thread's last error at once, so it must be called right after the WinHTTP call that
// failed. `otherwise` is the kind used when the code maps to no more precise one.
HttpsResult FailedWith(HttpsError otherwise) {
    const Win32Dword code = ::GetLastError();
    return Failed(winhttp::ErrorOf(code, otherwise), code);
}

// Each header becomes "name: value\r\n". With no headers the block is empty, and Exchange then
// passes WINHTTP_NO_ADDITIONAL_HEADERS instead.
std::wstring HeaderBlock(const HttpsRequest& request) {
    std::string block;
    for (const HttpHeader& header : request.headers) {
        block += header.name;
        block += ": ";
        block += header.value;
        block += "\r\n";
    }
    return winhttp::Wide(block);
}

// The header lines of the answer after its status line; empty when they cannot be read or
// exceed kMaxResponseHeaderBytes.
std::optional<std::vector<HttpHeader>> ResponseHeaders(HINTERNET request) {
    // The first query has no buffer and only asks for the size in bytes. It is expected to fail
    // with ERROR_INSUFFICIENT_BUFFER, and any other outcome, success included, gives no headers.
    Win32Dword size = 0;
    ::WinHttpQueryHeaders(request, WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX,
                          WINHTTP_NO_OUTPUT_BUFFER, &size, WINHTTP_NO_HEADER_INDEX);
    if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0) return std::nullopt;
    if (size / sizeof(wchar_t) > kMaxResponseHeaderBytes) return std::nullopt;
    std::wstring raw(size / sizeof(wchar_t), L'\0');
    if (!::WinHttpQueryHeaders(request, WINHTTP_QUERY_RAW_HEADERS_CRLF,
                               WINHTTP_HEADER_NAME_BY_INDEX, raw.data(), &size,
                               WINHTTP_NO_HEADER_INDEX)) {
        return std::nullopt;
    }
    // Trims the string to the size the second call reports, in bytes halved to UTF-16 units.
    raw.resize(size / sizeof(wchar_t));
    const std::string text = Utf16ToUtf8(std::u16string(raw.begin(), raw.end()));
    std::vector<HttpHeader> headers;
    // Each pass skips a CRLF and takes the text up to the next one. For "HTTP/1.1 200 OK\r\nA:
    // b\r\n\r\n" this yields {"A","b"}; the empty lines before and after the final CRLF are
    // skipped, and the find that returns npos ends the loop.
    std::size_t start = text.find("\r\n");  // after the status line
    while (start != std::string::npos) {
        start += 2;
        const std::size_t end = text.find("\r\n", start);
        const std::string line = text.substr(start, end - start);
        start = end;
        const std::size_t colon = line.find(':');
        if (line.empty() || colon == std::string::npos) continue;
        std::string value = line.substr(colon + 1);
        // Trims spaces and tabs on both sides. A value of only blanks ends up empty, because
        // erase(0, npos) clears it and find_last_not_of then gives npos + 1 == 0.
        value.erase(0, value.find_first_not_of(" \t"));
        value.erase(value.find_last_not_of(" \t") + 1);
        headers.push_back(HttpHeader{line.substr(0, colon), std::move(value)});
    }
    return headers;
}

// The whole body, or kBadResponse beyond kMaxResponseBodyBytes, or kReceive.
HttpsError ReadBody(HINTERNET request, std::string& body) {
    for (;;) {
        Win32Dword available = 0;
        if (!::WinHttpQueryDataAvailable(request, &available)) {
            return winhttp::ErrorOf(::GetLastError(), HttpsError::kReceive);
        }
        if (available == 0) return HttpsError::kNone;
        // Written as a subtraction so the sum cannot overflow. `body.size()` never exceeds the
        // limit, because every earlier chunk passed this same check.
        if (available > kMaxResponseBodyBytes - body.size()) return HttpsError::kBadResponse;
        const std::size_t before = body.size();
        body.resize(before + available);
        Win32Dword read = 0;
        if (!::WinHttpReadData(request, body.data() + before, available, &read)) {
            return winhttp::ErrorOf(::GetLastError(), HttpsError::kReceive);
        }
        // Shrinks the body to what was actually read, which may be less than was announced.
        body.resize(before + read);
        if (read == 0) return HttpsError::kNone;
    }
}

// The request and its answer on the opened request handle.
HttpsResult Exchange(HINTERNET handle, const HttpsRequest& request) {
    const std::wstring headers = HeaderBlock(request);
    // The body's size is given as both the optional length and the total length, so the whole body
    // goes out in this one send call.
    const auto bodySize = static_cast<Win32Dword>(request.body.size());
    if (!::WinHttpSendRequest(handle,
                              headers.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : headers.c_str(),
                              static_cast<Win32Dword>(headers.size()),
                              const_cast<char*>(request.body.data()), bodySize, bodySize, 0)) {
        return FailedWith(HttpsError::kSend);
    }
    if (!::WinHttpReceiveResponse(handle, nullptr)) return FailedWith(HttpsError::kReceive);

    HttpsResult result;
    result.response.status = winhttp::StatusCode(handle);
    auto responseHeaders = ResponseHeaders(handle);
    // A status of 0 or unreadable headers counts as a malformed answer.
    if (result.response.status == 0 || !responseHeaders) return Failed(HttpsError::kBadResponse);
    result.response.headers = std::move(*responseHeaders);
    result.error = ReadBody(handle, result.response.body);
    // A failed body read clears the whole response, so the caller never sees a partial body.
    if (result.error != HttpsError::kNone) result.response = {};
    return result;
}

}  // namespace

HttpsResult detail::SendCheckedHttpsRequest(const HttpsRequest& request) {
    const winhttp::Handle session(::WinHttpOpen(winhttp::Wide(request.userAgent).c_str(),
                                                WINHTTP_ACCESS_TYPE_DEFAULT_PROXY,
                                                WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
    // Flags 0 open a synchronous session, so every later call blocks this thread until its stage
    // ends or times out.
    if (!session) return FailedWith(HttpsError::kConnect);
    // Resolution and connection share the connect bound; the TLS handshake is part of sending.
    const auto& timeouts = request.timeouts;
    if (!winhttp::SetTimeouts(session.get(), timeouts.connect, timeouts.connect,
                              timeouts.handshake + timeouts.send, timeouts.receive)) {
        return FailedWith(HttpsError::kConnect);
    }
    const winhttp::Handle connection(
        ::WinHttpConnect(session.get(), winhttp::Wide(request.host).c_str(),
                         winhttp::ConnectPort(request.host, request.port), 0));
    // A failure here falls back to kResolve unless the error code maps to something more precise.
    if (!connection) return FailedWith(HttpsError::kResolve);
    winhttp::Handle handle(
        ::WinHttpOpenRequest(connection.get(), winhttp::Wide(request.method).c_str(),
                             winhttp::Wide(request.target).c_str(), nullptr, WINHTTP_NO_REFERER,
                             WINHTTP_DEFAULT_ACCEPT_TYPES, WINHTTP_FLAG_SECURE));
    // A request that cannot be opened, or whose redirects cannot be turned off, is reported as a
    // send failure.
    if (!handle || !winhttp::DisableRedirects(handle.get())) return FailedWith(HttpsError::kSend);

    // A cancellation closes the request handle from its thread, which ends WinHTTP's call in
    // flight on this one; the handle is then not closed again.
    bool interrupted = false;  // written by the interrupt under the cancellation's lock
    HttpsResult result;
    {
        const detail::CancellationScope cancellation(request.cancellation, [&] {
            interrupted = true;
            ::WinHttpCloseHandle(handle.get());
        });
        if (cancellation.Cancelled()) return detail::CancelledResult();
        result = Exchange(handle.get(), request);
        // Closing the handle makes WinHTTP's call in flight fail, so an error after a cancellation
        // is reported as the cancellation. An exchange that finished successfully keeps its
        // result.
        if (result.error != HttpsError::kNone && cancellation.Cancelled()) {
            result = detail::CancelledResult();
        }
    }  // detached: the interrupt has run or never will
    // The interrupt already closed the handle, so ownership is given up to keep the Handle
    // destructor from closing it a second time.
    if (interrupted) (void)handle.release();
    return result;
}

}  // namespace platform::net
