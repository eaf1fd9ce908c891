// The server side of one WebSocket session of the simulator, over Boost.Beast.

#include <boost/asio/post.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <deque>
#include <string_view>

#include "tools/simsession/WebSocketUpgrade.h"

namespace vxsim {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using kx::proto::message::ClientMessage;

// The client sends its token in the Sec-WebSocket-Protocol header as this prefix followed by the
// token. For example, "x-ws-authorization, abc" offers the token "abc".
constexpr std::string_view kSubprotocolPrefix = "x-ws-authorization, ";

// Lifetime: kept alive by its pending operations; the hub holds it weakly. Threading: every
// member is touched on the stream's executor only; Post hops onto it.
class ServerSession : public SessionLink, public std::enable_shared_from_this<ServerSession> {
public:
    ServerSession(std::shared_ptr<WebSocketSessions> hub, ServerTlsStream stream,
                  UpgradeRequest upgrade)
        : hub_(std::move(hub)), ws_(std::move(stream)), upgrade_(std::move(upgrade)) {}

    // A session destroyed after opening without End having run still tells the hub. End sets
    // ended_, so the hub hears of each opened session once.
    ~ServerSession() override {
        if (opened_ && !ended_) hub_->Ended(this);
    }

    void Start() {
        const std::string_view protocol = upgrade_[http::field::sec_websocket_protocol];
        // A non-zero injected refusal overrides the token check and becomes the HTTP status sent.
        const unsigned injected = hub_->InjectedUpgradeRefusal();
        const bool accepted =
            injected == 0 && protocol.starts_with(kSubprotocolPrefix) &&
            hub_->AcceptsToken(std::string(protocol.substr(kSubprotocolPrefix.size())));
        // Every upgrade is recorded, accepted or refused, before any response goes out.
        hub_->RecordUpgrade(RecordedUpgrade{
            std::string(upgrade_.target()), std::string(upgrade_[http::field::host]),
            std::string(upgrade_[http::field::user_agent]), std::string(protocol), accepted});
        if (!accepted) return Refuse(injected != 0 ? injected : 401);

        // The TCP-level expiry is cleared, and the websocket stream's suggested server timeouts
        // govern the handshake and idle time instead.
        beast::get_lowest_layer(ws_).expires_never();
        ws_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
        ws_.set_option(websocket::stream_base::decorator([](websocket::response_type& response) {
            // The answer names the subprotocol only, never the token.
            response.set(http::field::sec_websocket_protocol, "x-ws-authorization");
        }));
        ws_.auto_fragment(false);  // one write, one frame: kFrames controls the frames itself
        ws_.binary(true);
        // The handshake answers the request already read. Only on success is the session marked
        // open, reported to the hub and its read loop started. A failed handshake ends it without
        // the hub being told.
        ws_.async_accept(upgrade_, [self = shared_from_this()](const beast::error_code& ec) {
            if (ec) return self->End();
            self->opened_ = true;
            self->hub_->Opened(self);
            self->Read();
        });
    }

    // Interface
    void Post(SessionOutput output) override {
        // May be called from any thread. The output is queued on the executor, and the captured
        // shared pointer keeps the session alive until then.
        asio::post(ws_.get_executor(),
                   [self = shared_from_this(), output = std::move(output)]() mutable {
                       self->Enqueue(std::move(output));
                   });
    }

private:
    // refusal_ is a member so that it outlives the asynchronous write. The connection is dropped
    // after the write whatever its result, and the hub is not told, since opened_ is still false.
    void Refuse(unsigned status) {
        refusal_.result(status);
        refusal_.version(upgrade_.version());
        refusal_.set(http::field::connection, "close");
        refusal_.prepare_payload();
        http::async_write(ws_.next_layer(), refusal_,
                          [self = shared_from_this()](const beast::error_code&, std::size_t) {
                              self->DropConnection();
                          });
    }

    // Each completed read handles one message and then issues the next read. Any error, including
    // the peer closing, ends the session.
    void Read() {
        ws_.async_read(buffer_,
                       [self = shared_from_this()](const beast::error_code& ec, std::size_t) {
                           if (ec) return self->End();
                           self->OnMessage();
                           self->Read();
                       });
    }

    void OnMessage() {
        const auto data = buffer_.cdata();
        ClientMessage message;
        const bool decoded =
            ws_.got_binary() && message.ParseFromArray(data.data(), static_cast<int>(data.size()));
        buffer_.consume(buffer_.size());
        if (!decoded) return;
        for (const auto& answer : hub_->OnClientMessage(message)) {
            std::vector<std::uint8_t> bytes(answer.ByteSizeLong());
            answer.SerializeToArray(bytes.data(), static_cast<int>(bytes.size()));
            Enqueue({SessionOutput::Kind::kBinary, std::move(bytes), 0});
        }
    }

    // At most one write is in flight. Writing starts only when the queue goes from empty to one
    // entry; otherwise the completion of the current write picks up the next one. Once the session
    // has ended, nothing more is queued.
    void Enqueue(SessionOutput output) {
        if (ended_) return;
        outputs_.push_back(std::move(output));
        if (outputs_.size() == 1) WriteNext();
    }

    void WriteNext() {
        // The front output stays queued until its whole write completes, so the bytes it points at
        // stay valid.
        SessionOutput& output = outputs_.front();
        auto written = [self = shared_from_this()](const beast::error_code& ec, auto&&...) {
            self->OnWritten(ec);
        };
        switch (output.kind) {
            case SessionOutput::Kind::kBinary:
                ws_.binary(true);
                ws_.async_write(asio::buffer(output.bytes), written);
                return;
            case SessionOutput::Kind::kText:
                ws_.text(true);
                ws_.async_write(asio::buffer(output.bytes), written);
                return;
            case SessionOutput::Kind::kFrames: {
                ws_.binary(true);
                // The bytes go out as frames of frameBytes each, with frameOffset_ marking
                // progress between calls. For example, 10 bytes with frameBytes 4 go out as 4, 4
                // and 2, and the third is marked last.
                const std::size_t piece =
                    std::min(output.frameBytes, output.bytes.size() - frameOffset_);
                const bool last = frameOffset_ + piece == output.bytes.size();
                ws_.async_write_some(last, asio::buffer(output.bytes.data() + frameOffset_, piece),
                                     [self = shared_from_this(), piece, last](
                                         const beast::error_code& ec, std::size_t) {
                                         // The offset resets on error as well as on the last
                                         // piece, so it is 0 again for the next output.
                                         if (ec || last) {
                                             self->frameOffset_ = 0;
                                             return self->OnWritten(ec);
                                         }
                                         self->frameOffset_ += piece;
                                         self->WriteNext();
                                     });
                return;
            }
            case SessionOutput::Kind::kClose:
                ws_.async_close(websocket::close_code::normal, written);
                return;
            case SessionOutput::Kind::kDisconnect:
                // Ends at once and discards anything queued behind it.
                End();
                return;
        }
    }

    void OnWritten(const beast::error_code& ec) {
        // On success the finished output is popped, and the next one is written if any is waiting.
        if (ec) return End();
        outputs_.pop_front();
        if (!outputs_.empty()) WriteNext();
    }

    // The session is over: the connection is dropped and nothing more is sent.
    void End() {
        // The method is idempotent: the queue is cleared and the hub told at most once, and only
        // when the session had opened.
        if (ended_) return;
        ended_ = true;
        outputs_.clear();
        DropConnection();
        if (opened_) hub_->Ended(this);
    }

    void DropConnection() {
        // Turns off the stream's timeouts, then shuts down and closes the TCP socket directly,
        // beneath TLS and the websocket. Errors from either step are ignored.
        ws_.set_option(websocket::stream_base::timeout{websocket::stream_base::none(),
                                                       websocket::stream_base::none(), false});
        beast::error_code ignored;
        auto& socket = beast::get_lowest_layer(ws_).socket();
        socket.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
        socket.close(ignored);
    }

    const std::shared_ptr<WebSocketSessions> hub_;
    websocket::stream<ServerTlsStream> ws_;
    UpgradeRequest upgrade_;
    http::response<http::empty_body> refusal_;
    beast::flat_buffer buffer_;
    std::deque<SessionOutput> outputs_;
    // Meaningful only while the front output is a kFrames write.
    std::size_t frameOffset_ = 0;
    bool opened_ = false;
    bool ended_ = false;
};

}  // namespace

bool IsWebSocketUpgrade(const UpgradeRequest& request) { return websocket::is_upgrade(request); }

void StartWebSocketSession(std::shared_ptr<WebSocketSessions> sessions, ServerTlsStream stream,
                           UpgradeRequest upgrade) {
    // Created through make_shared because Start and every handler call shared_from_this. After
    // this, only the pending operations keep the session alive.
    std::make_shared<ServerSession>(std::move(sessions), std::move(stream), std::move(upgrade))
        ->Start();
}

}  // namespace vxsim
