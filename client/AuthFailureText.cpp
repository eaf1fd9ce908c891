/*
 * Builds the one-line reason an administrator reads when a login gave no usable token, from an
 * ApiToken's failure kind, HTTP status and transport details. DescribeAuthFailure picks one
 * sentence per failure kind. For a transport failure it adds the stage name, that stage's meaning
 * looked up in a fixed table, and the transport's own words flattened to one line. Kinds without a
 * sentence of their own fall through to the not-understood sentence with the status.
 */
#include "client/AuthFailureText.h"

#include <array>
#include <utility>

namespace korvex {
namespace {

// What each transport stage (platform/net HttpsErrorName) means to the person reading the line.
constexpr std::array<std::pair<std::string_view, std::string_view>, 8> kStageReasons{{
    {"name resolution", "the host name is not known"},
    {"connection", "nothing accepted a connection on port 443"},
    {"certificate", "its certificate was not accepted"},
    {"TLS handshake", "no secure connection could be agreed"},
    {"time-out", "it did not answer in time"},
    {"send", "the request could not be sent"},
    {"receive", "the connection closed before the whole answer"},
    {"bad response", "the answer was not HTTP or too large"},
}};

// Exact, case-sensitive search of the table. A stage not in it, such as "cancelled" or an empty
// stage, gets the generic reason.
std::string_view StageReason(std::string_view stage) {
    for (const auto& [name, reason] : kStageReasons) {
        if (name == stage) return reason;
    }
    return "the exchange failed";
}

// Example: 401 gives " (status 401)". A status of 0, when no answer was read, still prints as "
// (status 0)".
std::string Status(unsigned status) { return " (status " + std::to_string(status) + ")"; }

// The transport's own words after the stage's meaning ("Connection refused", "certificate has
// expired", ...), which tell apart failures of one stage; kept to one line.
std::string SystemWords(std::string_view reason) {
    std::string words;
    // Each byte below 0x20 (CR, LF, tab) becomes a space, so a multi-line system message stays on
    // one line. Bytes 0x80 and above are kept, so UTF-8 text passes through unchanged.
    for (const char c : reason) words += static_cast<unsigned char>(c) < 0x20 ? ' ' : c;
    while (!words.empty() && words.back() == ' ') words.pop_back();
    // An empty or all-control reason adds nothing, so the line ends at the stage's meaning with no
    // dangling "; ".
    return words.empty() ? words : "; " + words;
}

}  // namespace

std::string DescribeAuthFailure(const ApiToken& result, std::string_view server) {
    switch (result.failure) {
        case AuthFailure::kRefused:
            return "the server refused the user name or password" + Status(result.httpStatus);
        case AuthFailure::kRetryLater:
            return "the server asks to try again in " + std::to_string(result.retryLaterSeconds) +
                   " seconds";
        case AuthFailure::kServerError:
            return "the server failed" + Status(result.httpStatus);
        // Example: stage "time-out" with reason "The operation timed out\r\n" gives "the server h
        // could not be reached (time-out: it did not answer in time; The operation timed out)".
        case AuthFailure::kTransport:
            return "the server " + std::string(server) + " could not be reached (" +
                   result.transportStage + ": " + std::string(StageReason(result.transportStage)) +
                   SystemWords(result.transportReason) + ")";
        case AuthFailure::kNotSent:
            return "the login request could not be made";
        case AuthFailure::kUnexpectedAnswer:
        case AuthFailure::kInvalidToken:
        case AuthFailure::kNone:
            break;
    }
    // Reached for kUnexpectedAnswer, kInvalidToken and kNone, and for any value outside the
    // enumerators. For example, kInvalidToken with httpStatus 200 reads "the server's answer was
    // not understood (status 200)".
    return "the server's answer was not understood" + Status(result.httpStatus);
}

}  // namespace korvex
