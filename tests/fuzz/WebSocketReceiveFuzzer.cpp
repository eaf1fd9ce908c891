// The WebSocket client's receive path with arbitrary reads: pieces of binary and text messages
// gathered, decoded, and turned into message objects by the provider's factory. Input: a
// sequence of reads, each a kind byte, a length byte and that many bytes. Whatever the input,
// the handler is called exactly once for each binary message whose gathered bytes decode, and
// never for anything else; a message that grows beyond the client's bound (set small here) ends
// the connection in Error and nothing after it is delivered.
#include <google/protobuf/stubs/logging.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <vector>

#include "client/MessageFactory.h"
#include "client/WebSocketClient.h"
#include "platform/net/WebSocketTransport.h"
#include "vxtsp/Shared/protobuf/Envelope.h"

namespace {

using platform::net::WebSocketBufferKind;

// A socket that accepts everything and lets the fuzzer play its I/O thread.
struct Wire {
    std::shared_ptr<platform::net::WebSocketEvents> events;
};

class WireSocket : public platform::net::WebSocket {
public:
    bool SendBinary(std::vector<std::uint8_t>) override { return true; }
    bool Receive(std::size_t) override { return true; }
    void Close() override {}
};

class WireTransport : public platform::net::WebSocketTransport {
public:
    explicit WireTransport(Wire& wire) : wire_(wire) {}
    std::unique_ptr<platform::net::WebSocket> Connect(
        const platform::net::WebSocketUpgradeRequest&,
        std::shared_ptr<platform::net::WebSocketEvents> events) override {
        wire_.events = std::move(events);
        return std::make_unique<WireSocket>();
    }

private:
    Wire& wire_;
};

// Small enough for the fuzzer's inputs to cross it.
constexpr std::size_t kMaxMessageBytes = 600;

constexpr WebSocketBufferKind kKinds[] = {
    WebSocketBufferKind::BinaryMessage, WebSocketBufferKind::BinaryFragment,
    WebSocketBufferKind::TextMessage, WebSocketBufferKind::TextFragment};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    google::protobuf::SetLogHandler(nullptr);  // malformed UTF-8 is expected here, quietly
    korvex::RegisterProviderMessageClasses(korvex::MessageFactory::Instance());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Wire wire;
    std::size_t delivered = 0;
    korvex::WebSocketClient client(
        u"fuzz", 1,
        [&delivered](kx::proto::message::ServerMessage message) {
            ++delivered;
            (void)korvex::MessageFactory::Instance().Create(message);
        },
        [](korvex::ConnectionState) {}, std::make_unique<WireTransport>(wire));
    client.SetMaxMessageBytes(kMaxMessageBytes);
    client.SetApiToken("");  // no URL: Connect must not reach the transport
    client.Connect();
    if (wire.events) std::abort();
    // A token naming a URL, built the way the server issues them (payload {"ws_url":"wss://h/"}).
    client.SetApiToken("e30.eyJ3c191cmwiOiJ3c3M6Ly9oLyJ9.c2ln");
    client.Connect();
    if (!wire.events) std::abort();
    wire.events->OnWriteComplete();  // the first receive follows the first write

    // The client's gathering, modelled: text is dropped, binary pieces are joined.
    std::vector<std::uint8_t> gathered;
    std::size_t expected = 0;
    std::span<const std::uint8_t> input(data, size);
    while (input.size() >= 2) {
        const WebSocketBufferKind kind = kKinds[input[0] % 4];
        const std::size_t length = std::min<std::size_t>(input[1], input.size() - 2);
        const auto bytes = input.subspan(2, length);
        input = input.subspan(2 + length);
        const bool binary =
            kind == WebSocketBufferKind::BinaryFragment || kind == WebSocketBufferKind::BinaryMessage;
        if (binary && gathered.size() + bytes.size() > kMaxMessageBytes) {
            wire.events->OnReadComplete(bytes, kind);
            if (client.State() != korvex::ConnectionState::Error) std::abort();
            const std::size_t deliveredAtClose = delivered;
            wire.events->OnReadComplete(bytes, WebSocketBufferKind::BinaryMessage);
            if (delivered != deliveredAtClose || delivered != expected) std::abort();
            return 0;
        }
        if (binary) {
            gathered.insert(gathered.end(), bytes.begin(), bytes.end());
        }
        if (kind == WebSocketBufferKind::BinaryMessage) {
            if (korvex::DecodeServerMessage(gathered)) ++expected;
            gathered.clear();
        }
        wire.events->OnReadComplete(bytes, kind);
        if (delivered != expected) std::abort();
    }
    return 0;
}
