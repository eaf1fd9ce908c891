/*
 * Opens a verified TLS client connection in stages on an io_context the caller owns. ConnectTls
 * resolves the host (or takes its connection-map entry), connects over TCP, sets the expected peer
 * name and runs the handshake. Each stage starts an asynchronous operation whose handler sets a
 * local `done` flag and error code, and the calling thread runs the context for at most that
 * stage's time-out. Resolution and connection share one time budget, and the handshake has its
 * own. Each failure maps to an HttpsError with a reason, and a certificate failure also carries
 * OpenSSL's verify code.
 */
#include "platform/net/TlsClient.h"

#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/stream_base.hpp>

#include "platform/net/ConnectionMap.h"

namespace platform::net::detail {
namespace asio = boost::asio;
namespace beast = boost::beast;
using tcp = asio::ip::tcp;

// TLS 1.2 is the lowest version accepted. Errors from loading the trust store are ignored because
// an empty store makes verification fail anyway.
asio::ssl::context MakeVerifyingClientContext() {
    asio::ssl::context context(asio::ssl::context::tls_client);
    SSL_CTX_set_min_proto_version(context.native_handle(), TLS1_2_VERSION);
    boost::system::error_code ignored;
    context.set_default_verify_paths(ignored);  // none found: every chain fails, as it should
    context.set_verify_mode(asio::ssl::verify_peer, ignored);
    return context;
}

// make_address accepts both IPv4 and IPv6 text; only its success matters.
bool IsIpAddressLiteral(const std::string& host) {
    boost::system::error_code ec;
    (void)asio::ip::make_address(host, ec);
    return !ec;
}

std::string TimeoutReason(std::chrono::milliseconds limit) {
    return "no answer within " + std::to_string(limit.count()) + " ms";
}

// restart is needed before each run because an earlier run that ran out of work leaves the context
// stopped. On time-out, closing the socket aborts the operation, and run() returns only after its
// handler has run. The handlers capture the caller's locals by reference, so they must not run
// after the caller returns.
bool RunStage(asio::io_context& io, beast::tcp_stream& stream, const bool& done,
              std::chrono::milliseconds timeout) {
    io.restart();
    io.run_for(timeout);
    if (done) return true;
    boost::system::error_code ignored;
    stream.socket().close(ignored);
    io.restart();
    io.run();
    return false;
}

namespace {

// Resolves `host` (or takes the connection map's entry) within `timeout`.
HttpsError Resolve(asio::io_context& io, const std::string& host, std::uint16_t port,
                   std::chrono::milliseconds timeout, std::vector<tcp::endpoint>& endpoints,
                   std::string& reason) {
    // A connection-map entry skips DNS and gives exactly one endpoint.
    if (const auto mapped = ConnectionMap::Instance().Lookup(host, port)) {
        boost::system::error_code ec;
        const auto address = asio::ip::make_address(mapped->address, ec);
        if (ec) {
            reason = "the connection map's address is not valid";
            return HttpsError::kResolve;
        }
        endpoints.emplace_back(address, mapped->port);
        return HttpsError::kNone;
    }
    tcp::resolver resolver(io);
    bool done = false;
    boost::system::error_code result;
    resolver.async_resolve(
        host, std::to_string(port),
        [&](const boost::system::error_code& ec, const tcp::resolver::results_type& results) {
            done = true;
            result = ec;
            for (const auto& entry : results) endpoints.push_back(entry);
        });
    io.restart();
    io.run_for(timeout);
    // cancel() only drops the handler's result. run() then waits until the handler has run,
    // because it writes to `endpoints` by reference.
    if (!done) {
        // The system resolver cannot be interrupted; its own time-outs end the look-up.
        resolver.cancel();
        io.restart();
        io.run();
        reason = TimeoutReason(timeout);
        return HttpsError::kTimeout;
    }
    // Success needs both no error and at least one address; an empty answer becomes "no address".
    if (!result && !endpoints.empty()) return HttpsError::kNone;
    reason = result ? result.message() : "no address";
    return HttpsError::kResolve;
}

// Asks OpenSSL to check the certificate's name (or address) during the handshake, so a mismatch
// fails the handshake with X509_V_ERR_HOSTNAME_MISMATCH / _IP_ADDRESS_MISMATCH.
bool ExpectPeerName(SSL* ssl, const std::string& host) {
    X509_VERIFY_PARAM* param = SSL_get0_param(ssl);
    X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    // An IP literal is checked against the certificate's addresses and gets no SNI. A name sets
    // both the host check and SNI, and partial wildcards such as "a*.example" never match.
    if (IsIpAddressLiteral(host)) return X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str()) == 1;
    return SSL_set1_host(ssl, host.c_str()) == 1 &&
           SSL_set_tlsext_host_name(ssl, host.c_str()) == 1;
}

}  // namespace

template <typename Stream>
HttpsError ConnectTls(asio::io_context& io, Stream& stream, const std::string& host,
                      std::uint16_t port, std::chrono::milliseconds connectTimeout,
                      std::chrono::milliseconds handshakeTimeout, long& verifyResult,
                      std::string& reason) {
    verifyResult = X509_V_OK;
    // A NUL would cut short the C string handed to OpenSSL, so such a host is refused before any
    // look-up.
    if (host.empty() || host.find('\0') != std::string::npos) {
        reason = "no host name";
        return HttpsError::kResolve;
    }
    const auto started = std::chrono::steady_clock::now();
    std::vector<tcp::endpoint> endpoints;
    if (const HttpsError error = Resolve(io, host, port, connectTimeout, endpoints, reason);
        error != HttpsError::kNone) {
        return error;
    }
    // Resolution and connection share one budget. For example, a 60000 ms connect time-out and a
    // look-up of 59990 ms leave 10 ms; a result of zero or less is raised to 1 ms.
    const auto left = connectTimeout - std::chrono::duration_cast<std::chrono::milliseconds>(
                                           std::chrono::steady_clock::now() - started);

    bool done = false;
    boost::system::error_code result;
    beast::tcp_stream& tcpStream = beast::get_lowest_layer(stream);
    // async_connect tries the endpoints in order and reports the last error when none connects.
    asio::async_connect(tcpStream.socket(), endpoints,
                        [&](const boost::system::error_code& ec, const tcp::endpoint&) {
                            done = true;
                            result = ec;
                        });
    const auto connectLimit = std::max(left, std::chrono::milliseconds(1));
    if (!RunStage(io, tcpStream, done, connectLimit)) {
        reason = TimeoutReason(connectLimit);
        return HttpsError::kTimeout;
    }
    if (result) {
        reason = result.message();
        return HttpsError::kConnect;
    }

    if (!ExpectPeerName(stream.native_handle(), host)) {
        reason = "the host name cannot be checked";
        return HttpsError::kHandshake;
    }
    stream.set_verify_mode(asio::ssl::verify_peer);
    done = false;
    stream.async_handshake(asio::ssl::stream_base::client,
                           [&](const boost::system::error_code& ec) {
                               done = true;
                               result = ec;
                           });
    if (!RunStage(io, tcpStream, done, handshakeTimeout)) {
        reason = TimeoutReason(handshakeTimeout);
        return HttpsError::kTimeout;
    }
    if (!result) return HttpsError::kNone;
    // A failed handshake with a bad verify result is reported as kCertificate with OpenSSL's text;
    // any other failure is kHandshake.
    verifyResult = SSL_get_verify_result(stream.native_handle());
    if (verifyResult != X509_V_OK) {
        reason = X509_verify_cert_error_string(verifyResult);
        return HttpsError::kCertificate;
    }
    reason = result.message();
    return HttpsError::kHandshake;
}

// The template is defined in this file, so it is instantiated here for the two stream types that
// other files use.
template HttpsError ConnectTls(asio::io_context&, TlsStream&, const std::string&, std::uint16_t,
                               std::chrono::milliseconds, std::chrono::milliseconds, long&,
                               std::string&);
template HttpsError ConnectTls(asio::io_context&, SendingThreadTlsStream&, const std::string&,
                               std::uint16_t, std::chrono::milliseconds, std::chrono::milliseconds,
                               long&, std::string&);

}  // namespace platform::net::detail
