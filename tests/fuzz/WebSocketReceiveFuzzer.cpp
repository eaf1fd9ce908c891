// The WebSocket client's receive path with arbitrary reads: pieces of binary and text messages
// gathered, decoded, and turned into message objects by the provider's factory. Input: a
// sequence of reads, each a kind byte, a two-byte length (little-endian, taken modulo one more than
// the transport's read size), a pattern byte and the read's bytes: pattern 0xFF takes the next
// `length` bytes of the input as they are, any other pattern n takes n bytes and repeats them
// to fill the read (zeros for none), so that a short input makes large reads and long messages.
// Whatever the input, the handler is called exactly once for each binary message whose gathered
// bytes decode, and never for anything else; a message that grows beyond the bound ends the
// connection in Error and nothing after it is delivered. The bound is the client's, set to a few
// reads here: gathering the client's own 16 MiB takes seconds under the sanitizers (a client
// test crosses that one).
#include <google/protobuf/stubs/logging.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "client/MessageFactory.h"
#include "client/WebSocketClient.h"
#include "platform/net/WebSocketTransport.h"
#include "tests/support/WireTransport.h"
#include "vxtsp/Shared/protobuf/Envelope.h"

namespace {

using platform::net::WebSocketBufferKind;

// A message of a few large reads crosses it.
constexpr std::size_t kMaxMessageBytes = 3 * korvex::WebSocketReceiveBufferSize + 600;

constexpr WebSocketBufferKind kKinds[] = {
    WebSocketBufferKind::BinaryMessage, WebSocketBufferKind::BinaryFragment,
    WebSocketBufferKind::TextMessage, WebSocketBufferKind::TextFragment};

// The pattern byte that takes a read's bytes from the input as they are.
constexpr std::uint8_t kLiteral = 0xFF;

// Takes the next read from the front of `input`; empty when the input holds no whole header.
std::optional<std::vector<std::uint8_t>> NextRead(std::span<const std::uint8_t>& input,
                                                  WebSocketBufferKind& kind) {
    if (input.size() < 4) return std::nullopt;
    kind = kKinds[input[0] % 4];
    const std::size_t length =
        (input[1] | std::size_t{input[2]} << 8) % (korvex::WebSocketReceiveBufferSize + 1);
    const std::uint8_t pattern = input[3];
    input = input.subspan(4);
    const std::size_t wanted = pattern == kLiteral ? length : pattern;
    const auto taken = input.first(std::min(wanted, input.size()));
    input = input.subspan(taken.size());
    if (pattern == kLiteral) return std::vector<std::uint8_t>(taken.begin(), taken.end());
    std::vector<std::uint8_t> bytes(length, 0);
    if (taken.empty() || length == 0) return bytes;
    // The pattern, then the filled part copied onto itself, doubling: a few block copies
    // rather than a byte loop that the fuzzing instrumentation checks at every step.
    std::size_t filled = std::min(taken.size(), length);
    std::copy_n(taken.begin(), filled, bytes.begin());
    while (filled < length) {
        const std::size_t more = std::min(filled, length - filled);
        std::copy_n(bytes.begin(), more, bytes.begin() + static_cast<std::ptrdiff_t>(filled));
        filled += more;
    }
    return bytes;
}

// The client of the whole run and what its handler has delivered. Each input starts on a fresh
// connection of it: Close drops the socket with any partly gathered message, Connect opens the
// next one.
struct Session {
    vxtest::WireTransport* transport = new vxtest::WireTransport;  // owned by the client
    std::size_t delivered = 0;
    korvex::WebSocketClient client{u"fuzz", 1,
                                   [this](kx::proto::message::ServerMessage message) {
                                       ++delivered;
                                       (void)korvex::MessageFactory::Instance().Create(message);
                                   },
                                   [](korvex::ConnectionState) {},
                                   std::unique_ptr<platform::net::WebSocketTransport>(transport)};

    Session() {
        client.SetMaxMessageBytes(kMaxMessageBytes);
        client.SetApiToken("");  // no URL: Connect must not reach the transport
        client.Connect();
        if (transport->Events()) std::abort();
        // A token naming a URL, built the way the server issues them (payload
        // {"ws_url":"wss://h/"}).
        client.SetApiToken("e30.eyJ3c191cmwiOiJ3c3M6Ly9oLyJ9.c2ln");
    }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    google::protobuf::SetLogHandler(nullptr);  // malformed UTF-8 is expected here, quietly
    korvex::RegisterProviderMessageClasses(korvex::MessageFactory::Instance());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Session* const session = new Session;  // lives for the whole run
    korvex::WebSocketClient& client = session->client;
    client.Close();
    session->delivered = 0;
    const std::size_t& delivered = session->delivered;
    client.Connect();
    const auto events = session->transport->Events();
    if (!events || client.State() != korvex::ConnectionState::Connected) std::abort();
    events->OnWriteComplete();  // the first receive follows the first write

    // The client's gathering, modelled: text is dropped, binary pieces are joined (in one
    // buffer for the whole run).
    static std::vector<std::uint8_t>& gathered = *new std::vector<std::uint8_t>;
    gathered.clear();
    std::size_t expected = 0;
    std::span<const std::uint8_t> input(data, size);
    WebSocketBufferKind kind{};
    while (const std::optional<std::vector<std::uint8_t>> read = NextRead(input, kind)) {
        const std::span<const std::uint8_t> bytes(*read);
        const bool binary = kind == WebSocketBufferKind::BinaryFragment ||
                            kind == WebSocketBufferKind::BinaryMessage;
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
