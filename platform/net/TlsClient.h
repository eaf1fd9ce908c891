// The TLS client set-up every secure connection of the stand-in shares: the server's
// certificate is verified against the system's authorities (or SSL_CERT_FILE) and for the name
// that was asked for. Include only from the translation units that use Boost.Asio's SSL.
#pragma once

#include <boost/asio/ip/address.hpp>
#include <boost/asio/ssl.hpp>
#include <memory>
#include <string>

namespace platform::net {

// A client context that verifies the peer, with TLS 1.2 at least. Null when the authorities
// cannot be loaded.
std::shared_ptr<boost::asio::ssl::context> MakeTlsClientContext();

// Asks for `host` in SNI (names only, not address literals) and checks the certificate's name
// against it. False when OpenSSL refuses the name.
template <typename TlsStream>
bool PrepareTlsClientStream(TlsStream& stream, const std::string& host) {
    boost::system::error_code notAnAddress;
    boost::asio::ip::make_address(host, notAnAddress);
    if (notAnAddress && SSL_set_tlsext_host_name(stream.native_handle(), host.c_str()) != 1) {
        return false;
    }
    stream.set_verify_mode(boost::asio::ssl::verify_peer);
    stream.set_verify_callback(boost::asio::ssl::host_name_verification(host));
    return true;
}

}  // namespace platform::net
