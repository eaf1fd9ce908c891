/*
 * Serves TLS HTTP on one Boost.Asio I/O thread. SimulatorState loads the credentials and opens the
 * listening acceptor, and Accept keeps one asynchronous accept pending. Each accepted socket
 * becomes a Session, which handshakes, reads and records one request, then either hands the stream
 * to the WebSocket side or answers through the auth endpoint. The public class owns the state
 * through Impl, starts the thread in its constructor, and in its destructor stops the I/O context
 * before closing stalled connections.
 */
#include "tools/simulator/TelephoneServerSimulator.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/stream_base.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "tools/simsession/WebSocketUpgrade.h"

namespace vxsim {
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

// A client that neither completes its handshake nor sends its request within this time is
// disconnected; stalled answers are held until the simulator stops.
constexpr std::chrono::seconds kClientTimeout(30);
// Body limit for the parser: a larger body fails the read, no handler is scheduled, and releasing
// the Session closes the socket.
constexpr std::size_t kMaxRequestBodyBytes = 1024 * 1024;

}  // namespace

class Session;

// Everything the I/O thread and the public functions share.
struct SimulatorState {
    // Members are initialised in declaration order, so io, tls and acceptor exist before this body
    // runs. Each step reports through ec, and any error throws, so no half-listening object is
    // ever returned.
    explicit SimulatorState(TelephoneServerSimulator::Options options)
        : auth(std::move(options.users), std::move(options.wsUrl), options.tokenLifetime) {
        boost::system::error_code ec;
        const auto& credentials = options.credentials;
        tls.use_certificate_chain(asio::buffer(credentials.certificateChainPem.data(),
                                               credentials.certificateChainPem.size()),
                                  ec);
        if (!ec) {
            tls.use_private_key(
                asio::buffer(credentials.privateKeyPem.data(), credentials.privateKeyPem.size()),
                asio::ssl::context::pem, ec);
        }
        if (ec) throw std::runtime_error("simulator: unusable credentials");
        const tcp::endpoint endpoint(asio::ip::make_address(options.listenAddress, ec),
                                     options.port);
        if (ec) throw std::runtime_error("simulator: bad listen address");
        acceptor.open(endpoint.protocol(), ec);
        // reuse_address lets a fixed port be bound again while an earlier run's connections linger
        // in TIME_WAIT.
        if (!ec) acceptor.set_option(asio::socket_base::reuse_address(true), ec);
        if (!ec) acceptor.bind(endpoint, ec);
        if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
        if (ec) throw std::runtime_error("simulator: cannot listen: " + ec.message());
        // With port 0 the system picks a free port; local keeps the real one for Port() and
        // LocalEndpoint().
        local = acceptor.local_endpoint();
    }

    void Accept();
    void Record(RecordedRequest request) {
        std::lock_guard lock(mutex);
        requests.push_back(std::move(request));
    }
    // A stalled session has no pending handler holding it, so this reference is what keeps its
    // connection open.
    void Hold(std::shared_ptr<Session> session) {
        std::lock_guard lock(mutex);
        held.push_back(std::move(session));
    }

    asio::io_context io;
    asio::ssl::context tls{asio::ssl::context::tls_server};
    tcp::acceptor acceptor{io};
    tcp::endpoint local;
    AuthEndpoint auth;
    std::shared_ptr<WebSocketSessions> sessions = std::make_shared<WebSocketSessions>();

    mutable std::mutex mutex;
    std::vector<RecordedRequest> requests;       // guarded by mutex
    std::vector<std::shared_ptr<Session>> held;  // guarded by mutex: stalled connections
    std::thread thread;
};

struct TelephoneServerSimulator::Impl : SimulatorState {
    using SimulatorState::SimulatorState;
};

// One connection: TLS handshake, one request, one answer (or a stall, or a drop). Runs on the
// simulator's I/O thread only; kept alive by the handlers it has pending.
class Session : public std::enable_shared_from_this<Session> {
public:
    Session(tcp::socket socket, SimulatorState& server)
        : server_(server), stream_(std::move(socket), server.tls) {}

    // The expiry is set only here, so it covers the handshake and the request read together;
    // OnRequest lifts it only for a stall.
    void Start() {
        beast::get_lowest_layer(stream_).expires_after(kClientTimeout);
        stream_.async_handshake(asio::ssl::stream_base::server,
                                [self = shared_from_this()](const boost::system::error_code& ec) {
                                    // On a handshake error or timeout nothing more is scheduled,
                                    // so the last reference goes and the connection is released.
                                    if (!ec) self->Read();
                                });
    }

    void Close() {
        boost::system::error_code ignored;
        beast::get_lowest_layer(stream_).socket().shutdown(tcp::socket::shutdown_both, ignored);
        beast::get_lowest_layer(stream_).socket().close(ignored);
    }

private:
    void Read() {
        parser_.body_limit(kMaxRequestBodyBytes);
        http::async_read(
            stream_, buffer_, parser_,
            [self = shared_from_this()](const boost::system::error_code& ec, std::size_t) {
                if (!ec) self->OnRequest();
            });
    }

    // The request is recorded before routing, so upgrades, stalls and drops all appear in
    // Requests().
    void OnRequest() {
        const auto& message = parser_.get();
        RecordedRequest request;
        request.method = std::string(message.method_string());
        request.target = std::string(message.target());
        for (const auto& field : message) {
            request.headers.push_back(
                HttpHeader{std::string(field.name_string()), std::string(field.value())});
        }
        request.body = message.body();
        server_.Record(request);
        if (IsWebSocketUpgrade(message)) {
            // The stream and the parsed request are moved out, so this Session must not touch
            // stream_ after this call.
            StartWebSocketSession(server_.sessions, std::move(stream_), parser_.release());
            return;
        }

        AuthEndpoint::Decision decision;
        // Only an exact target matches; "/v3/auth?x=1" is given status 404.
        if (request.target == "/v3/auth") {
            decision = server_.auth.Answer(request);
        } else {
            decision.answer.status = 404;
        }
        switch (decision.action) {
            case AuthEndpoint::Action::kStall:
                // With no expiry and a held reference, the connection stays open and unanswered
                // until the destructor closes it.
                beast::get_lowest_layer(stream_).expires_never();
                server_.Hold(shared_from_this());
                return;
            case AuthEndpoint::Action::kDrop:
                Close();
                return;
            case AuthEndpoint::Action::kRespond:
                Respond(decision.answer);
                return;
        }
    }

    // "Connection: close" and the Close after the write keep each connection to one request;
    // prepare_payload sets Content-Length from the body.
    void Respond(const HttpAnswer& answer) {
        response_.result(answer.status);
        response_.version(11);
        for (const HttpHeader& header : answer.headers) response_.insert(header.name, header.value);
        if (!answer.body.empty())
            response_.set(http::field::content_type, "application/x-protobuf");
        response_.set(http::field::connection, "close");
        response_.body() = answer.body;
        response_.prepare_payload();
        http::async_write(stream_, response_,
                          [self = shared_from_this()](const boost::system::error_code&,
                                                      std::size_t) { self->Close(); });
    }

    SimulatorState& server_;
    beast::ssl_stream<beast::tcp_stream> stream_;
    beast::flat_buffer buffer_;
    http::request_parser<http::string_body> parser_;
    http::response<http::string_body> response_;
};

void SimulatorState::Accept() {
    acceptor.async_accept([this](const boost::system::error_code& ec, tcp::socket socket) {
        // operation_aborted or a closed acceptor ends the accept chain without arming another.
        if (ec == asio::error::operation_aborted || !acceptor.is_open()) return;
        // A failed accept is skipped, and the next accept is armed anyway.
        if (!ec) std::make_shared<Session>(std::move(socket), *this)->Start();
        Accept();
    });
}

TelephoneServerSimulator::TelephoneServerSimulator(Options options)
    : impl_(std::make_unique<Impl>(std::move(options))) {
    // The check reads impl through a raw pointer, so it relies on impl_ outliving every call to
    // it.
    impl_->sessions->SetTokenCheck(
        [impl = impl_.get()](const std::string& token) { return impl->auth.HasIssued(token); });
    // The first accept is armed before the thread starts, so io.run() has work and does not return
    // at once.
    impl_->Accept();
    impl_->thread = std::thread([impl = impl_.get()] { impl->io.run(); });
}

TelephoneServerSimulator::~TelephoneServerSimulator() {
    // stop makes run() return with pending handlers unrun; after the join, the held sessions are
    // closed on this thread without racing the I/O thread.
    impl_->io.stop();
    impl_->thread.join();
    std::vector<std::shared_ptr<Session>> held;
    {
        std::lock_guard lock(impl_->mutex);
        held.swap(impl_->held);
    }
    for (const auto& session : held) session->Close();
}

std::uint16_t TelephoneServerSimulator::Port() const { return impl_->local.port(); }

platform::net::Endpoint TelephoneServerSimulator::LocalEndpoint() const {
    return platform::net::Endpoint{impl_->local.address().to_string(), impl_->local.port()};
}

AuthEndpoint& TelephoneServerSimulator::Auth() { return impl_->auth; }

WebSocketSessions& TelephoneServerSimulator::Sessions() { return *impl_->sessions; }

// Returns a copy taken under the lock, so the caller can read it while the I/O thread records
// more.
std::vector<RecordedRequest> TelephoneServerSimulator::Requests() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->requests;
}

}  // namespace vxsim
