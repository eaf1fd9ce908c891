/*
 * Helpers for WinHTTP calls. ConnectPort redirects a host and port through the process's
 * ConnectionMap. ErrorOf and ErrorText turn a failed call's error code into a request error
 * category and a log line. The option setters apply time-outs and switch off redirects on an open
 * handle, and StatusCode reads the answer's status. Each setter returns false when WinHTTP refuses
 * the call, so the caller decides whether to abandon the request.
 */
#include "platform/net/win32/WinHttp.h"

#include <algorithm>

#include "platform/WideText.h"
#include "platform/net/ConnectionMap.h"

namespace platform::net::winhttp {

std::uint16_t ConnectPort(const std::string& host, std::uint16_t port) {
    const auto entry = ConnectionMap::Instance().Lookup(host, port);
    // Only the entry's port is taken. If the map has an entry for ("localhost", 443) with port
    // 8443, WinHTTP connects to 8443; with no entry, 443 is used unchanged.
    return entry ? entry->port : port;
}

// Codes without a case here fall to the caller's `otherwise`, so the same unknown code can count
// as a connect or a receive failure depending on the stage that failed.
HttpsError ErrorOf(Win32Dword code, HttpsError otherwise) {
    switch (code) {
        case ERROR_WINHTTP_NAME_NOT_RESOLVED:
            return HttpsError::kResolve;
        case ERROR_WINHTTP_CANNOT_CONNECT:
            return HttpsError::kConnect;
        case ERROR_WINHTTP_TIMEOUT:
            return HttpsError::kTimeout;
        case ERROR_WINHTTP_SECURE_FAILURE:
        case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID:
        case ERROR_WINHTTP_SECURE_CERT_CN_INVALID:
        case ERROR_WINHTTP_SECURE_INVALID_CA:
        case ERROR_WINHTTP_SECURE_CERT_REV_FAILED:
        case ERROR_WINHTTP_SECURE_CERT_REVOKED:
        case ERROR_WINHTTP_SECURE_INVALID_CERT:
        case ERROR_WINHTTP_SECURE_CERT_WRONG_USAGE:
        case ERROR_WINHTTP_SECURE_CHANNEL_ERROR:  // what Wine reports for a refused certificate
            return HttpsError::kCertificate;
        default:
            return otherwise;
    }
}

std::string ErrorText(Win32Dword code) { return "WinHTTP error " + std::to_string(code); }

bool SetTimeouts(HINTERNET handle, std::chrono::milliseconds resolve,
                 std::chrono::milliseconds connect, std::chrono::milliseconds send,
                 std::chrono::milliseconds receive) {
    const auto ms = [](std::chrono::milliseconds value) {
        // WinHttpSetTimeouts takes int milliseconds, so counts are capped at 0x7FFFFFFF: 30 s
        // gives 30000, while a 30-day limit (2,592,000,000 ms) becomes 2147483647.
        return static_cast<int>(std::min<std::int64_t>(value.count(), 0x7FFFFFFF));
    };
    // When this fails, the response time-out below is never set.
    if (!::WinHttpSetTimeouts(handle, ms(resolve), ms(connect), ms(send), ms(receive))) {
        return false;
    }
    // Waiting for the answer's header is bounded by this option, not by the receive time-out.
    Win32Dword responseTimeout = static_cast<Win32Dword>(ms(receive));
    return ::WinHttpSetOption(handle, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &responseTimeout,
                              sizeof(responseTimeout)) != FALSE;
}

bool DisableRedirects(HINTERNET request) {
    Win32Dword feature = WINHTTP_DISABLE_REDIRECTS;
    return ::WinHttpSetOption(request, WINHTTP_OPTION_DISABLE_FEATURE, &feature, sizeof(feature)) !=
           FALSE;
}

unsigned StatusCode(HINTERNET request) {
    Win32Dword status = 0;
    Win32Dword size = sizeof(status);
    // WINHTTP_QUERY_FLAG_NUMBER makes WinHTTP write the code as a DWORD into `status` instead of
    // text.
    if (!::WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                               WINHTTP_HEADER_NAME_BY_INDEX, &status, &size,
                               WINHTTP_NO_HEADER_INDEX)) {
        return 0;
    }
    return static_cast<unsigned>(status);
}

std::wstring Wide(std::string_view text) {
    const std::u16string wide = Utf8ToUtf16(text);
    // Each UTF-16 unit is copied into one wchar_t, which holds 16 bits on Windows, so surrogate
    // pairs pass through unchanged.
    return std::wstring(wide.begin(), wide.end());
}

}  // namespace platform::net::winhttp
