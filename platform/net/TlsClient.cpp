#include "platform/net/TlsClient.h"

namespace platform::net {

std::shared_ptr<boost::asio::ssl::context> MakeTlsClientContext() {
    namespace ssl = boost::asio::ssl;
    auto context = std::make_shared<ssl::context>(ssl::context::tls_client);
    boost::system::error_code ec;
    context->set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 |
                             ssl::context::no_sslv3 | ssl::context::no_tlsv1 |
                             ssl::context::no_tlsv1_1,
                         ec);
    if (ec) return nullptr;
    context->set_default_verify_paths(ec);  // honours SSL_CERT_FILE and SSL_CERT_DIR
    if (ec) return nullptr;
    context->set_verify_mode(ssl::verify_peer, ec);
    if (ec) return nullptr;
    return context;
}

}  // namespace platform::net
