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
#include "tests/support/WireTransport.h"
#include "vxtsp/Shared/protobuf/Envelope.h"

namespace {

using platform::net::WebSocketBufferKind;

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
    auto* transport = new vxtest::WireTransport;  // owned by the client
    std::size_t delivered = 0;
    korvex::WebSocketClient client(
        u"fuzz", 1,
        [&delivered](kx::proto::message::ServerMessage message) {
            ++delivered;
            (void)korvex::MessageFactory::Instance().Create(message);
        },
        [](korvex::ConnectionState) {},
        std::unique_ptr<platform::net::WebSocketTransport>(transport));
    client.SetMaxMessageBytes(kMaxMessageBytes);
    client.SetApiToken("");  // no URL: Connect must not reach the transport
    client.Connect();
    if (transport->Events()) std::abort();
    // A token naming a URL, built the way the server issues them (payload {"ws_url":"wss://h/"}).
    client.SetApiToken("e30.eyJ3c191cmwiOiJ3c3M6Ly9oLyJ9.c2ln");
    client.Connect();
    const auto events = transport->Events();
    if (!events) std::abort();
    events->OnWriteComplete();  // the first receive follows the first write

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
            events->OnReadComplete(bytes, kind);
            if (client.State() != korvex::ConnectionState::Error) std::abort();
            const std::size_t deliveredAtClose = delivered;
            events->OnReadComplete(bytes, WebSocketBufferKind::BinaryMessage);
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
        events->OnReadComplete(bytes, kind);
        if (delivered != expected) std::abort();
    }
    return 0;
}
