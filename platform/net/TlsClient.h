// Private to platform/net: the TLS connection of the client side, shared by the HTTPS request and
// the WebSocket transport. Includes Boost.Asio and Boost.Beast, so only this directory's .cpp
// files include it.
//
// Every stage runs as an asynchronous operation on a caller-owned io_context that the calling
// thread runs for at most the stage's time-out; a stage that does not finish in time is
// cancelled by closing the socket, and its handler has run before RunStage returns.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>
#include <chrono>
#include <cstdint>
#include <string>

#include "platform/net/HttpsClient.h"
#include "platform/net/SendingThreadSocket.h"

namespace platform::net::detail {

using TlsStream = boost::beast::ssl_stream<boost::beast::tcp_stream>;
// The WebSocket's: writes the socket takes at once complete on the sending thread.
using SendingThreadTlsStream = boost::beast::ssl_stream<SendingThreadSocket>;

// A TLS client context (TLS 1.2 or later) that verifies the peer against the system trust
// store, which SSL_CERT_FILE and SSL_CERT_DIR can replace. Read at each call.
boost::asio::ssl::context MakeVerifyingClientContext();

// True when `host` is an IPv4 or IPv6 address literal (no SNI is sent for those).
bool IsIpAddressLiteral(const std::string& host);

// Resolves `host` (or takes its connection-map entry for `port`), connects, and completes the
// TLS handshake with SNI and full verification of the chain, the dates and `host`. Returns
// kNone or the failing stage; `verifyResult` receives OpenSSL's verification code on
// kCertificate, `reason` the system's words for any failure. Made for TlsStream and
// SendingThreadTlsStream.
template <typename Stream>
HttpsError ConnectTls(boost::asio::io_context& io, Stream& stream, const std::string& host,
                      std::uint16_t port, std::chrono::milliseconds connectTimeout,
                      std::chrono::milliseconds handshakeTimeout, long& verifyResult,
                      std::string& reason);

// The words of a stage that did not finish within `limit`.
std::string TimeoutReason(std::chrono::milliseconds limit);

// Runs `io` until `done` is set or `timeout` passes. On time-out, closes `stream`'s socket so the
// operation ends with operation_aborted, runs `io` until its handler has run, and returns false.
bool RunStage(boost::asio::io_context& io, boost::beast::tcp_stream& stream, const bool& done,
              std::chrono::milliseconds timeout);

}  // namespace platform::net::detail
