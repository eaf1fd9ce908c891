/*
 * Turns outgoing ClientMessage envelopes into byte buffers and received bytes into ServerMessage
 * envelopes, and hands out process-wide message numbers from one atomic counter. Encoding and
 * decoding never touch the counter. Both refuse sizes above INT_MAX before calling protobuf's
 * array functions, which take an int length.
 */
#include "vxtsp/Shared/protobuf/Envelope.h"

#include <atomic>
#include <climits>

namespace korvex {
namespace {

// The one process-wide message-number counter; constant-initialised, so its value is 1
// before any code of the library runs.
constinit std::atomic<std::uint64_t> messageNumber{1};

}  // namespace

std::uint64_t NextMessageNumber() {
    // fetch_add returns the value before the increment, so adding 1 gives the stored value;
    // relaxed order still hands each caller a distinct number.
    return messageNumber.fetch_add(1, std::memory_order_relaxed) + 1;
}

std::optional<std::vector<std::uint8_t>> EncodeClientMessage(
    const kx::proto::message::ClientMessage& envelope) {
    const std::size_t size = envelope.ByteSizeLong();
    // The cast to int below would not hold a larger size, so the envelope is refused here rather
    // than passed to SerializeToArray with a wrong length.
    if (size > static_cast<std::size_t>(INT_MAX)) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> buffer(size);
    if (!envelope.SerializeToArray(buffer.data(), static_cast<int>(size))) {
        return std::nullopt;
    }
    return buffer;
}

std::optional<kx::proto::message::ServerMessage> DecodeServerMessage(
    std::span<const std::uint8_t> bytes) {
    if (bytes.size() > static_cast<std::size_t>(INT_MAX)) {
        return std::nullopt;
    }
    kx::proto::message::ServerMessage envelope;
    if (!envelope.ParseFromArray(bytes.data(), static_cast<int>(bytes.size()))) {
        return std::nullopt;
    }
    return envelope;
}

}  // namespace korvex
