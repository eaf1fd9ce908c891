#pragma once

// Helpers for the envelopes that travel in binary WebSocket messages: one encoded
// ClientMessage or ServerMessage per message, with no framing of our own.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "message.pb.h"

namespace korvex {

// Returns the next message number of this process. The counter starts at 1 when the
// library loads and is increased before use, so the first number is 2 and 1 is never
// handed out; new connections do not reset it. Thread-safe.
[[nodiscard]] std::uint64_t NextMessageNumber();

// Encodes the envelope into a buffer of exactly ByteSizeLong() bytes. Empty optional when
// protobuf refuses to encode it (an envelope beyond protobuf's 2 GiB limit). The envelope is
// encoded as it is: numbering it is the sender's job.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> EncodeClientMessage(
    const kx::proto::message::ClientMessage& envelope);

// Decodes one received envelope. Empty optional when the bytes are not a valid
// ServerMessage (cut short, wrong wire type, a string field that is not UTF-8, ...).
[[nodiscard]] std::optional<kx::proto::message::ServerMessage> DecodeServerMessage(
    std::span<const std::uint8_t> bytes);

}  // namespace korvex
